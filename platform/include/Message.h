// A message: a 32-bit code (what) and named fields, each holding one or more items of
// one type.
#ifndef _MESSAGE_H
#define _MESSAGE_H

#include <AppDefs.h>
#include <Point.h>
#include <TypeConstants.h>

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class BMessage {
public:
    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    BMessage& operator=(const BMessage& other);
    virtual ~BMessage();

    // Appends an item to the field, creating it; B_BAD_TYPE when the field holds
    // another type.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t size);
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddString(const char* name, const char* value);
    status_t AddPointer(const char* name, const void* value);
    status_t AddPoint(const char* name, BPoint value);

    // B_NAME_NOT_FOUND without such a field, B_BAD_TYPE for another type, B_BAD_INDEX
    // past its last item.
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* size) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt8(const char* name, int8* value) const { return FindInt8(name, 0, value); }
    // The stored value, or 0 when there is none.
    int8 FindInt8(const char* name, int32 index = 0) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt32(const char* name, int32* value) const { return FindInt32(name, 0, value); }
    int32 FindInt32(const char* name, int32 index = 0) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindInt64(const char* name, int64* value) const { return FindInt64(name, 0, value); }
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindFloat(const char* name, float* value) const { return FindFloat(name, 0, value); }
    status_t FindPoint(const char* name, int32 index, BPoint* value) const;
    status_t FindPoint(const char* name, BPoint* value) const { return FindPoint(name, 0, value); }
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, const char** value) const {
        return FindString(name, 0, value);
    }

    status_t GetInfo(const char* name, type_code* type, int32* count) const;

    uint32 what;

private:
    struct Field {
        type_code type;
        std::vector<std::vector<unsigned char>> items;
    };
    template <typename T>
    status_t FindFixed(const char* name, type_code type, int32 index, T* out) const;

    std::map<std::string, Field> fFields;
};

#endif
