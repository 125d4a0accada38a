// The About alert of the equalizer.
#ifndef ABOUT_H
#define ABOUT_H

// Host thread (MyPlugin::About): shows the alert and blocks until its button is
// pressed; the alert deletes itself.
void ShowAboutAlert();

#endif
