// How many times fewer rounds the panel's stress and soak runs make while a front end
// draws every window as it changes, in a build under the thread sanitizer. There a
// window's first drawing takes milliseconds, longer than those runs let a window live
// before another thread closes it, so most of a user's drags find the window gone: a
// confirmed drag costs hundreds of times what it does elsewhere. The checks stay the same.
#ifndef TEST_SUPPORT_DRAWN_ROUNDS_H
#define TEST_SUPPORT_DRAWN_ROUNDS_H

#if defined(__SANITIZE_THREAD__)
constexpr int kDrawnRoundDivisor = 100;
#else
constexpr int kDrawnRoundDivisor = 1;
#endif

#endif
