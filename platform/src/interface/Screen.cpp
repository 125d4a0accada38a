/*
 * Gives the main screen's frame; any other id gets a default BRect.
 */
#include "app/Server.h"

#include <Screen.h>

BScreen::BScreen(screen_id id) : fValid(id.id == B_MAIN_SCREEN_ID.id) {}

BScreen::~BScreen() = default;

BRect BScreen::Frame() const {
    return fValid ? BPrivate::MainScreenFrame() : BRect();
}
