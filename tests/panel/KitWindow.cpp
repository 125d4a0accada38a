/*
 * Opens a real window for a test, looks up its desktop id by title, and uses that id to sync with
 * the window and read its pixels.
 */
#include "KitWindow.h"

#include "WaitUntil.h"

#include <AppDefs.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <cstring>

KitWindow::KitWindow(BRect frame, const std::function<void(BWindow&)>& build, const char* name)
    : title(name), window(new BWindow(frame, name, B_TITLED_WINDOW, 0)) {
    window->Lock();
    build(*window);
    window->Unlock();
    window->Show();
    // The title is the only key here, so it must be unique on the desktop; with no match id stays
    // 0.
    auto windows = desktop::WindowsTitled(title);
    EXPECT_EQ(windows.size(), 1u);
    if (!windows.empty())
        id = windows.back().id;
}

KitWindow::~KitWindow() {
    // Quitting makes the window's own thread delete the BWindow, so there is no delete here and
    // the pointer must not be used afterwards.
    BMessenger(window).SendMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(desktop::WaitForNoWindowTitled(title));
}

desktop::Pixels KitWindow::Snap() const {
    desktop::Pixels pixels;
    // Two rounds: the first lets queued input run, the second the drawing it caused.
    EXPECT_TRUE(desktop::Sync(id) && desktop::Sync(id));
    EXPECT_TRUE(desktop::Snapshot(id, &pixels));
    return pixels;
}

rgb_color PixelAt(const desktop::Pixels& pixels, int32 x, int32 y) {
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height)
        return make_color(0, 0, 0, 0);
    uint32 argb;
    memcpy(&argb,
           pixels.data.data() + static_cast<size_t>(y) * static_cast<size_t>(pixels.stride) +
               static_cast<size_t>(x) * 4,
           4);
    // A pixel of 0xFF102030 gives red 0x10, green 0x20, blue 0x30 and alpha 0xFF.
    return make_color(static_cast<uint8>(argb >> 16), static_cast<uint8>(argb >> 8),
                      static_cast<uint8>(argb), static_cast<uint8>(argb >> 24));
}
