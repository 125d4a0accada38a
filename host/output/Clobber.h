// What may be written over: an existing output is replaced only with -y (-n keeps
// it and skips the file), and the input itself only with --in-place or -y. FIFOs and
// devices hold nothing to lose: they are written without asking.
#ifndef EQHOST_CLOBBER_H
#define EQHOST_CLOBBER_H

#include <string>

enum class ExistingOutput {
    Refuse,  // the default
    Replace, // -y, --overwrite
    Keep,    // -n, --no-overwrite: skip the file
};

struct ClobberPolicy {
    ExistingOutput existing = ExistingOutput::Refuse;
    bool inPlace = false; // --in-place: an output may be its own input
};

struct OutputCheck {
    enum Verdict { Write, Skip, Refuse } verdict = Write;
    // Why a file is skipped or refused; for Write, a note to show before the work, or
    // empty.
    std::string message;
};

// input and output as given ("-" for standard input and output).
OutputCheck CheckOutput(const std::string& input, const std::string& output,
                        const ClobberPolicy& policy);

#endif
