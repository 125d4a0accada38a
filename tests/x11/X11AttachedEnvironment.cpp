// Runs a test program's tests with the X11 front end attached to the desktop all
// the while; at the end it must still hold its display and have shown windows.

#include "X11Attach.h"

#include <gtest/gtest.h>

namespace {

class AttachedX11 : public ::testing::Environment {
public:
    void SetUp() override { attach = std::make_unique<X11Attach>(); }
    void TearDown() override {
        EXPECT_GT(attach->WindowsMade(), 0) << "the front end showed no window";
        attach.reset();
    }

private:
    std::unique_ptr<X11Attach> attach;
};

const ::testing::Environment* const kAttached =
    ::testing::AddGlobalTestEnvironment(new AttachedX11);

} // namespace
