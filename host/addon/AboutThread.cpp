/*
 * Runs the blocking About call in a thread, with the atomic flag open telling the other side
 * whether it is still running.
 */
#include "AboutThread.h"

#include <Desktop.h>

#include <chrono>

AboutThread::~AboutThread() {
    Dismiss();
}

void AboutThread::Open() {
    if (open.load())
        return;
    // An earlier thread that has finished still needs joining; assigning over a joinable
    // std::thread ends the program.
    if (thread.joinable())
        thread.join();
    open.store(true);
    thread = std::thread([this] {
        plugin.About(false);
        open.store(false);
    });
}

void AboutThread::Dismiss() {
    // Repeats because the alert may not be on screen yet when the flag is set; 1000 tries of 10 ms
    // make about 10 s.
    for (int tries = 0; open.load() && tries < 1000; tries++) {
        for (int32 alert : desktop::Alerts())
            desktop::PressAlertDefaultButton(alert);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread.joinable())
        thread.join();
}
