#include "Terminal.h"

#include "HostError.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Asks the terminal to report the pointer's moves while a button is down (drags).
const char* kDragReportsOn = "\033[?1002h";
const char* kDragReportsOff = "\033[?1002l";

} // namespace

Terminal::Terminal(int keyWaitMs) {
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
    timeout(keyWaitMs);
    mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | REPORT_MOUSE_POSITION;
    if (mousemask(wanted, nullptr) != 0) {
        mouse = true;
        mouseinterval(0); // presses and releases as they come, no click detection
        std::fputs(kDragReportsOn, stdout);
        std::fflush(stdout);
    }
}

Terminal::~Terminal() {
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
    // A terminal that has gone reads as an end of file at once, every time: look for
    // the hang-up first (a SIGHUP does not reach a program started by a script).
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        gone = true;
        return -1;
    }
    int key = getch();
    return key == ERR ? -1 : key;
}
