#include "Terminal.h"

#include "../Errors.h"

#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>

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
    if (!initscr())
        throw HostError("cannot set up the terminal (is TERM right?)");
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
}

int Terminal::NextKey() {
    int key = getch();
    return key == ERR ? -1 : key;
}
