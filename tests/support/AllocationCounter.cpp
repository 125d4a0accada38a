// The allocation counter: the global operator new and delete are replaced, and so is
// malloc (forwarded to the C library's own). Under the address or thread sanitizer,
// which own malloc, the sanitizer's malloc hooks count instead. Linked as an object
// into each executable that counts, so that the replacements are always taken.

#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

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

} // namespace

AllocationWindow::AllocationWindow() {
    gAllocations = 0;
    gCounting = true;
}

AllocationWindow::~AllocationWindow() {
    gCounting = false;
}

long AllocationWindow::Count() const {
    return gAllocations.load();
}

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

bool AllocationCounterHooked() {
#ifdef EQ_SANITIZER_OWNS_MALLOC
    return gHooks > 0;
#else
    return true;
#endif
}
