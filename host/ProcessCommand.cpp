// eqhost process and eqhost response.

#include "AddOn.h"
#include "Commands.h"
#include "Errors.h"
#include "GainsFile.h"
#include "Plot.h"
#include "Processing.h"
#include "Response.h"
#include "ScratchSettings.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr double kMinPreampDb = -100, kMaxPreampDb = 40;

// "auto", or a number of dB; returns false for auto.
bool ParsePreamp(const std::string& text, double& db) {
    if (text == "auto")
        return false;
    size_t used = 0;
    try {
        db = std::stod(text, &used);
    } catch (const std::exception&) {
        // Whatever std::stod throws, for no number or for one out of range, ends in the same usage
        // error below: 0 characters used cannot match the length of a non-empty text.
        used = 0;
    }
    // The whole text has to be the number, so "3dB" fails with 1 of 3 characters used. std::stod
    // also accepts "nan", which would pass both range comparisons, hence isfinite.
    if (used != text.size() || !std::isfinite(db) || db < kMinPreampDb || db > kMaxPreampDb)
        throw UsageError("--preamp " + text + ": give a number of dB from -100 to 40, or auto");
    return true;
}

// Turns the inputs into jobs, or throws before any audio is read. A null format is passed on in
// each job and settled later, in OutputFormat.
std::vector<Job> MakeJobs(const ProcessArgs& args, const AudioFormat* format) {
    if (!args.output.empty() && args.inputs.size() > 1)
        throw UsageError("-o names one output; for several inputs use --output-dir DIR");
    if (args.output.empty() && args.outputDir.empty())
        throw UsageError("say where the output goes: -o OUT or --output-dir DIR");

    std::vector<Job> jobs;
    // -o wins when both are given, and the output folder is then not created. inputs[0] relies on
    // the caller passing at least one input.
    if (!args.output.empty()) {
        jobs.push_back({args.inputs[0], args.output, format, true});
        return jobs;
    }
    std::error_code error;
    fs::create_directories(args.outputDir, error);
    // The folder's presence decides, not the error code, so a folder that already exists is fine.
    if (!fs::is_directory(args.outputDir))
        throw HostError(args.outputDir + ": cannot create the output folder" +
                        (error ? ": " + error.message() : std::string()));
    // Inputs from different folders can share a file name: a/x.wav and b/x.wav would both write
    // x.wav in the output folder. With a format given, x.wav and x.mp3 collide as well, since both
    // get its extension. Canonical paths make two spellings of one target compare equal.
    std::set<std::string> targets;
    for (const std::string& input : args.inputs) {
        fs::path name = fs::path(input).filename();
        if (format)
            name.replace_extension(format->extension);
        std::string output = (fs::path(args.outputDir) / name).string();
        if (!targets.insert(fs::weakly_canonical(output, error).string()).second)
            throw UsageError(input + ": another input also writes " + output);
        jobs.push_back({input, output, format, false});
    }
    return jobs;
}

} // namespace

unsigned CoreCount() {
    // hardware_concurrency may return 0 when the number is unknown; callers need at least one
    // thread.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Options are checked and jobs built before the add-on is loaded and measured, so a wrong command
// line fails early.
int RunProcess(const CommonArgs& common, const ProcessArgs& args) {
    const AudioFormat* format = args.format.empty() ? nullptr : FormatByName(args.format);
    double preampDb = 0;
    bool fixedPreamp = ParsePreamp(args.preamp, preampDb);
    SampleBits bits = SampleBits::Keep;
    if (!args.bits.empty() && !ParseSampleBits(args.bits, bits))
        throw UsageError("--bits " + args.bits + ": give 8, 16, 24, 32, float or double");
    std::vector<Job> jobs = MakeJobs(args, format);
    // An output name whose extension eqhost cannot write is refused before any work.
    for (const Job& job : jobs)
        if (!job.format && job.formatFromName && !ExtensionOf(job.output).empty() &&
            !FormatByExtension(job.output))
            throw UsageError(job.output + ": eqhost cannot write " + ExtensionOf(job.output) +
                             " files; name one of " + WritableExtensions() +
                             ", or choose --format");

    std::string folder = PrepareSettingsFolder(common.settingsDir);
    // The image works on a copy of the settings, so what it writes at unload does not reach the
    // user's folder. Keep settings declared before addOn: locals are destroyed in reverse, so the
    // image is unloaded while its folder still exists.
    ScratchSettings settings;
    settings.CopyFrom(folder);
    AddOn addOn(FindAddOn(common.addOn), settings.Path());
    if (!fixedPreamp) {
        Response response = MeasureResponse(addOn, CoreCount());
        preampDb = AutoPreampDb(response);
        if (!args.quiet)
            std::printf("preamp auto: %.2f dB (measured peak response %+.2f dB at %.0f Hz, %.0f dB "
                        "headroom)\n",
                        preampDb, ToDb(response.peak.gain), response.peak.hz, kAutoHeadroomDb);
    }
    ProcessOptions options;
    // Decibels to a linear amplitude factor: -20 dB gives 0.1, 0 dB gives 1.
    options.preampGain = std::pow(10.0, preampDb / 20);
    options.threads = args.jobs ? args.jobs : CoreCount();
    options.quiet = args.quiet;
    options.bits = bits;
    options.quality = args.quality;
    options.strict = args.strict;
    // Puts the preamp line out before ProcessFiles writes anything, also when stdout is a buffered
    // pipe or file.
    std::fflush(stdout);
    return ProcessFiles(addOn, jobs, options);
}

int RunResponse(const CommonArgs& common, const ResponseArgs& args) {
    std::string folder = PrepareSettingsFolder(common.settingsDir);
    // These gains come from the user's folder and go to the table and plots; the add-on reads its
    // own scratch copy.
    Gains gains = ReadGains(folder);
    ScratchSettings settings;
    settings.CopyFrom(folder);
    Response response;
    {
        // The block unloads the image before any output is made; only the measured response is
        // needed from here on.
        AddOn addOn(FindAddOn(common.addOn), settings.Path());
        response = MeasureResponse(addOn, CoreCount());
    }
    if (args.csv)
        PrintResponseCsv(stdout, response, gains);
    else
        PrintResponseTable(stdout, response, gains);
    if (!args.png.empty())
        WriteResponsePlot(response, gains, args.png, PlotKind::Png);
    if (!args.svg.empty())
        WriteResponsePlot(response, gains, args.svg, PlotKind::Svg);
    return kExitOk;
}
