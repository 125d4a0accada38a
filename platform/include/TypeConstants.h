// Type codes of the data a message field can hold (four characters, as hex so that no
// multi-character literal is needed).
#ifndef _TYPE_CONSTANTS_H
#define _TYPE_CONSTANTS_H

#include <SupportDefs.h>

enum : type_code {
    B_ANY_TYPE = 0x414E5954,     // 'ANYT'
    B_BOOL_TYPE = 0x424F4F4C,    // 'BOOL'
    B_INT8_TYPE = 0x42595445,    // 'BYTE'
    B_INT16_TYPE = 0x53485254,   // 'SHRT'
    B_INT32_TYPE = 0x4C4F4E47,   // 'LONG'
    B_INT64_TYPE = 0x4C4C4E47,   // 'LLNG'
    B_FLOAT_TYPE = 0x464C4F54,   // 'FLOT'
    B_POINTER_TYPE = 0x504E5452, // 'PNTR'
    B_POINT_TYPE = 0x42504E54,   // 'BPNT'
    B_RECT_TYPE = 0x52454354,    // 'RECT'
    B_STRING_TYPE = 0x43535452,  // 'CSTR'
};

#endif
