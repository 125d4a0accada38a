// The add-on's About alert for a front end: About(false) blocks until the alert is
// dismissed, so it runs in a thread of its own; one alert at a time.
#ifndef EQHOST_ABOUT_THREAD_H
#define EQHOST_ABOUT_THREAD_H

#include "DSPPlugin.h"

#include <atomic>
#include <thread>

class AboutThread {
public:
    explicit AboutThread(DSPPlugin& p) : plugin(p) {}
    // Dismisses an alert still open and waits for the thread.
    ~AboutThread();
    AboutThread(const AboutThread&) = delete;
    AboutThread& operator=(const AboutThread&) = delete;

    // Opens the alert unless one is open.
    void Open();
    bool IsOpen() const { return open.load(); }
    // Presses the button of every alert on screen for the user and waits for the
    // thread: the thread runs in the image, which must stay loaded until it returns.
    void Dismiss();

private:
    DSPPlugin& plugin;
    std::thread thread;
    std::atomic<bool> open{false};
};

#endif
