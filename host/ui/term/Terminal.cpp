#include "Terminal.h"

#include "HostError.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Asks the terminal to report the pointer's moves while a button is down (drags).
const char* kDragReportsOn = "\033[?1002h";
const char* kDragReportsOff = "\033[?1002l";

// A resize is a signal that any thread may take: ncurses' own handler raises its flag
// for the next getch, and the waker makes the front end call it.
std::atomic<int> gResizeWakeFd{-1};
struct sigaction gCursesResize {};

void OnResize(int signal) {
    int saved = errno;
    if (gCursesResize.sa_handler != SIG_DFL && gCursesResize.sa_handler != SIG_IGN)
        gCursesResize.sa_handler(signal);
    int fd = gResizeWakeFd.load();
    if (fd >= 0) {
        uint64_t one = 1;
        (void)!write(fd, &one, sizeof one); // async-signal-safe
    }
    errno = saved;
}

} // namespace

Terminal::Terminal() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        throw HostError("the panel needs a terminal (stdin and stdout)");
    std::setlocale(LC_ALL, "");
    set_escdelay(25); // Esc alone closes the panel; do not wait long for a sequence
    // newterm, unlike initscr, reports a terminal it does not know instead of exiting.
    screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        const char* term = std::getenv("TERM");
        throw HostError(std::string("cannot use the terminal \"") + (term ? term : "") +
                        "\" (is TERM right?)");
    }
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    curs_set(0);
    timeout(0); // the wait is NextKey's poll
    waker = std::make_shared<Waker>();
    gResizeWakeFd.store(waker->fd);
    sigaction(SIGWINCH, nullptr, &gCursesResize);
    struct sigaction resize = gCursesResize;
    resize.sa_handler = OnResize;
    resize.sa_flags &= ~SA_SIGINFO;
    sigaction(SIGWINCH, &resize, nullptr);
    mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | REPORT_MOUSE_POSITION;
    if (mousemask(wanted, nullptr) != 0) {
        mouse = true;
        mouseinterval(0); // presses and releases as they come, no click detection
        std::fputs(kDragReportsOn, stdout);
        std::fflush(stdout);
    }
}

Terminal::~Terminal() {
    sigaction(SIGWINCH, &gCursesResize, nullptr);
    gResizeWakeFd.store(-1);
    if (mouse) {
        mousemask(0, nullptr);
        std::fputs(kDragReportsOff, stdout);
        std::fflush(stdout);
    }
    curs_set(1);
    endwin();
    delscreen(screen);
}

int Terminal::NextKey() {
    if (pending) {
        int key = getch();
        if (key != ERR)
            return key;
        pending = false;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {waker->fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR)
        return -1;
    // A terminal that has gone reads as an end of file at once, every time: look for
    // the hang-up first (a SIGHUP does not reach a program started by a script).
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        gone = true;
        return -1;
    }
    if (fds[1].revents & POLLIN)
        waker->Take();
    // Woken for any reason, getch reports a resize ncurses has seen; input it reads may
    // hold more than one key.
    int key = getch();
    pending = key != ERR;
    return pending ? key : -1;
}
