// Equalizing audio files: each file is decoded, announced to a plug-in object of its
// own with Init, streamed through Process in small buffers (constant memory) and
// written to a temporary file that replaces the target only when complete.
#ifndef EQHOST_PROCESSING_H
#define EQHOST_PROCESSING_H

#include "AddOn.h"
#include "AudioReader.h"
#include "Clobber.h"
#include "Conversion.h"
#include "FormatTable.h"
#include "HostError.h"
#include "OutputClaims.h"
#include "OutputPlan.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Progress;

struct Job {
    std::string input;
    std::string output;
    const AudioFormat* format = nullptr; // null: see formatFromName
    // With no format: true takes the container from the output's extension when it
    // names one, else (and when false) the input's container is kept.
    bool formatFromName = false;
    std::string mark; // what the output holds, kept with it (see OutputTarget)
    int track = 0;    // the input's audio track, 1-based; 0: the first
};

// An output renamed for the container it gets (OutputPlan::path) that exists: -n keeps
// it and skips the file, else it is refused as CheckOutput says.
struct OutputNotWritten : HostError {
    explicit OutputNotWritten(const OutputCheck& check)
        : HostError(check.message), skip(check.verdict == OutputCheck::Skip) {}
    bool skip;
};

struct FileReport {
    std::string input;
    std::string output;
    double audioSeconds = 0;
    double wallSeconds = 0;
    ClipCounts clipped;                // samples clipped at each stage
    uint64_t samples = 0;              // output samples in all, those clipped.out is of
    uint64_t addOnSamples = 0;         // the equalizer's (44100 Hz), those clipped.in and
                                       // clipped.equalizer are of
    std::vector<std::string> notes;    // resampling, a container's rate, RF64 ...
    std::string warning;               // what could not be read of a damaged input
    std::vector<std::string> warnings; // metadata the output has no place for
};

struct ProcessOptions {
    double preampGain = 1.0; // linear factor applied to the input's own samples
    double preampDb = 0;     // the same in dB, for the summary
    bool automaticPreamp = false;
    std::string gainsLine; // the gains used, shown after the summary lines
    unsigned threads = 1;
    bool quiet = false;
    ClobberPolicy clobber;
    FILE* report = stdout;              // summaries and the tally: stderr when audio goes to stdout
    SampleBits bits = SampleBits::Keep; // --bits
    double quality = -1;                // --quality 0..10 for lossy codecs; -1: default
    bool strict = false;                // refuse a truncated or damaged input
    bool matchLoudness = false;         // scale each output to its input's loudness
    OutputClaims* claims = nullptr;     // the batch's outputs (ProcessFiles sets it)
};

// A plug-in object for each pair of an input's channels, each given Init for 44100 Hz
// stereo; throws HostError naming the input.
struct PluginSet {
    std::vector<AddOn::Plugin> objects;
    std::vector<DSPPlugin*> plugins;
};
PluginSet NewPlugins(AddOn& addOn, const AudioReader& in);

// What job asks of its output, with options' --bits and --quality.
OutputRequest RequestOf(const Job& job, const ProcessOptions& options);

// One file, start to end; throws HostError (naming the file) or Interrupted.
FileReport ProcessFile(AddOn& addOn, const Job& job, const ProcessOptions& options,
                       Progress* progress);

// Every job, up to options.threads at once, one plug-in object per file. Prints one
// line per failed, refused or skipped file on stderr and, at the end, one summary
// line per finished file and, for several files, the tally on options.report.
// Returns the exit status: a failed or refused file fails the run.
int ProcessFiles(AddOn& addOn, const std::vector<Job>& jobs, const ProcessOptions& options);

// Runs shorter than this show no speed: their time is mostly opening the files.
constexpr double kMinTimedSeconds = 0.1;

// "IN -> OUT: 0:01:30.0 of audio in 1.20 s (75.0x real time), 0 samples clipped", the
// share of the samples after a non-zero count and the stages where they clipped, the
// speed only from kMinTimedSeconds; then the notes, each after "; ". The share is that
// of the stage that clipped the largest share of the samples it made, with their
// number: "(0.12% of 88200)", or "(0.12% of 88200 at 44100 Hz)" where the equalizer's
// samples are not the output's. A sample may clip at several stages, and the stages
// of a resampled file count samples at different rates, so the counts add up to no
// share of their own.
std::string SummaryLine(const FileReport& report);
// What to do when outputs clipped (empty when none did): --preamp auto, or, where that
// was the preamp, a lower one.
std::string ClippingHint(size_t clippedFiles, size_t files, bool automaticPreamp, double preampDb);

#endif
