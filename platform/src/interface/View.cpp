// Views: a tree of rectangles owned by their parents. Joining a window runs the
// view's AttachedToWindow in the thread that adds it, then its children's.

#include <View.h>
#include <Window.h>

#include <algorithm>

BView::BView(BRect viewFrame, const char* name, uint32 mode, uint32 viewFlags)
    : BHandler(name), fFrame(viewFrame), fResizingMode(mode), fFlags(viewFlags),
      fViewColor(make_color(255, 255, 255)), fParent(nullptr), fWindow(nullptr) {}

BView::~BView() {
    if (fParent)
        fParent->RemoveChild(this);
    // Children go first; each child's destructor no longer finds itself in our list.
    while (!fChildren.empty()) {
        BView* child = fChildren.back();
        fChildren.pop_back();
        child->fParent = nullptr;
        if (fWindow && fWindow->fFocus == child)
            fWindow->fFocus = nullptr;
        delete child;
    }
}

void BView::AttachedToWindow() {}

void BView::DetachedFromWindow() {}

void BView::KeyDown(const char*, int32) {}

void BView::MakeFocus(bool focus) {
    if (!fWindow)
        return;
    if (focus)
        fWindow->SetFocus(this);
    else if (fWindow->fFocus == this)
        fWindow->SetFocus(nullptr);
}

void BView::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

void BView::AddChild(BView* child, BView* sibling) {
    if (!child || child->fParent || child == this)
        return;
    BWindow* locked = fWindow;
    if (locked)
        locked->Lock();
    auto at = std::find(fChildren.begin(), fChildren.end(), sibling);
    if (sibling && at != fChildren.end())
        ++at;
    fChildren.insert(sibling ? at : fChildren.end(), child);
    child->fParent = this;
    if (fWindow)
        child->AttachTo(fWindow);
    if (locked)
        locked->Unlock();
}

bool BView::RemoveChild(BView* child) {
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || it == fChildren.end())
        return false;
    BWindow* locked = fWindow;
    if (locked)
        locked->Lock();
    if (child->fWindow)
        child->DetachFromWindow();
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    child->fParent = nullptr;
    if (locked)
        locked->Unlock();
    return true;
}

BView* BView::ChildAt(int32 index) const {
    if (index < 0 || static_cast<size_t>(index) >= fChildren.size())
        return nullptr;
    return fChildren[static_cast<size_t>(index)];
}

BRect BView::Bounds() const {
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::SetViewColor(rgb_color color) {
    fViewColor = color;
}

bool BView::IsFocus() const {
    return fWindow && fWindow->fFocus == this;
}

void BView::AttachTo(BWindow* newWindow) {
    fWindow = newWindow;
    SetLooper(newWindow);
    AttachedToWindow();
    // Children added by AttachedToWindow are attached already.
    for (size_t i = 0; i < fChildren.size(); i++)
        if (fChildren[i]->fWindow != newWindow)
            fChildren[i]->AttachTo(newWindow);
}

void BView::DetachFromWindow() {
    for (BView* child : fChildren)
        child->DetachFromWindow();
    DetachedFromWindow();
    if (fWindow)
        fWindow->ForgetView(this);
    fWindow = nullptr;
    SetLooper(nullptr);
}
