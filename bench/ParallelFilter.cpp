// What the processor allows when every core filters at once: N threads, each with a
// plug-in object of its own, filter the same number of frames of noise held in memory,
// in 4096-frame buffers, as `eqhost process -j N` does with N files but with no file
// reading, decoding or writing. compare.sh runs it beside eqhost, so that the scaling of
// eqhost can be read against the scaling of the bare filter on the same machine at the
// same moment.
//
//   parallel_filter_bench THREADS FRAMES [--pin] [--kernel NAME]
// Prints the wall time in seconds from the common start until the last thread is done,
// then each thread's own time. --pin keeps thread i on processor i, which shows whether
// the processors themselves run the same work at different speeds when all are busy.
// --kernel runs one kernel (plain, sse2, avx2) instead of Process with the chosen one.

#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kBufferFrames = 4096;

// The gains compare.sh gives eqhost.
const signed char kGains[kBandCount] = {30, 20, 10, 0, -10, -20, -10, 0, 15, 25};

long Argument(const char* text, long low, long high) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "parallel_filter_bench: %s is not a number from %ld to %ld\n", text,
                     low, high);
        std::exit(2);
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    bool pin = false;
    KernelFunc kernel = nullptr;
    bool usage = argc < 3;
    for (int i = 3; i < argc && !usage; i++) {
        if (std::strcmp(argv[i], "--pin") == 0) {
            pin = true;
        } else if (std::strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
            const char* name = argv[++i];
            for (int k = 0; k < kKernelCount; k++)
                if (std::strcmp(kKernels[k].name, name) == 0 && kKernels[k].supported())
                    kernel = kKernels[k].run;
            if (!kernel) {
                std::fprintf(stderr, "parallel_filter_bench: no kernel %s on this processor\n",
                             name);
                return 2;
            }
        } else {
            usage = true;
        }
    }
    if (usage) {
        std::fprintf(stderr,
                     "usage: parallel_filter_bench THREADS FRAMES [--pin] [--kernel NAME]\n");
        return 2;
    }
    const int threads = static_cast<int>(Argument(argv[1], 1, 1024));
    const long frames = Argument(argv[2], 1, 1L << 40);
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), kGains[i]);

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<double> own(static_cast<size_t>(threads));
    auto filter = [&](int index) {
        if (pin) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(index % CPU_SETSIZE, &set);
            if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0)
                std::fprintf(stderr, "parallel_filter_bench: cannot pin thread %d\n", index);
        }
        PluginConstructorStruct record{0, nullptr};
        MyPlugin plugin(&record);
        plugin.Init(44100, 2, false);
        std::vector<char> noise(4 * kBufferFrames);
        std::vector<char> buffer(noise.size());
        std::mt19937 rng(static_cast<unsigned>(index + 1));
        std::uniform_int_distribution<int> dist(-8192, 8191);
        for (size_t i = 0; i + 1 < noise.size(); i += 2) {
            int v = dist(rng);
            noise[i] = static_cast<char>(v & 0xff);
            noise[i + 1] = static_cast<char>((v >> 8) & 0xff);
        }
        ready++;
        while (!go.load(std::memory_order_acquire))
            std::this_thread::yield();
        auto begin = std::chrono::steady_clock::now();
        for (long done = 0; done < frames; done += kBufferFrames) {
            long count = frames - done < kBufferFrames ? frames - done : kBufferFrames;
            std::memcpy(buffer.data(), noise.data(), 4 * static_cast<size_t>(count));
            if (kernel)
                kernel(plugin, buffer.data(), static_cast<int32>(count));
            else
                plugin.Process(buffer.data(), static_cast<int32>(4 * count));
        }
        own[static_cast<size_t>(index)] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    };

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back(filter, t);
    while (ready.load() < threads)
        std::this_thread::yield();
    auto start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& worker : workers)
        worker.join();
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", wall.count());
    for (double seconds : own)
        std::printf("%.3f ", seconds);
    std::printf("\n");
    return 0;
}
