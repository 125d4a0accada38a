/*
 * Plays cosines through the add-on and takes the gain at each frequency as the output's strength
 * there over the input's, then prints the gains as a table or CSV. MeasureResponse lists the
 * frequencies, lets worker threads fill a gain list in the same order, each worker with its own
 * plug-in object and meter, and cuts that list up by position into a Response. Once the workers
 * are joined, it searches around the highest gain for a higher one. The printers and AutoPreampDb
 * only read the finished Response.
 */
#include "Response.h"

#include "AddOnRate.h"
#include "BufferPath.h"
#include "Conversion.h"
#include "HostError.h"
#include "Signals.h"
#include "TempFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>

namespace {

constexpr double kRate = kAddOnRate;
constexpr double kNyquist = kRate / 2;

// How one frequency is measured: a sine of the first amplitude (halved while the output
// clips) is run through the add-on in chunks, and a window of it read after it settles.
struct ProbeSettings {
    // Longer than any band filter needs to settle: their transients have fallen below
    // one part in 10^5 by then.
    size_t settleFrames;
    size_t windowFrames; // about: whole periods of the sine
    size_t chunkFrames;
    double firstAmplitude;
};

constexpr ProbeSettings kProbe{
    .settleFrames = 8192,
    .windowFrames = 16384,
    .chunkFrames = 4096,
    .firstAmplitude = 8000.0,
};

// The frequencies the curve is measured at.
struct CurveSpan {
    int pointsPerOctave;
    double lowHz;
    double highHz;
};

constexpr CurveSpan kCurveSpan{.pointsPerOctave = 12, .lowHz = 10.0, .highHz = 21000.0};

// A window of whole periods, so that the probe's image frequency does not leak.
size_t WindowFor(double hz) {
    if (hz <= 0 || hz >= kNyquist)
        return kProbe.windowFrames;
    // At 10 Hz, 16384 frames hold 3.7 periods, rounded to 4, which take 17640 frames. The floor of
    // one period matters below about 1.3 Hz, where the count would round to 0 and leave an empty
    // window.
    double periods = std::max(1.0, std::round(kProbe.windowFrames * hz / kRate));
    return static_cast<size_t>(std::round(periods * kRate / hz));
}

} // namespace

ResponseMeter::ResponseMeter(DSPPlugin& p) : plugin(p) {}

// Tries 8000, 4000, 2000, 1000, 500 and 250 in turn; if even the last clips, its gain is still
// what is returned.
double ResponseMeter::At(double hz) {
    double gain = 0;
    // A probe that drives the output to full scale is repeated softer.
    for (double amplitude = kProbe.firstAmplitude; amplitude >= 250; amplitude /= 2)
        if (Probe(hz, amplitude, gain))
            return gain;
    return gain;
}

// Sets gain in either case and returns false when the output clipped, so that At can retry.
bool ResponseMeter::Probe(double hz, double amplitude, double& gain) {
    ThrowIfInterrupted();
    if (!plugin.Init(kAddOnRate, 2, false))
        throw HostError("the add-on refuses 44100 Hz stereo");
    size_t window = WindowFor(hz);
    size_t frames = kProbe.settleFrames + window;
    double omega = 2 * std::numbers::pi * hz / kRate;
    input.resize(frames * 2);
    for (size_t n = 0; n < frames; n++) {
        // A cosine, because a sine would be zero at every sample at both 0 Hz and 22050 Hz,
        // leaving nothing to measure.
        auto s =
            static_cast<int16_t>(std::lround(amplitude * std::cos(omega * static_cast<double>(n))));
        input[2 * n] = input[2 * n + 1] = s;
    }
    // The add-on works in place on this copy, so the input stays intact as the reference for the
    // ratio.
    output = input;
    for (size_t at = 0; at < frames; at += kProbe.chunkFrames) {
        size_t count = std::min(kProbe.chunkFrames, frames - at);
        ProcessFrames(plugin, &output[2 * at], count);
    }
    // Counts the settling frames too, so a clipped onset alone also makes At retry softer.
    bool clipped = CountClipped(output.data(), output.size()) > 0;

    // One DFT bin at the probe frequency, Hann-windowed, of the left channel.
    std::complex<double> in, out;
    for (size_t k = 0; k < window; k++) {
        size_t n = kProbe.settleFrames + k;
        double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(k) + 0.5) /
                                        static_cast<double>(window));
        std::complex<double> phasor = std::polar(w, -omega * static_cast<double>(n));
        in += phasor * static_cast<double>(input[2 * n]);
        out += phasor * static_cast<double>(output[2 * n]);
    }
    // The amplitude and the window's sum are in both figures and cancel, so neither needs scaling.
    gain = std::abs(in) > 0 ? std::abs(out) / std::abs(in) : 0;
    return !clipped;
}

Response MeasureResponse(AddOn& addOn, unsigned threads) {
    // Slots 0 and 1 are the two ends, then come the bands, then the curve from curveStart; the
    // code below reads gains by these positions.
    std::vector<double> freqs = {0.0, kNyquist};
    freqs.insert(freqs.end(), kBandCentresHz.begin(), kBandCentresHz.end());
    size_t curveStart = freqs.size();
    // Twelve steps double the frequency, so the points run 10, 10.59, 11.22 and so on up to about
    // 20480 Hz; the next, near 21698, is past the end.
    for (double hz = kCurveSpan.lowHz; hz <= kCurveSpan.highHz;
         hz *= std::exp2(1.0 / kCurveSpan.pointsPerOctave))
        freqs.push_back(hz);

    std::vector<double> gains(freqs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        AddOn::Plugin plugin = addOn.NewPlugin();
        ResponseMeter meter(*plugin);
        // Each index is handed out once, so no two workers write the same element and gains needs
        // no lock.
        for (size_t i = next++; i < freqs.size(); i = next++)
            gains[i] = meter.At(freqs[i]);
    };
    threads = std::clamp(threads, 1u, 8u);
    std::vector<std::thread> workers;
    std::exception_ptr failure;
    std::mutex failureLock;
    // An exception leaving a thread would end the process, so it is kept here and rethrown after
    // the joins.
    auto guarded = [&] {
        try {
            work();
        } catch (...) {
            std::lock_guard guard(failureLock);
            failure = std::current_exception();
            // Leaves no index to take, so the other workers stop after the frequency they are on.
            next = freqs.size();
        }
    };
    for (unsigned t = 0; t < threads; t++) {
        try {
            workers.emplace_back(guarded);
        } catch (const std::system_error&) {
            break; // out of threads: those made measure every frequency
        }
    }
    if (workers.empty())
        guarded();
    for (std::thread& worker : workers)
        worker.join();
    if (failure)
        std::rethrow_exception(failure);

    Response r;
    r.atZeroHz = gains[0];
    r.atNyquist = gains[1];
    std::copy(gains.begin() + 2, gains.begin() + 2 + kBandCount, r.atBands.begin());
    for (size_t i = curveStart; i < freqs.size(); i++)
        r.curve.push_back({freqs[i], gains[i]});
    // The two ends, in slots 0 and 1, do not compete for the peak.
    for (size_t i = 2; i < freqs.size(); i++)
        if (gains[i] > r.peak.gain)
            r.peak = {freqs[i], gains[i]};

    // Narrow the peak down between the neighbouring curve points (golden section on
    // log frequency), since the response may rise higher between two of them.
    AddOn::Plugin plugin = addOn.NewPlugin();
    ResponseMeter meter(*plugin);
    double step = std::exp2(1.0 / kCurveSpan.pointsPerOctave);
    double lo = std::log(std::max(kCurveSpan.lowHz, r.peak.hz / step));
    double hi = std::log(std::min(kCurveSpan.highHz, r.peak.hz * step));
    const double phi = (std::sqrt(5.0) - 1) / 2;
    double a = hi - phi * (hi - lo), b = lo + phi * (hi - lo);
    double ga = meter.At(std::exp(a)), gb = meter.At(std::exp(b));
    for (int i = 0; i < 14; i++) {
        // The inner points divide the range so that one of them, with its gain, serves again in
        // the smaller range: each round costs one new measurement. Fourteen rounds leave about
        // 0.1% of the first width.
        if (ga > gb) {
            hi = b, b = a, gb = ga;
            a = hi - phi * (hi - lo), ga = meter.At(std::exp(a));
        } else {
            lo = a, a = b, ga = gb;
            b = lo + phi * (hi - lo), gb = meter.At(std::exp(b));
        }
    }
    if (std::max(ga, gb) > r.peak.gain)
        r.peak = ga > gb ? ResponsePoint{std::exp(a), ga} : ResponsePoint{std::exp(b), gb};
    return r;
}

double ToDb(double gain) {
    return gain > 0 ? 20 * std::log10(gain) : -INFINITY;
}

// A peak gain of 2 is +6.02 dB and gives -7.02; a peak of 0.5 would give +5.02, which is cut to 0.
double AutoPreampDb(const Response& response) {
    return std::min(0.0, -ToDb(response.peak.gain) - kAutoHeadroomDb);
}

namespace {

std::string DbText(double gain) {
    char text[32];
    if (gain <= 0)
        return "-inf";
    std::snprintf(text, sizeof text, "%+.2f", ToDb(gain));
    return text;
}

} // namespace

void PrintResponseTable(FILE* out, const Response& r, const Gains& gains) {
    std::fprintf(out, "%6s %9s %5s %10s %8s\n", "band", "Hz", "gain", "response", "dB");
    std::fprintf(out, "%6s %9s %5s %10.6f %8s  (a zero of every band filter)\n", "-", "0", "-",
                 r.atZeroHz, DbText(r.atZeroHz).c_str());
    for (size_t i = 0; i < kBandCount; i++)
        std::fprintf(out, "%6s %9g %5d %10.6f %8s\n", kBandLabels[i], kBandCentresHz[i], gains[i],
                     r.atBands[i], DbText(r.atBands[i]).c_str());
    std::fprintf(out, "%6s %9s %5s %10.6f %8s  (a zero of every band filter)\n", "-", "22050", "-",
                 r.atNyquist, DbText(r.atNyquist).c_str());
    std::fprintf(out, "peak %.4f (%s dB) at %.0f Hz\n", r.peak.gain, DbText(r.peak.gain).c_str(),
                 r.peak.hz);
}

void PrintResponseCsv(FILE* out, const Response& r, const Gains& gains) {
    struct Row {
        double hz;
        std::string band;
        std::string gain;
        double response;
    };
    std::vector<Row> rows = {{0, "", "", r.atZeroHz}, {kNyquist, "", "", r.atNyquist}};
    for (size_t i = 0; i < kBandCount; i++)
        rows.push_back({kBandCentresHz[i], kBandLabels[i], std::to_string(gains[i]), r.atBands[i]});
    for (const ResponsePoint& p : r.curve)
        rows.push_back({p.hz, "", "", p.gain});
    // Mixes the band rows into the curve by frequency; at equal frequencies a band stays ahead of
    // a curve point, having been added first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.hz < b.hz; });
    std::fprintf(out, "hz,band,gain,response,db\n");
    for (const Row& row : rows)
        std::fprintf(out, "%.3f,%s,%s,%.6f,%s\n", row.hz, row.band.c_str(), row.gain.c_str(),
                     row.response,
                     row.response > 0 ? std::to_string(ToDb(row.response)).c_str() : "-inf");
}

void WriteResponseCsv(const Response& response, const Gains& gains, const std::string& path) {
    char* text = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&text, &size);
    if (!memory)
        throw HostError(path + ": cannot make the CSV: out of memory");
    PrintResponseCsv(memory, response, gains);
    // Closing makes text and size final; the buffer then has to be freed here.
    std::fclose(memory);
    std::string csv(text, size);
    std::free(text);
    WriteFileAtomically(path, csv.data(), csv.size());
}
