// Human-readable names of status codes.

#include <Errors.h>

#include <cstring>

// Returns string literals, which last as long as the program and must not be freed or changed. A
// code without a case gets the default text, so the result is never null.
const char* strstatus(int status) {
    switch (status) {
    case B_OK:
        return "no error";
    case B_ERROR:
        return "general error";
    case B_NO_MEMORY:
        return "out of memory";
    case B_IO_ERROR:
        return "input/output error";
    case B_PERMISSION_DENIED:
        return "permission denied";
    case B_BAD_INDEX:
        return "index out of range";
    case B_BAD_TYPE:
        return "bad type";
    case B_BAD_VALUE:
        return "invalid argument";
    case B_NAME_NOT_FOUND:
        return "name not found";
    // Acquire gives this when a wait with a time limit runs out; a poll that finds too little
    // gives B_WOULD_BLOCK instead.
    case B_TIMED_OUT:
        return "timed out";
    case B_INTERRUPTED:
        return "interrupted";
    case B_WOULD_BLOCK:
        return "operation would block";
    case B_BUSY:
        return "device or resource busy";
    case B_NOT_ALLOWED:
        return "operation not allowed";
    case B_BAD_DATA:
        return "bad data";
    case B_BAD_SEM_ID:
        return "bad semaphore id";
    case B_NO_MORE_SEMS:
        return "no more semaphores";
    case B_BAD_THREAD_ID:
        return "bad thread id";
    case B_BAD_IMAGE_ID:
        return "bad image id";
    case B_BAD_ADDRESS:
        return "bad address";
    case B_NOT_AN_EXECUTABLE:
        return "not an executable image";
    // load_add_on tells this from B_NOT_AN_EXECUTABLE by the dynamic loader's message: a shared
    // object could not be opened, and the message does not name the add-on's own file.
    case B_MISSING_LIBRARY:
        return "a library the image needs is missing";
    case B_MISSING_SYMBOL:
        return "symbol not found";
    case B_BAD_HANDLER:
        return "bad handler";
    // get_image_symbol returns this code too, for a symbol it does not find.
    case B_ENTRY_NOT_FOUND:
        return "no such file or directory";
    case B_NAME_TOO_LONG:
        return "name too long";
    default:
        return "unknown error";
    }
}
