// eqhost process.

#include "AddOn.h"
#include "AudioReader.h"
#include "Commands.h"
#include "GainsFile.h"
#include "GainsLock.h"
#include "HostError.h"
#include "OutputTarget.h"
#include "Preamp.h"
#include "Printable.h"
#include "Processing.h"
#include "ScratchSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string GainsLine(const Gains& gains, bool exists, const std::string& folder, double preampDb) {
    std::string line = "gains";
    for (size_t i = 0; i < kBandCount; i++)
        line += std::string(" ") + kBandLabels[i] + "=" + std::to_string(gains[i]);
    char preamp[48];
    std::snprintf(preamp, sizeof preamp, ", preamp %.2f dB", preampDb);
    return line + preamp +
           (exists ? " (" + GainsFilePath(folder) + ")" : " (no settings file: all 0)");
}

// --in-place with neither -o nor --output-dir: each input is its own output, in its
// own container, written through a temporary file that replaces it only when complete.
std::vector<Job> InPlaceJobs(const std::vector<std::string>& inputs, const AudioFormat* format) {
    if (format)
        throw UsageError("--in-place alone keeps each input's container: for --format " +
                         std::string(format->name) + " name the outputs with -o or --output-dir");
    std::vector<Job> jobs;
    std::set<std::string> seen;
    std::error_code error;
    for (const std::string& input : inputs) {
        // A FIFO or a device would be read and then written to.
        if (fs::exists(input, error) && !fs::is_regular_file(input, error))
            throw UsageError(input + ": is not a regular file; --in-place writes over files "
                                     "only: give -o OUT");
        // For an existing file, weakly_canonical resolves links and dots, so "a.flac" and
        // "./a.flac" become the same entry and the second is refused.
        if (!seen.insert(fs::weakly_canonical(input, error).string()).second)
            throw UsageError(input + ": given twice; in place it would be equalized twice");
        // Output equals input, and a null format with formatFromName false keeps the container.
        // The empty mark and track 0 are filled in later, by RunProcess and MakeJobs.
        jobs.push_back({input, input, nullptr, false, "", 0});
    }
    return jobs;
}

// The audio tracks of input; 1 for standard input, which cannot be read twice, and
// for a file that cannot be opened, whose job then says why.
int AudioTracksOf(const std::string& input) {
    if (input == "-")
        return 1;
    try {
        // The reader is a temporary that ends with this statement; ProcessFile opens the file
        // again for the real work.
        return AudioReader(input).AudioTracks();
    } catch (const HostError&) {
        return 1;
    }
}

// OUT.trackN.EXT for track N of a file of several tracks.
std::string TrackOutput(const std::string& output, int track) {
    // Only the last extension moves behind the number: "out/a.b.flac" for track 2 becomes
    // "out/a.b.track2.flac", and a name without an extension, "out", becomes "out.track2".
    fs::path name(output);
    std::string extension = name.extension().string();
    name.replace_extension();
    return name.string() + ".track" + std::to_string(track) + extension;
}

// With --all-tracks, a job for each audio track of an input that holds several, each
// to its own output; a file of one track keeps its output's name.
std::vector<Job> SplitTracks(const std::vector<Job>& jobs) {
    std::vector<Job> split;
    for (const Job& job : jobs) {
        int tracks = AudioTracksOf(job.input);
        // One standard output cannot take several files, so such a job passes through whole. Its
        // track is 0, the first one, because MakeJobs refuses --track together with --all-tracks.
        if (tracks <= 1 || job.output == "-") {
            split.push_back(job);
            continue;
        }
        for (int track = 1; track <= tracks; track++) {
            // The copy keeps the format settings and changes only the track and the name. For
            // in-place jobs this means new files: "film.mkv" gives "film.track1.mkv" and
            // "film.track2.mkv", and the input's own name is no longer an output.
            Job one = job;
            one.track = track;
            one.output = TrackOutput(job.output, track);
            split.push_back(one);
        }
    }
    return split;
}

// A job for each input, its output named by -o or --output-dir.
std::vector<Job> MakeTrackJobs(const ProcessArgs& args, const AudioFormat* format) {
    if (args.overwrite && args.noOverwrite)
        throw UsageError("-y replaces existing outputs and -n leaves them: give one of them");
    if (!args.output.empty() && args.inputs.size() > 1)
        throw UsageError("-o names one output; for several inputs use --output-dir DIR");
    // --in-place writes over the inputs only when no other destination is named. Beside -o or
    // --output-dir those decide the names, and the flag still reaches the clobber policy in
    // RunProcess.
    bool overInputs = args.inPlace && args.output.empty() && args.outputDir.empty();
    if (args.output.empty() && args.outputDir.empty() && !args.inPlace)
        throw UsageError("say where the output goes: -o OUT, --output-dir DIR, or --in-place to "
                         "write each input over itself");

    if (std::count(args.inputs.begin(), args.inputs.end(), "-") > 0 && args.output.empty())
        throw UsageError("standard input (-) has no name to give its output: use -o OUT");
    if (args.output == "-" && isatty(STDOUT_FILENO))
        throw UsageError("-o - writes audio to standard output, which is a terminal here: "
                         "redirect it to a file or a pipe");

    std::vector<Job> jobs;
    if (overInputs)
        return InPlaceJobs(args.inputs, format);
    if (!args.output.empty()) {
        // Needs at least one input, since the count test above only rules out more than one.
        // formatFromName is true here alone, so that without --format the extension of OUT can
        // choose the container. When -o and --output-dir are both given, -o wins by returning
        // here.
        jobs.push_back({args.inputs[0], args.output, format, true, "", 0});
        return jobs;
    }
    std::error_code error;
    // The error is not tested by itself: what counts is whether the folder is there afterwards,
    // and the error only adds its reason to the message.
    fs::create_directories(args.outputDir, error);
    if (!fs::is_directory(args.outputDir))
        throw HostError(args.outputDir + ": cannot create the output folder" +
                        (error ? ": " + error.message() : std::string()));
    std::set<std::string> targets;
    for (const std::string& input : args.inputs) {
        fs::path name = fs::path(input).filename();
        // With a format, "song.wav" takes that format's extension; without one the input's name is
        // kept as it is.
        if (format)
            name.replace_extension(format->extension);
        std::string output = (fs::path(args.outputDir) / name).string();
        // Inputs from different folders can meet in one name: "a/x.wav" and "b/x.wav" both go to
        // DIR/x.wav. The clash is refused here, before any audio is processed. Names that change
        // later, when the container is planned, are claimed in ProcessFile.
        if (!targets.insert(fs::weakly_canonical(output, error).string()).second)
            throw UsageError(input + ": another input also writes " + output);
        jobs.push_back({input, output, format, false, "", 0});
    }
    return jobs;
}

std::vector<Job> MakeJobs(const ProcessArgs& args, const AudioFormat* format) {
    if (args.track > 0 && args.allTracks)
        throw UsageError("--track N reads one audio track and --all-tracks every one: give one "
                         "of them");
    // The jobs get their track before they are split, because SplitTracks copies whole jobs and
    // then sets its own track number in each copy.
    std::vector<Job> jobs = MakeTrackJobs(args, format);
    for (Job& job : jobs)
        job.track = args.track;
    return args.allTracks ? SplitTracks(jobs) : jobs;
}

// What an output holds, kept with it: the gains and the preamp it was made with.
std::string OutputMark(const Gains& gains, double preampDb) {
    // Reads like "gains 0 3 -2, preamp -6.00 dB", with one number for each band. std::to_string
    // promotes the int8_t to int, so a gain appears as a number and not as a character.
    std::string mark = "gains";
    for (int8_t gain : gains)
        mark += " " + std::to_string(gain);
    char preamp[48];
    std::snprintf(preamp, sizeof preamp, ", preamp %.2f dB", preampDb);
    return mark + preamp;
}

} // namespace

unsigned CoreCount() {
    // hardware_concurrency may return 0 when the count is unknown; callers use the result as a
    // number of threads, so it is at least 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Arguments, output names and formats are checked first, so that a usage error costs neither a
// loaded add-on nor a measurement. Then the gains are copied, the add-on is loaded on that copy,
// the preamp is settled once for the whole batch, and only then do the jobs run.
int RunProcess(const CommonArgs& common, const ProcessArgs& args) {
    const AudioFormat* format = args.format.empty() ? nullptr : FormatByName(args.format);
    PreampChoice preamp = ParsePreamp(args.preamp);
    SampleBits bits = SampleBits::Keep;
    if (!args.bits.empty() && !ParseSampleBits(args.bits, bits))
        throw UsageError("--bits " + args.bits + ": give 8, 16, 24, 32, float or double");
    if (args.matchLoudness)
        for (const std::string& input : args.inputs) {
            std::error_code error;
            // A file that does not exist passes this test and is left to its own job to report, so
            // one missing name does not stop the batch here.
            if (input == "-" || (fs::exists(input, error) && !fs::is_regular_file(input, error)))
                throw UsageError(
                    (input == "-" ? std::string("standard input") : input) +
                    ": --match-loudness reads each input twice, once to measure it: save "
                    "a stream to a file first");
        }
    std::vector<Job> jobs = MakeJobs(args, format);
    // An output name whose extension eqhost cannot write is refused before any work.
    for (const Job& job : jobs)
        RequestedFormat(RequestOf(job, {}));
    // Audio on standard output: every message goes to standard error.
    FILE* report = !args.output.empty() && IsStandardOutput(args.output) ? stderr : stdout;

    std::string folder = ReadableSettingsFolder(common.settingsDir, args.quiet);
    if (!args.quiet)
        NoteIfInUse(folder);
    // Declared before addOn and so destroyed after it: the folder the image was given outlives the
    // image. CopyFrom has to run before AddOn is constructed, so that the gains are in place when
    // it loads.
    ScratchSettings settings;
    bool exists = false;
    Gains gains = settings.CopyFrom(folder, &exists);
    AddOn addOn(FindAddOn(common.addOn), settings.Path());
    ProcessOptions options;
    options.preampDb = ResolvePreampDb(addOn, preamp, args.quiet, report);
    // Decibels to a linear factor: -6 dB gives about 0.501, 0 dB gives 1 and 20 dB gives 10.
    options.preampGain = std::pow(10.0, options.preampDb / 20);
    // Marks wait until now because they need the gains and the settled preamp, neither of which
    // was known when the jobs were made.
    for (Job& job : jobs)
        job.mark = OutputMark(gains, options.preampDb);
    options.automaticPreamp = preamp.automatic;
    options.gainsLine = GainsLine(gains, exists, folder, options.preampDb);
    // A job count of 0 means one thread for each core.
    options.threads = args.jobs ? args.jobs : CoreCount();
    options.quiet = args.quiet;
    options.report = report;
    // The two flags are never both set here, as MakeTrackJobs has refused that; with neither, an
    // existing output is refused.
    options.clobber.existing = args.overwrite     ? ExistingOutput::Replace
                               : args.noOverwrite ? ExistingOutput::Keep
                                                  : ExistingOutput::Refuse;
    options.clobber.inPlace = args.inPlace;
    options.bits = bits;
    options.quality = args.quality;
    options.strict = args.strict;
    options.matchLoudness = args.matchLoudness;
    // Sends the preamp line out now. Left in a buffered stdout, it could appear after messages
    // that ProcessFiles writes to stderr.
    std::fflush(report);
    return ProcessFiles(addOn, jobs, options);
}
