// The colours and bevels the controls share, so that they look of a piece. Private to
// the platform.
#ifndef PLATFORM_INTERFACE_LOOK_H
#define PLATFORM_INTERFACE_LOOK_H

#include <InterfaceDefs.h>
#include <View.h>

namespace BPrivate {

inline constexpr rgb_color kLookWhite = {255, 255, 255, 255};
inline constexpr rgb_color kLookLight = {232, 232, 232, 255};  // a raised face
inline constexpr rgb_color kLookShadow = {168, 168, 168, 255}; // a bevel's dark side
inline constexpr rgb_color kLookDark = {128, 128, 128, 255};   // grooves and marks
inline constexpr rgb_color kLookBorder = {80, 80, 80, 255};    // outlines

// A raised box: outline, then a light top-left and a shaded bottom-right inside it,
// the face in between.
inline void DrawRaisedBox(BView* view, BRect r, rgb_color face) {
    view->SetHighColor(face);
    view->FillRect(r.InsetByCopy(1, 1));
    view->SetHighColor(kLookBorder);
    view->StrokeRect(r);
    BRect in = r.InsetByCopy(1, 1);
    view->SetHighColor(kLookWhite);
    view->StrokeLine(in.LeftBottom(), in.LeftTop());
    view->StrokeLine(in.LeftTop(), in.RightTop());
    view->SetHighColor(kLookShadow);
    view->StrokeLine(BPoint(in.left + 1, in.bottom), in.RightBottom());
    view->StrokeLine(in.RightBottom(), BPoint(in.right, in.top + 1));
}

} // namespace BPrivate

#endif
