// Draws a scene into the terminal: the panel window as a box with its close box and
// title, each slider as a column (label at the top of its frame, the bar with its
// hash marks and thumb, the value at the bottom), then the status lines and the key
// help; an alert as a modal box over it all, its text in the faces of its runs and
// its buttons at the bottom, the default (last) one marked. Positions come from the frames the
// desktop reports, scaled to the cells.
#ifndef EQHOST_TERM_DRAWING_H
#define EQHOST_TERM_DRAWING_H

#include "Scene.h"

#include <string>
#include <vector>

struct SliderLayout {
    int column = 0;                      // the bar
    int firstColumn = 0, lastColumn = 0; // where a mouse press picks this slider
    int labelRow = 0;
    int trackTop = 0; // the row of the maximum
    int trackRows = 0;
    int valueRow = 0;
};

struct ButtonLayout {
    int row = -1, firstColumn = -1, lastColumn = -1;
};

// Where things were drawn, for the mouse.
struct Layout {
    std::vector<ButtonLayout> alertButtons; // of the alert on top, when there is one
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

// Draws the alert over what is there and adds its buttons to the layout
// (AlertDrawing.cpp).
void DrawAlert(const desktop::AlertInfo& alert, Layout& layout);
// A line-drawn frame with its corners at top, left and height x width cells.
void DrawBox(int top, int left, int height, int width);

// The point in the window (platform pixels) that a cell on the slider's row stands
// for: on its bar, the track's first row at the bar's top and its last at the bottom,
// rows beyond held there; the label's and the value's rows at the label.
BPoint PointAtCell(const SliderLayout& layout, const SliderScene& slider, int row);

#endif
