// The rate the add-on runs at: the host hands its Process 16-bit stereo frames at
// 44100 Hz, as the platform's media kit does, and resamples everything else to it.
#ifndef EQHOST_ADD_ON_RATE_H
#define EQHOST_ADD_ON_RATE_H

constexpr int kAddOnRate = 44100;

#endif
