// Reading and writing the ten-byte settings file.
//
// eqhost writes files atomically too (host/output/TempFile, which its gains commands
// use), and the two must stay apart: this code lives inside the add-on image, which
// exports only NewPlugin and shares no code with the host that loads it. A library
// common to both would put host code in the image or the image's in every host.
#ifndef SETTINGS_FILE_H
#define SETTINGS_FILE_H

#include <SupportDefs.h>

#include <cstddef>

// Reads up to count bytes of the regular file at path into bytes, without waiting (a
// FIFO or a device in its place counts as no file). Returns how many were read.
size_t ReadSettingsFile(const char* path, int8* bytes, size_t count);

// Writes count bytes as the whole contents of the file at path. A symbolic link is
// followed to the regular file it names, which receives the bytes; in a folder that
// others may change, only the user's own links (and root's in root's folders) are
// followed. The new contents go to a temporary file beside it that is renamed over it
// once written, so a failure leaves the old file; where the folder takes no temporary
// file or refuses the rename, a file that may be written is rewritten in place. A link
// not followed, or one to a folder, a device, a FIFO or into a folder that does not
// exist, is left as it is and nothing is written. Nothing is reported.
void WriteSettingsFile(const char* path, const int8* bytes, size_t count);

#endif
