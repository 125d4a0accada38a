#include "MyPlugin.h"

#include "About.h"
#include "PPWindow.h"
#include "Preferences.h"

namespace {

// How often the destructor looks whether the panel window has gone, 100 ms apart: about
// two and three-quarter hours, so in practice until it has.
constexpr int32 kQuitWaitPolls = 99999;

} // namespace

MyPlugin::MyPlugin(PluginConstructorStruct* record) {
    shortName = "equalizer";
    description = "Graphical Equalizer - by Marovin";
    hostData = 0;
    hostFlag = false;

    // Defined state before any accepted Init: silence in the filters, bands unscaled.
    ResetFilters();
    for (float& factor : gainFactor)
        factor = 0.0f;
    gainsLoadedAt = ThePrefs.changeCount.load(std::memory_order_relaxed);

    PPWindow::CreateWinSemaphore();
    try {
        ThePrefs.Init(record->settingsFolderPath);
    } catch (...) {
        // No destructor runs for an object whose construction failed: the registry
        // would count it for good, and the last deletion would keep the semaphore.
        PPWindow::DeleteWinSemaphore();
        throw;
    }
}

MyPlugin::~MyPlugin() {
    PPWindow::DeleteWinSemaphore();
    PPWindow::QuitWindow(kQuitWaitPolls);
}

void MyPlugin::Cleanup() {}

void MyPlugin::Flush() {}

uint32 MyPlugin::GetFlags() {
    return 0;
}

bool MyPlugin::About(bool query) {
    if (query)
        return true;
    ShowAboutAlert();
    return true;
}

bool MyPlugin::Prefs(bool query) {
    if (query)
        return true;
    if (PPWindow::RequestWindow())
        PPWindow::CreateWindow();
    return true;
}
