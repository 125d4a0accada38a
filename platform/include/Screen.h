// The main screen, the only one.
#ifndef _SCREEN_H
#define _SCREEN_H

#include <Rect.h>

struct screen_id {
    int32 id;
};

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    ~BScreen();

    // The screen's rectangle: 0, 0, 1023, 767 for a 1024 x 768 screen.
    BRect Frame() const;

private:
    bool fValid;
};

#endif
