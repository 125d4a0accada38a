// A private tmux server for driving a terminal program: one window of a given size,
// keys sent to it, its screen read back as text. The server is killed when the object
// goes, whatever happened.
#ifndef TEST_TERM_TMUX_H
#define TEST_TERM_TMUX_H

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The screen as lines of Unicode characters, one per cell.
using Screen = std::vector<std::u32string>;

class Tmux {
public:
    // False when tmux is not installed.
    static bool Available();

    // The server listens on socketPath (in a scratch folder: tmux leaves its socket
    // file behind).
    Tmux(const std::string& socketPath, int columns, int rows);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Runs command (a shell command line) in the window; the window and what it
    // shows stay when the command ends.
    bool Start(const std::string& command);
    // tmux key names ("Right", "Up", "Enter", "Escape", "q") or, with literal, text.
    bool Keys(const std::vector<std::string>& keys, bool literal = false);
    bool Resize(int columns, int rows);
    // The screen; with history, the lines scrolled off its top before it.
    Screen Capture(bool history = false);
    // The screen with its attributes as escape sequences (bold is "\033[1m").
    std::string CaptureStyled();
    // Polls the screen until done is true, for up to timeout; the last screen seen.
    bool WaitFor(const std::function<bool(const Screen&)>& done, Screen* last = nullptr,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    bool Run(std::vector<std::string> args, std::string* out = nullptr);

    std::string socket;
    bool started = false;
};

std::u32string U32(const std::string& utf8);
std::string Utf8(const std::u32string& text);
// The screen as one text, for messages.
std::string Text(const Screen& screen);
// How many lines hold text.
int CountLines(const Screen& screen, const std::string& text);
bool Contains(const Screen& screen, const std::string& text);
// Single-quoted for the shell.
std::string Quote(const std::string& text);

#endif
