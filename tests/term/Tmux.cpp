/*
 * Drives a private tmux server by running the tmux command once per request and taking its exit
 * status as the result. The constructor opens a session with a waiting shell, Start puts the
 * command under test in its place, then keys go in and captures come out; WaitFor polls captures
 * until a condition holds. Screens hold one code point per element, so a position in a row counts
 * characters, not bytes.
 */
#include "Tmux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace {

// The environment with a UTF-8 locale: tmux and the programs in it then keep line
// drawing characters as Unicode, whatever locale the tests run in.
std::vector<std::string> Utf8Environment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
        std::string entry(*e);
        // LC_ALL overrides the other locale variables, so old entries are dropped before the new
        // ones are added, and neither name occurs twice.
        if (entry.rfind("LC_ALL=", 0) != 0 && entry.rfind("LANG=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("LANG=C.UTF-8");
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

} // namespace

bool Tmux::Available() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

// "-f /dev/null" keeps the user's tmux configuration out, and remain-on-exit leaves the last
// screen to be captured after the command has ended. When a step fails, the later ones are skipped
// and Start returns false.
Tmux::Tmux(const std::string& socketPath, int columns, int rows) : socket(socketPath) {
    // A shell that waits stands in until Start gives the window its command.
    started = Run({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
                   std::to_string(rows), "-s", "main", "sleep 600"}) &&
              Run({"set-option", "-g", "remain-on-exit", "on"}) &&
              Run({"set-option", "-g", "window-size", "manual"});
}

Tmux::~Tmux() {
    Run({"kill-server"});
}

// True only when tmux ran and exited with 0. argv and envp point into the strings of args and
// envStrings, so these must not change before the spawn.
bool Tmux::Run(std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), {"tmux", "-S", socket});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only commands that print get a pipe: the command that starts the server would
    // hand it the pipe, which then never reaches its end.
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> envStrings = Utf8Environment();
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        // Without this close, read would never see the pipe's end, as the parent itself would
        // still hold a write end. Reading comes before waitpid, because tmux would block on a full
        // pipe and not exit.
        close(pipeFds[1]);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while (!failed && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
        *out = text;
    }
    int status = 0;
    if (failed || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// -k ends the waiting shell, so that the command can take over its pane.
bool Tmux::Start(const std::string& command) {
    return started && Run({"respawn-pane", "-k", "-t", "main", command});
}

// Keys are tmux names such as "Up" or "C-c"; with literal, "Up" types two letters instead.
bool Tmux::Keys(const std::vector<std::string>& keys, bool literal) {
    std::vector<std::string> args = {"send-keys", "-t", "main"};
    if (literal)
        args.push_back("-l");
    for (const std::string& key : keys) {
        // tmux takes an argument that ends in ';' for the end of a command.
        bool endsInSemicolon = !key.empty() && key.back() == ';';
        args.push_back(endsInSemicolon ? key.substr(0, key.size() - 1) + "\\;" : key);
    }
    return Run(args);
}

bool Tmux::Resize(int columns, int rows) {
    return Run(
        {"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

// A newline ends a row rather than starting one: "a\nb\n" gives two rows, not three. Empty output
// gives an empty screen.
Screen Tmux::Capture(bool history) {
    std::string text;
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "main"};
    if (history)
        args.insert(args.end(), {"-S", "-"});
    Run(args, &text);
    Screen screen;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        screen.push_back(U32(text.substr(start, end - start)));
        start = end + 1;
    }
    return screen;
}

std::string Tmux::CaptureStyled() {
    std::string text;
    Run({"capture-pane", "-p", "-e", "-t", "main"}, &text);
    return text;
}

// The condition is tested before the deadline, so even a timeout of 0 looks once. last receives
// the screen just judged, on success as well as on failure.
bool Tmux::WaitFor(const std::function<bool(const Screen&)>& done, Screen* last,
                   std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Screen screen = Capture();
        bool ok = done(screen);
        if (last)
            *last = screen;
        if (ok)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::u32string U32(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow, and 0x3F >> extra masks off its marker bits.
        // "│" is E2 94 82: two follow, E2 & 0x0F is 2, 2 << 6 | 0x14 is 0x94, and 0x94 << 6 | 0x02
        // is 0x2502.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t code = extra ? c & (0x3F >> extra) : c;
        for (int k = 1; k <= extra && i + k < s.size(); k++)
            code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(code);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string Utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Text(const Screen& screen) {
    std::string out;
    for (const std::u32string& line : screen)
        out += Utf8(line) + "\n";
    return out;
}

// Counts rows, not occurrences; text that wraps onto the next row is not found.
int CountLines(const Screen& screen, const std::string& text) {
    int count = 0;
    for (const std::u32string& line : screen)
        count += Utf8(line).find(text) != std::string::npos;
    return count;
}

bool Contains(const Screen& screen, const std::string& text) {
    return CountLines(screen, text) > 0;
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
