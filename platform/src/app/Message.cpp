// Messages: named fields of typed items, copied by value.

#include <Message.h>

#include <cstring>

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 code) : what(code) {}

BMessage::BMessage(const BMessage& other) = default;

BMessage& BMessage::operator=(const BMessage& other) = default;

BMessage::~BMessage() = default;

// The first item added under a name fixes the field's type, and later items must match it. Null
// data is accepted with size 0 and stores an empty item. B_ANY_TYPE is refused because FindData
// reads it as a wildcard.
status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t size) {
    if (!name || (!data && size > 0) || size < 0 || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    // try_emplace leaves an existing field as it is, so a type mismatch is reported without having
    // changed the message.
    auto [it, added] = fFields.try_emplace(name, Field{type, {}});
    if (!added && it->second.type != type)
        return B_BAD_TYPE;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // The bytes are copied, so the caller's buffer may go away as soon as the call returns.
    it->second.items.emplace_back(bytes, bytes + size);
    return B_OK;
}

status_t BMessage::AddInt8(const char* name, int8 value) {
    return AddData(name, B_INT8_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt32(const char* name, int32 value) {
    return AddData(name, B_INT32_TYPE, &value, sizeof value);
}

status_t BMessage::AddInt64(const char* name, int64 value) {
    return AddData(name, B_INT64_TYPE, &value, sizeof value);
}

status_t BMessage::AddBool(const char* name, bool value) {
    return AddData(name, B_BOOL_TYPE, &value, sizeof value);
}

status_t BMessage::AddFloat(const char* name, float value) {
    return AddData(name, B_FLOAT_TYPE, &value, sizeof value);
}

status_t BMessage::AddString(const char* name, const char* value) {
    if (!value)
        return B_BAD_VALUE;
    // The terminating zero is stored too, so that FindString can hand the bytes out as a C string:
    // "ab" takes 3 bytes.
    return AddData(name, B_STRING_TYPE, value, static_cast<ssize_t>(strlen(value) + 1));
}

// Stores the address itself and not what it points to. A copied message therefore refers to the
// same object, which the message neither owns nor keeps alive.
status_t BMessage::AddPointer(const char* name, const void* value) {
    return AddData(name, B_POINTER_TYPE, &value, sizeof value);
}

status_t BMessage::AddPoint(const char* name, BPoint value) {
    return AddData(name, B_POINT_TYPE, &value, sizeof value);
}

// On success *data points into the message's own storage, so it must not be used after the message
// is gone. On failure neither output is written. A null size means that the caller does not need
// the length.
status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* size) const {
    if (!name || !data)
        return B_BAD_VALUE;
    auto it = fFields.find(name);
    if (it == fFields.end())
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && it->second.type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= it->second.items.size())
        return B_BAD_INDEX;
    const auto& item = it->second.items[static_cast<size_t>(index)];
    *data = item.data();
    if (size)
        *size = static_cast<ssize_t>(item.size());
    return B_OK;
}

template <typename T>
status_t BMessage::FindFixed(const char* name, type_code type, int32 index, T* out) const {
    if (!out)
        return B_BAD_VALUE;
    const void* data = nullptr;
    ssize_t size = 0;
    status_t status = FindData(name, type, index, &data, &size);
    if (status != B_OK)
        return status;
    // AddData takes whatever size it is given for a type, so the size is checked before copying: a
    // 2-byte item stored as B_INT32_TYPE gives B_BAD_DATA and leaves *out alone.
    if (size != static_cast<ssize_t>(sizeof(T)))
        return B_BAD_DATA;
    // Items are plain bytes with no promise of alignment for T, hence a copy instead of a cast
    // pointer.
    memcpy(out, data, sizeof(T));
    return B_OK;
}

status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const {
    return FindFixed(name, B_INT8_TYPE, index, value);
}

// Returns 0 for a missing item as well as for a stored 0; use the form that returns a status to
// tell them apart.
int8 BMessage::FindInt8(const char* name, int32 index) const {
    int8 value = 0;
    return FindInt8(name, index, &value) == B_OK ? value : 0;
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
    return FindFixed(name, B_INT32_TYPE, index, value);
}

int32 BMessage::FindInt32(const char* name, int32 index) const {
    int32 value = 0;
    return FindInt32(name, index, &value) == B_OK ? value : 0;
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
    return FindFixed(name, B_FLOAT_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
    return FindFixed(name, B_INT64_TYPE, index, value);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* value) const {
    return FindFixed(name, B_POINT_TYPE, index, value);
}

// The string belongs to the message; the caller must neither free it nor keep it longer than the
// message.
status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    if (!value)
        return B_BAD_VALUE;
    const void* data = nullptr;
    status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
    if (status == B_OK)
        *value = static_cast<const char*>(data);
    return status;
}

// Either output may be null when the caller wants just the other, or only to know whether the
// field exists.
status_t BMessage::GetInfo(const char* name, type_code* type, int32* count) const {
    if (!name)
        return B_BAD_VALUE;
    auto it = fFields.find(name);
    if (it == fFields.end())
        return B_NAME_NOT_FOUND;
    if (type)
        *type = it->second.type;
    if (count)
        *count = static_cast<int32>(it->second.items.size());
    return B_OK;
}
