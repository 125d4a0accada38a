// Equalizing audio files: each file is decoded, announced to a plug-in object of its
// own with Init, streamed through Process in small buffers (constant memory) and
// written to a temporary file that replaces the target only when complete.
#ifndef EQHOST_PROCESSING_H
#define EQHOST_PROCESSING_H

#include "AddOn.h"
#include "AudioIo.h"

#include <cstdint>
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
};

struct FileReport {
    std::string input;
    std::string output;
    double audioSeconds = 0;
    double wallSeconds = 0;
    ClipCounts clipped;
    std::vector<std::string> notes; // resampling, a container's rate, RF64 ...
    std::string warning;            // what could not be read of a damaged input
};

struct ProcessOptions {
    double preampGain = 1.0; // linear factor applied to the input's own samples
    unsigned threads = 1;
    bool quiet = false;
    SampleBits bits = SampleBits::Keep; // --bits
    double quality = -1;                // --quality 0..10 for lossy codecs; -1: default
    bool strict = false;                // refuse a truncated or damaged input
};

// One file, start to end; throws HostError (naming the file) or Interrupted.
FileReport ProcessFile(AddOn& addOn, const Job& job, const ProcessOptions& options,
                       Progress* progress);

// Every job, up to options.threads at once, one plug-in object per file. Prints one
// line per failed file on stderr and, at the end, one summary line per finished file
// on stdout. Returns the exit status.
int ProcessFiles(AddOn& addOn, const std::vector<Job>& jobs, const ProcessOptions& options);

// "IN -> OUT: 1.50 s of audio in 0.02 s (75.0x real time), 0 samples clipped", then the
// notes, each after "; ".
std::string SummaryLine(const FileReport& report);

#endif
