// Draws a scene into the terminal: the panel window as a box with its close box and
// title, each slider as a column (label at the top of its frame, the bar with its
// hash marks and thumb, the value at the bottom), then the status lines and the key
// help. Positions come from the frames the desktop reports, scaled to the cells.
#ifndef EQHOST_TERM_DRAWING_H
#define EQHOST_TERM_DRAWING_H

#include "Scene.h"

#include <string>
#include <vector>

struct SliderLayout {
    int column = 0;   // the bar
    int firstColumn = 0, lastColumn = 0; // where a mouse press picks this slider
    int labelRow = 0;
    int trackTop = 0; // the row of the maximum
    int trackRows = 0;
    int valueRow = 0;
};

// Where things were drawn, for the mouse.
struct Layout {
    bool fits = false;
    int closeRow = -1, closeFirst = -1, closeLast = -1; // the close box
    std::vector<SliderLayout> sliders;                  // as scene.sliders
};

struct Footer {
    std::vector<std::string> status; // lines under the panel
    std::vector<std::string> help;   // key help items, wrapped to the width
};

// Draws everything (erasing what was there) and returns the layout; the caller
// refreshes the screen.
Layout DrawScene(const Scene& scene, const Footer& footer);

// The value a press on row of the slider's bar stands for, within its limits.
int ValueAtRow(const SliderLayout& layout, const desktop::SliderInfo& slider, int row);

#endif
