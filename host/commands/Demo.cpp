// eqhost demo: equalizes a generated test signal with a preset, in a folder of its
// own and with a temporary settings folder, so that the user's settings stay as they
// are. Writes input.wav, output.wav and response.png and prints what it did.

#include "AddOn.h"
#include "AddOnRate.h"
#include "AudioWriter.h"
#include "Commands.h"
#include "GainsFile.h"
#include "HostError.h"
#include "Plot.h"
#include "Printable.h"
#include "Processing.h"
#include "Response.h"
#include "ScratchSettings.h"
#include "TempFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

namespace fs = std::filesystem;

namespace {

const char* kDemoPreset = "loudness";
constexpr int kRate = kAddOnRate;

// Two seconds of a logarithmic sweep from 20 Hz to 20 kHz at half scale, then one
// second of noise at a quarter scale: the equalizer's curve is heard in both.
std::vector<int16_t> TestSignal() {
    const double sweepSeconds = 2.0, lowHz = 20, highHz = 20000;
    const size_t sweepFrames = static_cast<size_t>(sweepSeconds * kRate);
    const size_t noiseFrames = kRate;
    std::vector<int16_t> samples;
    samples.reserve((sweepFrames + noiseFrames) * 2);
    // k is ln(1000), about 6.91. The frequency at time t is lowHz * exp(t / sweepSeconds * k): 20
    // Hz at 0 s, about 632 Hz at 1 s and 20 kHz at 2 s. The phase below is the integral of that,
    // so the sweep runs on without jumps.
    double k = std::log(highHz / lowHz);
    for (size_t n = 0; n < sweepFrames; n++) {
        double t = static_cast<double>(n) / kRate;
        double phase =
            2 * std::numbers::pi * lowHz * sweepSeconds / k * (std::exp(t / sweepSeconds * k) - 1);
        // Rises over the first 10 ms and falls over the last 10, so that neither end clicks: 5 ms
        // in, the factor is 0.5.
        double fade = std::min(1.0, std::min(t, sweepSeconds - t) / 0.01);
        auto s = static_cast<int16_t>(std::lround(16384 * fade * std::sin(phase)));
        // Samples are interleaved stereo; the sweep is the same in both channels, while the noise
        // below draws a new value for each.
        samples.push_back(s);
        samples.push_back(s);
    }
    // The fixed seed and the wrapping unsigned arithmetic give the same noise on every run.
    uint32_t seed = 12345;
    for (size_t n = 0; n < noiseFrames * 2; n++) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 16 bits, 0 to 65535, are shifted to -32768 to 32767 and divided down to -8192
        // to 8191. The low bits of such a generator repeat after short periods and are dropped.
        samples.push_back(static_cast<int16_t>(static_cast<int32_t>(seed >> 16) - 32768) / 4);
    }
    return samples;
}

void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    TempFile file(path);
    OutputRequest request;
    request.output = path;
    request.format = FormatByName("wav");
    // Two interleaved values make one frame.
    auto frames = static_cast<int64_t>(samples.size() / 2);
    OutputPlan plan = PlanOutput(
        request, SndfileInput(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, 2, frames, true));
    AudioWriter writer(file.Fd(), path, plan);
    writer.Write(samples.data(), samples.size() / 2);
    // The writer works on file's descriptor, so it is closed before the commit.
    writer.Close();
    file.Commit();
}

} // namespace

// The response is measured before the signal is processed, because the preamp is derived from it.
int RunDemo(const CommonArgs& common, const std::string& folderName) {
    std::error_code error;
    fs::create_directories(folderName, error);
    // This test decides, not the error code: a folder that already exists is accepted, and error
    // only adds the reason.
    if (!fs::is_directory(folderName))
        throw HostError(folderName + ": cannot create the demo folder" +
                        (error ? ": " + error.message() : std::string()));
    fs::path folder(folderName);
    std::string input = (folder / "input.wav").string();
    std::string output = (folder / "output.wav").string();
    std::string plot = (folder / "response.png").string();

    const Preset& preset = *FindPreset(kDemoPreset);
    ScratchSettings settings;
    // Written before the add-on is opened on this folder, so that the preset's gains are there for
    // it.
    WriteGains(settings.Path(), preset.gains);
    std::printf("eqhost demo: preset \"%s\" (%s), in a temporary settings folder\n%s\n",
                preset.name, preset.description, FormatGains(preset.gains).c_str());
    WriteWav(input, TestSignal());

    // Declared outside the block because both are needed after the add-on object is gone.
    int status;
    Response response;
    {
        AddOn addOn(FindAddOn(common.addOn), settings.Path());
        response = MeasureResponse(addOn, CoreCount());
        double preampDb = AutoPreampDb(response);
        std::printf("preamp auto: %.2f dB, so the boosted bands do not clip\n", preampDb);
        // Flushed so that these lines come out ahead of what ProcessFiles prints on stderr.
        std::fflush(stdout);
        ProcessOptions options;
        // Decibels to a linear factor: -6.02 dB gives about 0.5.
        options.preampGain = std::pow(10.0, preampDb / 20);
        options.clobber.existing = ExistingOutput::Replace; // the demo's own files
        status = ProcessFiles(addOn, {Job{input, output, nullptr, false, "", 0}}, options);
    }
    // ProcessFiles has already said what went wrong. No plot is written then, but input.wav stays
    // in the folder.
    if (status != kExitOk)
        return status;
    WriteResponsePlot(response, preset.gains, plot, PlotKind::Png);

    std::printf("\nmeasured response:\n");
    PrintResponseTable(stdout, response, preset.gains);
    // The paths contain the folder name given by the user, so they pass through Printable before
    // they reach the terminal.
    std::printf("\nwrote %s (test signal), %s (equalized) and %s (response plot)\n",
                Printable(input).c_str(), Printable(output).c_str(), Printable(plot).c_str());
    return kExitOk;
}
