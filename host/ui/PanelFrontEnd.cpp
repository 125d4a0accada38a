/*
 * Picks the X11 or the terminal front end once, when built, by whether a display was given, and
 * passes later calls on to that one.
 */
#include "PanelFrontEnd.h"

PanelFrontEnd::PanelFrontEnd(XDisplay* display, Terminal* t, DSPPlugin& plugin, PanelHooks hooks)
    : terminal(display ? nullptr : t) {
    if (display)
        x11.emplace(*display, plugin, OpenPanel(plugin), std::move(hooks));
    else
        term.emplace(*terminal, plugin, OpenPanel(plugin), std::move(hooks));
}

void PanelFrontEnd::Run() {
    if (x11)
        x11->Run();
    else
        term->Run();
}

void PanelFrontEnd::Wake() {
    if (x11)
        x11->Wake();
    else
        terminal->GetWaker()->Wake();
}
