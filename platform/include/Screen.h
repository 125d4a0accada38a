// The screen a window is on; there is one, the main screen.
#ifndef _SCREEN_H
#define _SCREEN_H

#include <Rect.h>

struct screen_id {
    int32 id;
};

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BWindow;

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    explicit BScreen(BWindow* window);
    ~BScreen();

    bool IsValid() const { return fValid; }
    screen_id ID() const { return B_MAIN_SCREEN_ID; }
    // The screen's rectangle: 0, 0, 1023, 767 for a 1024 x 768 screen.
    BRect Frame() const;

private:
    bool fValid;
};

#endif
