// A plug-in object whose construction throws (an allocation fails while the gains are
// loaded, or while the registry's semaphore is made) leaves the panel registry as it
// was: the last live object's deletion still deletes the semaphore, and the next
// object gets a working one. This executable replaces the global operator new so
// that the nth allocation of the calling thread can be made to fail.

#include "MyPlugin.h"
#include "PPWindow.h"
#include "TempDir.h"

#include <OS.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

// Above zero: the allocation that brings it to zero fails, in this thread only.
thread_local long tFailIn = 0;

bool SemaphoreAlive(sem_id id) {
    int32 count = 0;
    return get_sem_count(id, &count) == B_OK;
}

} // namespace

void* operator new(size_t size) {
    if (tFailIn > 0 && --tFailIn == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
// Not inlined, so that the compiler does not see free paired with new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

TEST(Construction, AFailedConstructionLeavesTheRegistryAsItWas) {
    // Two folders, so that each construction reloads the gains; their names are too
    // long for a string's inline buffer, so taking one over allocates.
    TempDir dir;
    const std::string first = dir.File("settings-folder-of-the-first-object");
    const std::string second = dir.File("settings-folder-of-the-second-object");
    ASSERT_EQ(mkdir(first.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(second.c_str(), 0700), 0);
    PluginConstructorStruct firstRecord{0, first.c_str()};
    PluginConstructorStruct secondRecord{0, second.c_str()};
    // With another object alive the failure comes while the gains are loaded; with
    // none, the semaphore is made first and may fail as well.
    for (bool otherObjectAlive : {true, false}) {
        SCOPED_TRACE(otherObjectAlive ? "another object alive" : "no other object");
        int failures = 0;
        for (long n = 1;; n++) {
            SCOPED_TRACE(n);
            std::optional<MyPlugin> other(&firstRecord);
            if (!otherObjectAlive)
                other.reset();

            std::optional<MyPlugin> probe;
            tFailIn = n;
            try {
                probe.emplace(&secondRecord);
            } catch (const std::bad_alloc&) {
            }
            tFailIn = 0;
            if (probe)
                break; // n is past the constructor's last allocation

            failures++;
            other.reset();
            EXPECT_FALSE(SemaphoreAlive(PPWindow::WindowSemaphore.load()));
            {
                MyPlugin next(&firstRecord);
                EXPECT_TRUE(SemaphoreAlive(PPWindow::WindowSemaphore.load()));
            }
            EXPECT_FALSE(SemaphoreAlive(PPWindow::WindowSemaphore.load()));
        }
        EXPECT_GT(failures, 0);
    }
}
