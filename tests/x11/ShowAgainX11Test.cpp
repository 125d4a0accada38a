// The panel's one-window registry seen on X: a second Prefs while the panel is open
// brings the same X window forward and opens none; once the window manager's close
// has ended it, the next Prefs opens a new one.

#include "AddOnImage.h"
#include "X11Attach.h"
#include "X11Fixture.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

// The root's children, bottom of the stack first.
std::vector<xcb_window_t> Stacking(xcb_connection_t* c) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    std::vector<xcb_window_t> children;
    if (!tree)
        return children;
    xcb_window_t* list = xcb_query_tree_children(tree);
    // The child list points into the reply, so it is copied before the reply is freed.
    children.assign(list, list + xcb_query_tree_children_length(tree));
    std::free(tree);
    return children;
}

// Compares positions in the bottom-first list, so a later index is higher: with the panel at 2 and
// the cover at 3, only Above(cover, panel) holds. A window missing from the list, or a failed
// query, gives false whichever way round it is asked.
bool Above(xcb_connection_t* c, xcb_window_t upper, xcb_window_t lower) {
    std::vector<xcb_window_t> stack = Stacking(c);
    auto u = std::find(stack.begin(), stack.end(), upper);
    auto l = std::find(stack.begin(), stack.end(), lower);
    return u != stack.end() && l != stack.end() && u > l;
}

} // namespace

TEST_F(X11Test, ASecondPrefsBringsTheSameWindowForwardAndClosingFreesTheRegistry) {
    X11Attach attach;
    // The fixture's tools must look at the server that this process's front end draws on, so
    // StartServer, which would start a second one, is not called.
    ASSERT_NO_FATAL_FAILURE(UseDisplay(attach.Display()));
    AddOnImage image;
    ASSERT_TRUE(image.Loaded());
    DSPPlugin* plugin = image.NewPlugin(Settings().c_str());
    ASSERT_NE(plugin, nullptr);
    plugin->Prefs(false);
    unsigned long panel = WaitForWindow("Equalizer");
    ASSERT_NE(panel, 0u);

    // Another program's window over the panel.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t cover = xcb_generate_id(c);
    // A new window starts on top of its siblings. This one spans 300 to 699 across and 300 to 499
    // down, which covers a centred 276 by 117 panel at 374, 326.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, 300, 300, 400, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, cover);
    // Waiting for a reply sends the buffered requests and returns only after the server has
    // handled the map before it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    ASSERT_TRUE(Above(c, cover, static_cast<xcb_window_t>(panel)));

    plugin->Prefs(false);
    bool forward = false;
    // The front end works in its own thread, so the raise may come after Prefs returns; 500 rounds
    // of 10 ms allow at least 5 seconds.
    for (int i = 0; i < 500 && !forward; i++) {
        forward = Above(c, static_cast<xcb_window_t>(panel), cover);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(forward) << "the panel stayed behind";
    EXPECT_EQ(WaitForWindow("Equalizer"), panel);
    EXPECT_EQ(HostWindows().size(), 1u);
    xcb_disconnect(c);

    Close(panel);
    ASSERT_TRUE(WaitUntilGone(panel));
    plugin->Prefs(false);
    unsigned long again = 0;
    for (int i = 0; i < 500 && (again == 0 || again == panel); i++) {
        again = WaitForWindow("Equalizer");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, panel);
    EXPECT_EQ(HostWindows().size(), 1u);
    // Deleted while image and attach still exist; on return they are destroyed in reverse order,
    // image first.
    delete plugin;
}
