// Throughput of the filter bank in frames per second: MyPlugin::Process (with the kernel
// chosen at load) and every kernel this processor can run, on noise and on silence, for
// buffers of 1, 64, 256, 4096 and 65536 frames (with --sizes=powers, of every power of two
// from 1 to 4096 frames, on noise only). After the runs it prints the median of
// each and the ratios that matter: each kernel against the plain one and against the
// kernel before it in the table, and silence against noise (the 1e-20 offset in the recursion keeps
// silence from turning into denormals).
//
//   filter_bank_bench [--sizes=powers] [Google Benchmark flags]
// Defaults: 9 repetitions of at least 0.2 s each, in random interleaved order, only the
// aggregates shown. CPU time is what is measured.

#include "Kernels.h"
#include "MyPlugin.h"
#include "Preferences.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const std::vector<int> kSizes = {1, 64, 256, 4096, 65536};
const std::vector<int> kPowers = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
const char* const kSizesFlag = "--sizes=powers";
// The sizes and signals of this run.
std::vector<int> gSizes = kSizes;
std::vector<const char*> gSignals = {"noise", "silence"};
const char* const kProcess = "Process";

// A plausible setting: some bands raised, some lowered.
const signed char kGains[kBandCount] = {30, 20, 10, 0, -10, -20, -10, 0, 15, 25};

// Noise at -12 dB full scale, loud enough to be typical and quiet enough never to
// saturate, so that no kernel gains from a predictable clipping branch.
std::vector<char> Input(const std::string& signal, int frames) {
    std::vector<char> bytes(4 * static_cast<size_t>(frames), 0);
    if (signal == "noise") {
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> dist(-8192, 8191);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            int v = dist(rng);
            bytes[i] = static_cast<char>(v & 0xff);
            bytes[i + 1] = static_cast<char>((v >> 8) & 0xff);
        }
    }
    return bytes;
}

// Each iteration restores the input first (one memcpy, a few percent of the
// iteration, the same for every kernel), so every run filters the same signal.
void RunFilterBank(benchmark::State& state, KernelFunc kernel, const std::string& signal,
                   int frames) {
    PluginConstructorStruct record{0, nullptr};
    MyPlugin plugin(&record);
    for (int i = 0; i < kBandCount; i++)
        ThePrefs.SetGain(static_cast<unsigned char>(i), kGains[i]);
    plugin.Init(44100, 2, false);
    const std::vector<char> input = Input(signal, frames);
    std::vector<char> buffer = input;
    for (auto _ : state) {
        std::memcpy(buffer.data(), input.data(), buffer.size());
        if (kernel)
            kernel(plugin, buffer.data(), frames);
        else
            plugin.Process(buffer.data(), 4 * frames);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

std::string Name(const std::string& kernel, const std::string& signal, int frames) {
    return kernel + "/" + signal + "/" + std::to_string(frames);
}

// The console output as usual, and the median frames/s of every benchmark kept for
// the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            auto counter = run.counters.find("frames/s");
            if (counter != run.counters.end()) {
                medians[run.run_name.function_name] = counter->second.value;
                repetitions = run.repetitions;
            }
        }
    }

    double Median(const std::string& name) const {
        auto it = medians.find(name);
        return it == medians.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> medians;
    long long repetitions = 0;
};

bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; i++)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return true;
    return false;
}

void PrintSummary(const SummaryReporter& r, const std::vector<std::string>& rows) {
    if (r.medians.empty())
        return; // a filter that left nothing out, or too few repetitions for a median
    std::printf("\nMedian frames/s of %lld repetitions (CPU time); Process uses %s\n",
                r.repetitions, BestKernel().name);
    std::printf("%-8s %-8s", "kernel", "signal");
    for (int n : gSizes)
        std::printf(" %12d", n);
    std::printf("\n");
    for (const std::string& k : rows)
        for (const char* s : gSignals) {
            std::printf("%-8s %-8s", k.c_str(), s);
            for (int n : gSizes)
                std::printf(" %11.3gM", r.Median(Name(k, s, n)) / 1e6);
            std::printf("\n");
        }

    std::printf("\nSpeed-up over plain (same signal, same size)\n");
    for (const std::string& k : rows) {
        if (k == "plain")
            continue;
        for (const char* s : gSignals) {
            std::printf("%-8s %-8s", k.c_str(), s);
            for (int n : gSizes) {
                double plain = r.Median(Name("plain", s, n));
                std::printf(" %11.2fx", plain > 0 ? r.Median(Name(k, s, n)) / plain : 0.0);
            }
            std::printf("\n");
        }
    }

    std::printf("\nSpeed-up over the kernel before it in the table (same signal, same size)\n");
    for (std::size_t k = 2; k + 1 < rows.size(); k++) {
        for (const char* s : gSignals) {
            std::printf("%-8s %-8s", (rows[k] + "/" + rows[k - 1]).c_str(), s);
            for (int n : gSizes) {
                double before = r.Median(Name(rows[k - 1], s, n));
                std::printf(" %11.2fx", before > 0 ? r.Median(Name(rows[k], s, n)) / before : 0.0);
            }
            std::printf("\n");
        }
    }

    if (gSignals.size() < 2)
        return;
    std::printf("\nSilence / noise (1.00 = as fast)\n");
    for (const std::string& k : rows) {
        std::printf("%-8s %-8s", k.c_str(), "");
        for (int n : gSizes) {
            double noise = r.Median(Name(k, "noise", n));
            std::printf(" %12.2f", noise > 0 ? r.Median(Name(k, "silence", n)) / noise : 0.0);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], kSizesFlag) != 0) {
            args.push_back(argv[i]);
            continue;
        }
        gSizes = kPowers;
        gSignals = {"noise"};
    }
    std::vector<std::string> rows;
    for (int k = 0; k < kKernelCount; k++) {
        if (!kKernels[k].supported())
            continue;
        rows.push_back(kKernels[k].name);
        for (const char* s : gSignals)
            for (int n : gSizes)
                benchmark::RegisterBenchmark(Name(kKernels[k].name, s, n).c_str(), RunFilterBank,
                                             kKernels[k].run, std::string(s), n);
    }
    rows.push_back(kProcess);
    for (const char* s : gSignals)
        for (int n : gSizes)
            benchmark::RegisterBenchmark(Name(kProcess, s, n).c_str(), RunFilterBank, nullptr,
                                         std::string(s), n);

    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_min_time=0.2",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_display_aggregates_only=true"};
    for (std::string& flag : defaults)
        if (!HasFlag(argc, argv, flag.substr(0, flag.find('=')).c_str()))
            args.push_back(flag.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, rows);
    benchmark::Shutdown();
    return 0;
}
