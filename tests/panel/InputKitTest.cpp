// A person's mouse and keys as the desktop delivers them (PostMouse, PostKey): the
// window's thread hands them to the views, and the kit's slider turns them into values
// and messages.

#include "KitWindow.h"
#include "WaitUntil.h"

#include <AppDefs.h>
#include <Message.h>
#include <Slider.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr uint32 kMoved = 777;
constexpr uint32 kModified = 778;

// Receives the slider's messages in the window's thread.
class Inbox : public BView {
public:
    Inbox() : BView(BRect(0, 0, 0, 0), "inbox", B_FOLLOW_NONE, 0) {}
    void MessageReceived(BMessage* message) override {
        std::lock_guard guard(lock);
        if (message->what == kMoved)
            values.push_back(message->FindInt32("be:value"));
        else if (message->what == kModified)
            modifications++;
        else
            BView::MessageReceived(message);
    }
    std::vector<int32> Values() {
        std::lock_guard guard(lock);
        return values;
    }
    int Modifications() {
        std::lock_guard guard(lock);
        return modifications;
    }

private:
    std::mutex lock;
    std::vector<int32> values;
    int modifications = 0;
};

// A window like the panel: a slider 30 x 96 at 5, 10 from -99 to 99, labelled "1k".
class SliderWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<KitWindow>(BRect(100, 100, 200, 220), [this](BWindow& w) {
            inbox = new Inbox;
            w.AddChild(inbox);
            slider = new BSlider(BRect(5, 10, 35, 106), "", "", new BMessage(kMoved), -99, 99,
                                 B_VERTICAL, B_BLOCK_THUMB, B_FOLLOW_TOP_BOTTOM,
                                 B_WILL_DRAW | B_NAVIGABLE);
            slider->SetTarget(inbox);
            slider->SetKeyIncrementValue(9);
            slider->SetHashMarks(B_HASH_MARKS_BOTH);
            slider->SetHashMarkCount(3);
            slider->SetBarThickness(1);
            slider->SetValue(0);
            slider->SetLabel("1k");
            w.AddChild(slider);
        });
        id = window->Id();
    }

    desktop::SliderInfo Info() {
        auto sliders = desktop::Sliders(id);
        EXPECT_EQ(sliders.size(), 1u);
        return sliders.empty() ? desktop::SliderInfo{} : sliders[0];
    }
    BPoint ThumbCentre() {
        BRect t = Info().thumbFrame;
        return BPoint((t.left + t.right) / 2, (t.top + t.bottom) / 2);
    }
    // What the slider's own ValueForPoint says of a point in the window.
    int32 ValueAt(BPoint where) {
        window->Window()->Lock();
        int32 v = slider->ValueForPoint(where - slider->Frame().LeftTop());
        window->Window()->Unlock();
        return v;
    }
    void Mouse(uint32 what, BPoint where) {
        ASSERT_TRUE(
            desktop::PostMouse(id, what, where, what == B_MOUSE_UP ? 0 : B_PRIMARY_MOUSE_BUTTON));
    }
    void Settle() { ASSERT_TRUE(desktop::Sync(id) && desktop::Sync(id)); }

    std::unique_ptr<KitWindow> window;
    int32 id = 0;
    Inbox* inbox = nullptr;
    BSlider* slider = nullptr;
};

} // namespace

TEST_F(SliderWindow, TheThumbSitsWhereItsValueLiesAndThePointsOfTheBarGiveTheValuesBack) {
    window->Window()->Lock();
    BRect bar = slider->BarFrame();
    BRect bounds = slider->Bounds();
    EXPECT_EQ(bar.Width(), 0); // thickness 1
    EXPECT_EQ(slider->ValueForPoint(BPoint(bar.left, bar.top)), 99);
    EXPECT_EQ(slider->ValueForPoint(BPoint(bar.left, bar.bottom)), -99);
    EXPECT_EQ(slider->ValueForPoint(BPoint(bar.left, (bar.top + bar.bottom) / 2)), 0);
    EXPECT_EQ(slider->ValueForPoint(BPoint(bar.left, bar.top - 50)), 99);
    EXPECT_EQ(slider->ValueForPoint(BPoint(bar.left, bar.bottom + 50)), -99);
    // A pixel of the bar stands for this many values; the thumb's centre, a whole pixel,
    // gives its value back within half of that.
    float perPixel = 198 / bar.Height();
    float lastCentre = bar.bottom + 1;
    for (int32 v = -99; v <= 99; v++) {
        slider->SetValue(v);
        BRect thumb = slider->ThumbFrame();
        float centre = (thumb.top + thumb.bottom) / 2;
        EXPECT_TRUE(bounds.Contains(thumb)) << v;
        EXPECT_LE(centre, lastCentre) << v; // up the bar as the value grows
        lastCentre = centre;
        EXPECT_LE(std::abs(slider->ValueForPoint(BPoint(bar.left, centre)) - v),
                  perPixel / 2 + 0.5f)
            << v;
    }
    EXPECT_EQ(slider->ThumbFrame().top, bar.top - (slider->ThumbFrame().Height() / 2));
    slider->SetValue(0);
    window->Window()->Unlock();
}

TEST_F(SliderWindow, ADragMovesTheValueWithThePointerAndInvokesOnceWhenLetGo) {
    window->Window()->Lock();
    slider->SetModificationMessage(new BMessage(kModified));
    window->Window()->Unlock();
    BPoint start = ThumbCentre();
    BPoint up20(start.x, start.y - 20), up30(start.x + 40, start.y - 30); // off the bar too
    Mouse(B_MOUSE_DOWN, start);
    Mouse(B_MOUSE_MOVED, up20);
    Settle();
    EXPECT_EQ(Info().value, ValueAt(up20));
    EXPECT_GT(Info().value, 0);
    EXPECT_TRUE(inbox->Values().empty()); // not while the button is down
    Mouse(B_MOUSE_MOVED, up30);
    Mouse(B_MOUSE_UP, up30);
    Settle();
    int32 end = ValueAt(BPoint(start.x, up30.y));
    EXPECT_EQ(Info().value, end);
    EXPECT_EQ(inbox->Values(), std::vector<int32>{end});
    EXPECT_EQ(inbox->Modifications(), 2); // one per change while dragging

    // Pressed and let go on the thumb without a move: no change, no message.
    Mouse(B_MOUSE_DOWN, ThumbCentre());
    Mouse(B_MOUSE_UP, ThumbCentre());
    Settle();
    EXPECT_EQ(Info().value, end);
    EXPECT_EQ(inbox->Values().size(), 1u);

    // Dragged past the end of the bar: held at the limit.
    BPoint thumb = ThumbCentre();
    Mouse(B_MOUSE_DOWN, thumb);
    Mouse(B_MOUSE_MOVED, BPoint(thumb.x, thumb.y + 500));
    Mouse(B_MOUSE_UP, BPoint(thumb.x, thumb.y + 500));
    Settle();
    EXPECT_EQ(Info().value, -99);
    EXPECT_EQ(inbox->Values(), (std::vector<int32>{end, -99}));
}

TEST_F(SliderWindow, APressOnTheBarBesideTheThumbMovesTheThumbThere) {
    BRect bar = Info().barFrame;
    BPoint below(bar.left, bar.top + (bar.bottom - bar.top) * 0.8f);
    int32 expected = ValueAt(below);
    ASSERT_LT(expected, -50);
    Mouse(B_MOUSE_DOWN, below);
    Settle();
    EXPECT_EQ(Info().value, expected);
    BRect thumb = Info().thumbFrame;
    EXPECT_TRUE(thumb.Contains(below));
    Mouse(B_MOUSE_UP, below);
    Settle();
    EXPECT_EQ(inbox->Values(), std::vector<int32>{expected});
    EXPECT_TRUE(Info().focus); // a press takes the focus

    // Off the bar (the label) nothing moves; without a press, moves do nothing.
    BRect frame = Info().frame;
    Mouse(B_MOUSE_DOWN, BPoint(frame.left + 15, frame.top + 2));
    Mouse(B_MOUSE_UP, BPoint(frame.left + 15, frame.top + 2));
    ASSERT_TRUE(desktop::PostMouse(id, B_MOUSE_MOVED, BPoint(bar.left, bar.top), 0));
    Settle();
    EXPECT_EQ(Info().value, expected);
    EXPECT_EQ(inbox->Values().size(), 1u);
}

TEST_F(SliderWindow, ArrowKeysStepByTheKeyIncrementAndInvokeForEachChange) {
    // The kit gives a window shown for the first time no focus (a front end does);
    // Tab gives it to the first navigable view.
    EXPECT_FALSE(Info().focus);
    ASSERT_TRUE(desktop::PressKey(id, B_TAB));
    EXPECT_TRUE(Info().focus);
    struct Step {
        int32 key;
        int32 value; // after the key
    };
    const Step steps[] = {{B_UP_ARROW, 9}, {B_DOWN_ARROW, 0}, {B_DOWN_ARROW, -9}};
    std::vector<int32> sent;
    for (const Step& s : steps) {
        ASSERT_TRUE(desktop::PostKey(id, s.key));
        Settle();
        EXPECT_EQ(Info().value, s.value);
        sent.push_back(s.value);
    }
    EXPECT_EQ(inbox->Values(), sent);
    // At the limit a step changes nothing and sends nothing.
    ASSERT_TRUE(desktop::DragSlider(id, Info().id, 95));
    ASSERT_TRUE(desktop::PostKey(id, B_UP_ARROW));
    ASSERT_TRUE(desktop::PostKey(id, B_UP_ARROW));
    Settle();
    EXPECT_EQ(Info().value, 99);
    std::vector<int32> values = inbox->Values();
    EXPECT_EQ(values.size(), sent.size() + 2); // the drag to 95 and the step to 99
    EXPECT_EQ(values.back(), 99);
}

TEST_F(SliderWindow, TheDesktopsDragOfTheFocusedSliderReachesEveryValue) {
    EXPECT_FALSE(desktop::DragFocusedSliderTo(id, 0)); // nothing has the focus yet
    ASSERT_TRUE(desktop::Focus(id, Info().id));
    for (int32 v = -99; v <= 99; v += 7) {
        ASSERT_TRUE(desktop::DragFocusedSliderTo(id, v));
        ASSERT_EQ(Info().value, v);
    }
    struct By {
        int32 delta, then;
    };
    ASSERT_TRUE(desktop::DragFocusedSliderTo(id, 98));
    for (By by : {By{1, 99}, By{1, 99}, By{-1, 98}, By{-1000, -99}, By{5, -94}}) {
        ASSERT_TRUE(desktop::DragFocusedSliderBy(id, by.delta));
        EXPECT_EQ(Info().value, by.then) << by.delta;
    }
}

// The wheel goes to the view under the pointer, focused or not: over the slider each
// notch steps it by the key increment (up and right raise it) and invokes; elsewhere
// it moves nothing, and at a limit a notch sends nothing.
TEST_F(SliderWindow, TheWheelOverTheSliderStepsItByTheKeyIncrement) {
    BPoint over = ThumbCentre();
    struct Notch {
        float dx, dy;
        int32 value; // after the notch
    };
    const Notch notches[] = {{0, -1, 9}, {0, 1, 0},   {0, 1, -9},
                             {1, 0, 0},  {-1, 0, -9}, {0, -3, 18}};
    std::vector<int32> sent;
    for (const Notch& n : notches) {
        ASSERT_TRUE(desktop::PostWheel(id, over, n.dx, n.dy));
        Settle();
        EXPECT_EQ(Info().value, n.value) << n.dx << ", " << n.dy;
        sent.push_back(n.value);
    }
    EXPECT_EQ(inbox->Values(), sent);
    EXPECT_FALSE(Info().focus); // the wheel does not take the focus

    BRect frame = Info().frame;
    ASSERT_TRUE(desktop::PostWheel(id, BPoint(frame.right + 20, frame.top + 20), 0, -1));
    Settle();
    EXPECT_EQ(Info().value, 18);

    ASSERT_TRUE(desktop::DragSlider(id, Info().id, 99));
    ASSERT_TRUE(desktop::PostWheel(id, over, 0, -1));
    Settle();
    EXPECT_EQ(Info().value, 99);
    EXPECT_EQ(inbox->Values().size(), sent.size() + 1); // the drag, no notch
}

TEST(Focus, TabAndShiftTabVisitTheNavigableViewsInOrderAndWrap) {
    // A navigable group of three navigable views, a view that is not navigable, and
    // one more navigable view after the group.
    auto plain = [](const char* name, float left, uint32 flags) {
        return new DrawnView(BRect(left, 0, left + 9, 9), name, nullptr, flags);
    };
    KitWindow window(BRect(0, 0, 99, 49), [&](BWindow& w) {
        BView* group = plain("group", 0, B_NAVIGABLE);
        group->ResizeTo(60, 40);
        group->AddChild(plain("a", 0, B_NAVIGABLE));
        group->AddChild(plain("not", 10, B_WILL_DRAW));
        group->AddChild(plain("b", 20, B_NAVIGABLE));
        group->AddChild(plain("c", 30, B_NAVIGABLE));
        w.AddChild(group);
        w.AddChild(plain("d", 70, B_NAVIGABLE));
    });
    auto focused = [&] {
        for (const desktop::ViewInfo& v : desktop::Views(window.Id()))
            if (v.focus)
                return v.name;
        return std::string("none");
    };
    EXPECT_EQ(focused(), "none"); // the kit gives a new window no focus of its own
    struct Press {
        uint32 modifiers;
        const char* then;
    };
    const Press presses[] = {{0, "a"},           {0, "b"},           {0, "c"},
                             {0, "d"},           {0, "a"},           {B_SHIFT_KEY, "d"},
                             {B_SHIFT_KEY, "c"}, {B_SHIFT_KEY, "b"}, {B_SHIFT_KEY, "a"},
                             {B_SHIFT_KEY, "d"}};
    for (const Press& p : presses) {
        ASSERT_TRUE(desktop::PressKey(window.Id(), B_TAB, p.modifiers));
        EXPECT_EQ(focused(), p.then) << (p.modifiers ? "Shift+Tab" : "Tab");
    }
}
