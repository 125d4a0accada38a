#include "PanelKeys.h"

#include <InterfaceDefs.h>

PanelAction PanelActionForKey(int32 byte) {
    switch (byte) {
    // The kit's slider has no keys for single steps or for 0: the desktop drags the
    // focused slider's thumb there, as a person with the mouse would.
    case '+':
    case '=':
        return PanelAction::DragUp;
    case '-':
    case '_':
        return PanelAction::DragDown;
    case '0':
        return PanelAction::DragToZero;
    case 'a':
    case 'A':
        return PanelAction::About;
    case 'q':
    case 'Q':
    case B_ESCAPE:
        return PanelAction::Close;
    default:
        return PanelAction::None;
    }
}
