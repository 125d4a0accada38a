// Kernel kit: images (add-ons) and their symbols.
#ifndef _IMAGE_H
#define _IMAGE_H

#include <OS.h>

typedef int32 image_id;

enum {
    B_SYMBOL_TYPE_DATA = 0x1,
    B_SYMBOL_TYPE_TEXT = 0x2,
    B_SYMBOL_TYPE_ANY = 0x5,
};

// Loads the add-on image at path, runs its start-up code and returns its id, or
// B_ENTRY_NOT_FOUND, B_NOT_AN_EXECUTABLE or B_MISSING_LIBRARY.
image_id load_add_on(const char* path);
// Runs the image's shut-down code and unloads it; returns once that code has run.
status_t unload_add_on(image_id image);
// Looks name up among the image's own symbols.
status_t get_image_symbol(image_id image, const char* name, int32 symbolType, void** location);

// Why the last load_add_on in this thread failed, in the dynamic loader's words.
const char* last_load_error();

#endif
