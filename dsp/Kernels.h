// Frame loops of the filter bank. Every kernel produces exactly the samples of the
// plain one, for any input, gains and buffer split.
#ifndef KERNELS_H
#define KERNELS_H

#include <SupportDefs.h>

class MyPlugin;

// The reference form: one frame at a time, one band step at a time, in the order the
// filter bank is defined in. Runs frameCount whole frames of buffer in place.
void PlainKernel(MyPlugin& plugin, char* buffer, int32 frameCount);

#endif
