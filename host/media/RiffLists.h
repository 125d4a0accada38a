// LIST chunks of a RIFF or RF64 WAVE file that libsndfile cannot be trusted with.
#ifndef EQHOST_RIFF_LISTS_H
#define EQHOST_RIFF_LISTS_H

#include "InputBytes.h"

// libsndfile's WAV and RF64 parsers never come back from some LIST chunks of kinds they
// do not read (a "wavl" list holding a chunk named F7 FF FF FF, for one), nor from an
// INFO chunk outside a list that claims more than the file holds. Every LIST chunk that
// is not an INFO or adtl list whose chunks fill it, and every INFO chunk outside a list
// whose chunks do not fill it, is renamed JUNK for libsndfile, which skips such a chunk;
// eqhost reads no other list (the tags it copies are INFO's). Returns how many were
// renamed.
int HideUnreadableLists(InputBytes& bytes);

#endif
