/*
 * Takes a snapshot of the panel window, its sliders and the open alerts, and tells whether two
 * snapshots differ. ReadScene copies what the desktop reports and moves each slider's frame from
 * its parent's coordinates to the window's. The panel's loop reads a scene each time round and
 * passes it with the last drawn one to SameScene, to skip needless drawing.
 */
#include "Scene.h"

#include <map>
#include <tuple>

namespace {

// The offset of a view's parent from the window's origin, from the view list.
void AddParentOffsets(const std::map<int32, desktop::ViewInfo>& views, int32 parent, BRect& frame) {
    // Parent 0 ends the chain, and the limit of 64 ends it if the parents form a circle. A slider
    // at 10 in a view at 5 in a view at 20 ends up at 35.
    for (int guard = 0; parent != 0 && guard < 64; guard++) {
        auto it = views.find(parent);
        if (it == views.end())
            return;
        frame.OffsetBy(it->second.frame.left, it->second.frame.top);
        parent = it->second.parent;
    }
}

// The tuple holds references, so the slider must outlive it. barFrame is left out because nothing
// is drawn from it; PointAtCell reads it from the current scene.
auto Key(const desktop::SliderInfo& s) {
    return std::tie(s.id, s.label, s.value, s.minimum, s.maximum, s.posture, s.thumbStyle,
                    s.hashMarks, s.hashMarkCount, s.focus);
}

bool SameRuns(const std::vector<desktop::TextRunInfo>& a,
              const std::vector<desktop::TextRunInfo>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tie(a[i].offset, a[i].length, a[i].face, a[i].size, a[i].style) !=
            std::tie(b[i].offset, b[i].length, b[i].face, b[i].size, b[i].style))
            return false;
    return true;
}

} // namespace

Scene ReadScene(int32 panelWindow) {
    Scene scene;
    // A window that has gone gives an empty scene with hasPanel false, which ends the panel's
    // loop.
    if (!desktop::GetWindow(panelWindow, &scene.panel))
        return scene;
    scene.hasPanel = true;
    std::map<int32, desktop::ViewInfo> views;
    // Indexed by id so that parents are found whatever order the list has.
    for (const desktop::ViewInfo& view : desktop::Views(panelWindow))
        views[view.id] = view;
    for (const desktop::SliderInfo& slider : desktop::Sliders(panelWindow)) {
        SliderScene s{slider, slider.frame};
        auto it = views.find(slider.id);
        if (it != views.end())
            AddParentOffsets(views, it->second.parent, s.frame);
        // The size before the push is the index this slider is about to get.
        if (slider.focus)
            scene.focus = static_cast<int>(scene.sliders.size());
        scene.sliders.push_back(s);
    }
    for (int32 alert : desktop::Alerts()) {
        desktop::AlertInfo info;
        // An alert that closed since the list was read is skipped.
        if (desktop::GetAlert(alert, &info))
            scene.alerts.push_back(info);
    }
    return scene;
}

bool SameScene(const Scene& a, const Scene& b) {
    // Equal slider counts are settled here, so the loop below can index both lists.
    if (a.hasPanel != b.hasPanel || a.focus != b.focus || a.sliders.size() != b.sliders.size())
        return false;
    if (a.panel.title != b.panel.title || a.panel.hidden != b.panel.hidden ||
        a.panel.minimized != b.panel.minimized || a.panel.frame != b.panel.frame)
        return false;
    for (size_t i = 0; i < a.sliders.size(); i++)
        if (Key(a.sliders[i].info) != Key(b.sliders[i].info) ||
            a.sliders[i].frame != b.sliders[i].frame)
            return false;
    if (a.alerts.size() != b.alerts.size())
        return false;
    for (size_t i = 0; i < a.alerts.size(); i++)
        if (a.alerts[i].id != b.alerts[i].id || a.alerts[i].text != b.alerts[i].text ||
            a.alerts[i].buttons != b.alerts[i].buttons || a.alerts[i].type != b.alerts[i].type ||
            !SameRuns(a.alerts[i].runs, b.alerts[i].runs))
            return false;
    return true;
}
