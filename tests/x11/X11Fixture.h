// eqhost on a private Xvfb, used as a person would: xdotool for the mouse and keys,
// xprop and xwininfo for what the window manager is told, import for screenshots.
// Sanitizer reports of eqhost go into the scratch folder and fail the test.
#ifndef TEST_X11_FIXTURE_H
#define TEST_X11_FIXTURE_H

#include "BandGains.h"
#include "Image.h"
#include "TempDir.h"
#include "Xvfb.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1; // the client area, on the screen
};

// What a command printed and its exit status.
struct ToolResult {
    int status = -1;
    std::string out;
};

// Single-quoted for the shell.
std::string ShellQuote(const std::string& text);

class X11Test : public ::testing::Test {
protected:
    void TearDown() override;

    // A fresh X server of that size.
    void StartServer(int width = 1024, int height = 768, int depth = 24);
    // Another server the test started itself.
    void UseDisplay(const std::string& name);
    // Starts "eqhost ARGS --settings-dir SETTINGS" on the server, output to files.
    void StartHost(const std::vector<std::string>& args);
    // The same as user nobody (when run as root, who may write any folder).
    void StartHostAsOtherUser(const std::vector<std::string>& args);
    // A fresh server, no gains set and "eqhost panel" on it; the panel's window in
    // *window (the test fails when none appears).
    void StartPanelWithZeroGains(unsigned long* window);
    // A fresh server of that size, Xft.dpi set to dpi unless it is 0, and "eqhost panel"
    // on it, with --scale unless scale is empty; the panel's window in *window.
    void StartScaledPanel(int width, int height, int dpi, const std::string& scale,
                          unsigned long* window);
    // Waits (bounded) until eqhost has ended; its exit status (128 + the signal that
    // ended it), -1 when it did not end in time.
    int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::string HostOutput() const;
    std::string HostErrors() const;

    // Runs a shell command with DISPLAY set to the server.
    ToolResult Tool(const std::string& command);
    // Waits (bounded) until a window of that exact name is on screen; its id, or 0.
    unsigned long WaitForWindow(const std::string& name);
    // The visible windows of eqhost (WM_CLASS "eqhost"), oldest first.
    std::vector<unsigned long> HostWindows();
    // Waits (bounded) for a second eqhost window beside the panel; its id, or 0.
    unsigned long WaitForAlert(unsigned long panel);
    // Sets Xft.dpi in the root window's resources, as a desktop's settings do.
    void SetDpi(int dpi);
    Geometry GetGeometry(unsigned long window);
    // xprop's line for the property (without the name), empty when unset.
    std::string Property(unsigned long window, const std::string& name);
    // The keyboard focus to the window (there is no window manager to do it), then
    // the keys, as xdotool names them, typed in that order.
    void Keys(unsigned long window, const std::vector<std::string>& keys);
    // The window's client area as import takes it.
    Image Screenshot(unsigned long window);
    // Sends WM_DELETE_WINDOW, as a window manager's close does.
    void Close(unsigned long window);
    // Waits (bounded) until the window is no longer viewable.
    bool WaitUntilGone(unsigned long window);

    std::string Settings() const { return dir.File("settings"); }
    std::string File(const std::string& name) const { return dir.File(name); }
    void WriteGains(const BandGains& gains);
    // The settings file's bytes (empty when missing).
    std::vector<unsigned char> GainsBytes();
    // The gains in the settings file (empty when missing).
    std::vector<int> SavedGains();

    TempDir dir;
    std::unique_ptr<Xvfb> server;
    std::string display; // ":N"

    pid_t host = -1;
    int hostStatus = -1;

private:
    // Starts program with args and "--settings-dir SETTINGS" on the server.
    void Spawn(const std::vector<std::string>& program, const std::vector<std::string>& args);
};

#endif
