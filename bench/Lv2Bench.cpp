// Stereo frames per second of LV2 plug-ins, side by side in one run: each plug-in is
// loaded through lilv by its URI, its controls set by symbol, and run on white noise at
// a few block sizes. The first plug-in named is the one the others are measured against.
//
//   lv2_bench [--rate HZ] [--reps N] [--trial-seconds S] [--blocks 64,256,4096]
//             --plugin URI [--label TEXT] [--set SYMBOL=VALUE]... [--plugin URI ...]
//
// Every plug-in gets an instance of its own per block size, made and warmed up before
// any measurement. A repetition then runs one trial of every (plug-in, block size) in a
// shuffled order, so that a busy moment of a shared machine falls on all of them alike;
// each trial runs about S seconds of CPU time (0.1 by default) and the figures are the
// medians of N repetitions (9 by default). The last column of the ratio row is the
// median, over the repetitions, of the first plug-in's frames/s over the fastest other's
// in that repetition. The output ends with a markdown table.
//
// LV2_PATH is honoured; when it is unset, lilv's default path is searched and the
// equalizer's bundle in the build folder (lv2/ beside this program) is loaded too.

#include "LilvHost.h"
#include "Lv2Features.h"
#include "Lv2Runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Subject {
    std::string uri;
    std::string label;
    std::map<std::string, float> controls;
    const LilvPlugin* plugin = nullptr;
};

struct Options {
    double rate = 48000;
    int reps = 9;
    double trialSeconds = 0.1;
    std::vector<int> blocks = {64, 256, 4096};
    std::vector<Subject> subjects;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(problem.empty() ? stdout : stderr,
                 "%s%s%s"
                 "usage: lv2_bench [--rate HZ] [--reps N] [--trial-seconds S] "
                 "[--blocks 64,256,4096]\n"
                 "                 --plugin URI [--label TEXT] [--set SYMBOL=VALUE]... "
                 "[--plugin URI ...]\n",
                 problem.empty() ? "" : "lv2_bench: ", problem.c_str(),
                 problem.empty() ? "" : "\n");
    std::exit(problem.empty() ? 0 : 2);
}

double Number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        Usage("not a number for " + what + ": '" + text + "'");
    return value;
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h")
            Usage("");
        if (i + 1 >= argc)
            Usage(flag + " needs a value");
        const std::string value = argv[++i];
        if (flag == "--rate") {
            options.rate = Number(value, flag);
        } else if (flag == "--reps") {
            options.reps = static_cast<int>(Number(value, flag));
        } else if (flag == "--trial-seconds") {
            options.trialSeconds = Number(value, flag);
        } else if (flag == "--blocks") {
            options.blocks.clear();
            std::stringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                options.blocks.push_back(static_cast<int>(Number(item, flag)));
        } else if (flag == "--plugin") {
            options.subjects.push_back({value, "", {}, nullptr});
        } else if (flag == "--label" || flag == "--set") {
            if (options.subjects.empty())
                Usage(flag + " before the first --plugin");
            Subject& subject = options.subjects.back();
            if (flag == "--label") {
                subject.label = value;
                continue;
            }
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                Usage("--set takes SYMBOL=VALUE, not '" + value + "'");
            subject.controls[value.substr(0, equals)] =
                static_cast<float>(Number(value.substr(equals + 1), value.substr(0, equals)));
        } else {
            Usage("unknown option " + flag);
        }
    }
    if (options.subjects.empty())
        Usage("no --plugin given");
    if (options.reps < 1 || options.trialSeconds <= 0 || options.rate <= 0)
        Usage("--reps, --trial-seconds and --rate must be positive");
    for (int block : options.blocks)
        if (block < 1 || block > 1 << 16)
            Usage("block sizes go from 1 to 65536");
    return options;
}

// Every symbol set must name a control input of the plug-in, within its range: a typing
// error would otherwise measure another setting than the one the table names.
void CheckControls(const LilvHost& host, const Subject& subject) {
    const uint32_t ports = lilv_plugin_get_num_ports(subject.plugin);
    std::vector<float> mins(ports), maxs(ports);
    lilv_plugin_get_port_ranges_float(subject.plugin, mins.data(), maxs.data(), nullptr);
    for (const auto& [symbol, value] : subject.controls) {
        LilvNode* name = lilv_new_string(host.World(), symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(subject.plugin, name);
        lilv_node_free(name);
        if (port == nullptr || !lilv_port_is_a(subject.plugin, port, host.controlPort) ||
            !lilv_port_is_a(subject.plugin, port, host.inputPort)) {
            std::fprintf(stderr, "lv2_bench: %s has no control input '%s'\n", subject.uri.c_str(),
                         symbol.c_str());
            std::exit(2);
        }
        const uint32_t index = lilv_port_get_index(subject.plugin, port);
        if (value < mins[index] || value > maxs[index])
            std::fprintf(stderr, "lv2_bench: warning: %s=%g is outside %g..%g for %s\n",
                         symbol.c_str(), static_cast<double>(value),
                         static_cast<double>(mins[index]), static_cast<double>(maxs[index]),
                         subject.uri.c_str());
    }
}

// The bundles on LV2_PATH (lilv's default path when it is unset) and, when LV2_PATH is
// unset, the equalizer's bundle in the build folder beside this program.
void LoadBundles(LilvHost& host) {
    host.LoadInstalled();
    if (std::getenv("LV2_PATH") != nullptr)
        return;
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    std::filesystem::path bundle = self.parent_path() / "lv2" / "graphical-equalizer.lv2";
    if (std::filesystem::exists(bundle / "manifest.ttl"))
        host.LoadBundle(bundle.string());
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Cell {
    size_t subject;
    size_t block;
    std::unique_ptr<Lv2Runner> runner;
    long framesPerTrial = 0;
    std::vector<double> fps;
};

} // namespace

int main(int argc, char** argv) {
    Options options = Parse(argc, argv);
    const int maxBlock = *std::max_element(options.blocks.begin(), options.blocks.end());
    LilvHost host;
    LoadBundles(host);
    Lv2Features features(options.rate, maxBlock);
    for (Subject& subject : options.subjects) {
        subject.plugin = host.Find(subject.uri);
        if (subject.plugin == nullptr) {
            std::fprintf(stderr, "lv2_bench: no plug-in %s on the LV2 path\n", subject.uri.c_str());
            return 1;
        }
        if (subject.label.empty()) {
            LilvNode* name = lilv_plugin_get_name(subject.plugin);
            subject.label = name ? lilv_node_as_string(name) : subject.uri;
            lilv_node_free(name);
        }
        CheckControls(host, subject);
    }

    // White noise peaking at -6 dB full scale, the same for every plug-in; 2^18 frames, so that
    // a plug-in never sees a repeating block in the course of a trial's warm caches.
    const long period = 1 << 18;
    std::vector<std::vector<float>> noise(
        2, std::vector<float>(static_cast<size_t>(period + maxBlock)));
    std::mt19937 random(1);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (std::vector<float>& channel : noise)
        for (float& sample : channel)
            sample = uniform(random);

    std::vector<Cell> cells;
    try {
        for (size_t s = 0; s < options.subjects.size(); s++)
            for (size_t b = 0; b < options.blocks.size(); b++) {
                Cell cell{s, b, nullptr, 0, {}};
                cell.runner = std::make_unique<Lv2Runner>(
                    host, features, options.subjects[s].plugin, options.blocks[b],
                    options.subjects[s].controls, noise, period);
                cells.push_back(std::move(cell));
            }
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "lv2_bench: %s\n", error.what());
        return 1;
    }

    // Warm-up, which also sizes each trial to about trialSeconds of CPU time.
    for (Cell& cell : cells) {
        Lv2Runner::Trial warm{0, 0};
        long frames = 4096;
        while (warm.seconds < options.trialSeconds / 4) {
            warm = cell.runner->Run(frames);
            frames *= 2;
        }
        const double fps = static_cast<double>(warm.frames) / warm.seconds;
        cell.framesPerTrial = std::max(1L, static_cast<long>(fps * options.trialSeconds));
    }

    const std::string loadBefore = LoadAverage();
    std::vector<size_t> order(cells.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::mt19937 shuffle(2);
    for (int rep = 0; rep < options.reps; rep++) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t i : order) {
            Lv2Runner::Trial trial = cells[i].runner->Run(cells[i].framesPerTrial);
            cells[i].fps.push_back(static_cast<double>(trial.frames) / trial.seconds);
        }
    }

    const size_t blocks = options.blocks.size();
    auto cellOf = [&](size_t s, size_t b) -> Cell& { return cells[s * blocks + b]; };
    bool finite = true;
    std::printf(
        "\n%.0f Hz, white noise peaking at -6 dBFS, stereo; median of %d repetitions of about "
        "%.2f s of CPU time per cell.\nLoad average before: %s; after: %s.\n\n",
        options.rate, options.reps, options.trialSeconds, loadBefore.c_str(),
        LoadAverage().c_str());
    std::printf("| plug-in, million stereo frames/s at block |");
    for (int block : options.blocks)
        std::printf(" %d |", block);
    std::printf(" out/in RMS |\n|---|");
    for (size_t b = 0; b < blocks; b++)
        std::printf("---:|");
    std::printf("---:|\n");
    for (size_t s = 0; s < options.subjects.size(); s++) {
        std::printf("| %s |", options.subjects[s].label.c_str());
        for (size_t b = 0; b < blocks; b++)
            std::printf(" %.2f |", Median(cellOf(s, b).fps) / 1e6);
        Lv2Runner& last = *cellOf(s, blocks - 1).runner;
        std::printf(" %.3f |\n", last.OutInRms());
        for (size_t b = 0; b < blocks; b++)
            finite = finite && cellOf(s, b).runner->OutputFinite();
    }
    if (options.subjects.size() > 1) {
        std::printf("| **%s / the fastest other** |", options.subjects[0].label.c_str());
        for (size_t b = 0; b < blocks; b++) {
            std::vector<double> ratios;
            for (int rep = 0; rep < options.reps; rep++) {
                double fastest = 0;
                for (size_t s = 1; s < options.subjects.size(); s++)
                    fastest = std::max(fastest, cellOf(s, b).fps[static_cast<size_t>(rep)]);
                ratios.push_back(cellOf(0, b).fps[static_cast<size_t>(rep)] / fastest);
            }
            std::printf(" **%.2f×** |", Median(ratios));
        }
        std::printf(" |\n");
    }
    if (!finite) {
        std::fprintf(stderr, "lv2_bench: a plug-in wrote samples that are not finite\n");
        return 1;
    }
    return 0;
}
