// The stand-in's own look-up in its table of loaded images, for the start-up code it
// links into every add-on image. Not part of the kernel kit's interface.
#ifndef PLATFORM_IMAGE_TABLE_H
#define PLATFORM_IMAGE_TABLE_H

#include <image.h>

// The id of the loaded image whose code or data holds address, or B_BAD_IMAGE_ID.
// It answers already while load_add_on runs the image's start-up code and still
// while unload_add_on runs its shut-down code.
__attribute__((visibility("default"))) image_id find_image_by_address(const void* address);

#endif
