// A person at the panel while other threads open, close and delete it: each round
// finds the one "Equalizer" window on the desktop, now and then clicks its close box,
// and otherwise drags a random band's slider to a random gain.
#ifndef TEST_PANEL_USER_H
#define TEST_PANEL_USER_H

#include <SupportDefs.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <random>

struct PanelUserPlan {
    int drags = 0;             // ends after this many drags the window confirmed
    long maxRounds = LONG_MAX; // or after this many rounds
    std::chrono::steady_clock::duration maxTime = std::chrono::hours(1); // or this long
    int closeEvery = 0; // every closeEvery-th round clicks the close box
    // Every sureEvery-th round (0: none; a close round comes first) makes a drag the
    // window must take: hold(true) stops whatever else closes the window, the drag
    // (one band, one gain) is made again until a window takes it, then hold(false).
    // However slow the machine, every sureEvery rounds bring one confirmed drag; the
    // first such round also clicks the close box, so that some close reached a window.
    int sureEvery = 0;
    std::function<void(bool)> hold;
    // maxTime ends the run only once this many drags were confirmed.
    int floor = 0;
};

struct PanelUserTally {
    int drags = 0;  // confirmed by the window
    int sure = 0;   // of them, drags made with the others held
    int closes = 0; // clicks on the close box that reached a window
};

// band 0..9, gain -99..99; confirmed: the window took the drag (else it went
// meanwhile, and the gain may have been stored all the same).
using OnDrag = std::function<void(int band, int32 gain, bool confirmed)>;

// Fails the test (fatally) when it ever sees two panel windows.
void ActAsPanelUser(const PanelUserPlan& plan, std::mt19937& rng, const OnDrag& onDrag,
                    PanelUserTally& tally);

#endif
