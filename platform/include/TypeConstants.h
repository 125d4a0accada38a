// Type codes of the data a message field can hold: four characters, written as hex so
// that no multi-character literal is needed, and typed as type_code so that they convert
// to nothing else without a cast.
#ifndef _TYPE_CONSTANTS_H
#define _TYPE_CONSTANTS_H

#include <SupportDefs.h>

inline constexpr type_code B_ANY_TYPE = 0x414E5954;     // 'ANYT'
inline constexpr type_code B_BOOL_TYPE = 0x424F4F4C;    // 'BOOL'
inline constexpr type_code B_INT8_TYPE = 0x42595445;    // 'BYTE'
inline constexpr type_code B_INT16_TYPE = 0x53485254;   // 'SHRT'
inline constexpr type_code B_INT32_TYPE = 0x4C4F4E47;   // 'LONG'
inline constexpr type_code B_INT64_TYPE = 0x4C4C4E47;   // 'LLNG'
inline constexpr type_code B_FLOAT_TYPE = 0x464C4F54;   // 'FLOT'
inline constexpr type_code B_POINTER_TYPE = 0x504E5452; // 'PNTR'
inline constexpr type_code B_POINT_TYPE = 0x42504E54;   // 'BPNT'
inline constexpr type_code B_RECT_TYPE = 0x52454354;    // 'RECT'
inline constexpr type_code B_STRING_TYPE = 0x43535452;  // 'CSTR'

#endif
