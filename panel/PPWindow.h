// The panel registry. Until the panel window exists these are empty operations: no
// semaphore, no window, and a request never takes the registry.
#ifndef PP_WINDOW_H
#define PP_WINDOW_H

#include <SupportDefs.h>

class PPWindow {
public:
    static void CreateWinSemaphore() {}
    static void DeleteWinSemaphore() {}
    static bool RequestWindow() { return false; }
    static void CreateWindow() {}
    static void QuitWindow(int32) {}
};

#endif
