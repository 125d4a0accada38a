// Process and every kernel allocate nothing. This executable counts every allocation
// while a window is open: the global operator new and delete are replaced, and so is
// malloc (forwarded to the C library's own). Under the address or thread sanitizer,
// which own malloc, the sanitizer's malloc hooks count instead.

#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EQ_SANITIZER_OWNS_MALLOC 1
#endif

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void Count() {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

// Counts the allocations made while it lives.
class AllocationWindow {
public:
    AllocationWindow() {
        gAllocations = 0;
        gCounting = true;
    }
    ~AllocationWindow() { gCounting = false; }
    long Count() const { return gAllocations.load(); }
};

} // namespace

#ifdef EQ_SANITIZER_OWNS_MALLOC
typedef void (*SanitizerMallocHook)(const volatile void* ptr, size_t size);
typedef void (*SanitizerFreeHook)(const volatile void* ptr);
extern "C" int __sanitizer_install_malloc_and_free_hooks(SanitizerMallocHook, SanitizerFreeHook);

namespace {
void MallocHook(const volatile void*, size_t) {
    Count();
}
void FreeHook(const volatile void*) {}
const int gHooks = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
} // namespace
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* ptr);

void* malloc(size_t size) noexcept {
    Count();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
    Count();
    return __libc_calloc(count, size);
}
void* realloc(void* ptr, size_t size) noexcept {
    Count();
    return __libc_realloc(ptr, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    Count();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    Count();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)))
        return 22; // EINVAL
    void* p = __libc_memalign(alignment, size);
    if (!p)
        return 12; // ENOMEM
    *out = p;
    return 0;
}
void free(void* ptr) noexcept {
    __libc_free(ptr);
}
}
#endif

// operator new and delete go through malloc and free, so that one count covers both,
// with or without a sanitizer.
void* operator new(size_t size) {
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

TEST(ProcessAllocation, TheCounterSeesAllocations) {
#ifdef EQ_SANITIZER_OWNS_MALLOC
    ASSERT_GT(gHooks, 0) << "the sanitizer did not take the malloc hooks";
#endif
    AllocationWindow window;
    void* volatile raw = std::malloc(24);
    std::free(raw);
    auto* boxed = new std::vector<int>(100);
    delete boxed;
    EXPECT_GE(window.Count(), 3);
}

TEST(ProcessAllocation, NoneDuringProcessOrAnyKernel) {
    PluginConstructorStruct record{0, nullptr};
    MyPlugin p(&record);
    ASSERT_TRUE(p.Init(44100, 2, false));
    std::mt19937 rng(3);
    std::vector<int16> samples(2 * 70000);
    for (auto& s : samples)
        s = static_cast<int16>(rng());
    char* bytes = reinterpret_cast<char*>(samples.data());

    {
        AllocationWindow window;
        for (int32 count : {0, 3, 4, 7, 1024, 4 * 65536 + 2, 4 * 70000}) {
            ThePrefs.SetGain(static_cast<unsigned char>(count % kBandCount), 30); // reload path too
            p.Process(bytes, count);
        }
        EXPECT_EQ(window.Count(), 0) << "Process with " << BestKernel().name;
    }
    for (int k = 0; k < kKernelCount; k++) {
        if (!kKernels[k].supported())
            continue;
        AllocationWindow window;
        for (int32 frames : {1, 2, 256, 70000})
            kKernels[k].run(p, bytes, frames);
        EXPECT_EQ(window.Count(), 0) << kKernels[k].name;
    }
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), 0);
    ThePrefs.PrefsChanged();
}
