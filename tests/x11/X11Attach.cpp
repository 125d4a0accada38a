/*
 * Sizes the desktop to a private X server and runs the front end on a thread, which the destructor
 * stops and joins before freeing what it uses.
 */
#include "X11Attach.h"

#include <Desktop.h>

#include <gtest/gtest.h>

X11Attach::X11Attach(int width, int height) : server(width, height) {
    std::string error;
    display = XDisplay::Open(server.Display(), error);
    if (!display) {
        ADD_FAILURE() << "no X11 front end: " << error;
        return;
    }
    desktop::SetScale(1);
    // The frame's right and bottom are inclusive: width 1024 gives 1023.
    desktop::SetScreenFrame(
        BRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1)));
    frontEnd = std::make_unique<X11FrontEnd>(*display, X11FrontEnd::Hooks{});
    thread = std::thread([this] { end = frontEnd->Run(); });
}

X11Attach::~X11Attach() {
    if (!frontEnd)
        return;
    frontEnd->Stop();
    // The thread writes end, so it is read only after the join.
    thread.join();
    EXPECT_EQ(end, X11FrontEnd::End::Stopped) << "the front end lost its display";
    frontEnd.reset();
    display.reset();
}
