// The image's one static object. The platform's start-up code runs the optional hooks
// initialize_before and initialize_after around its construction, and its shut-down
// code terminate_before and terminate_after around its destruction, which saves the
// gains.

#include "Preferences.h"

Preferences ThePrefs;
