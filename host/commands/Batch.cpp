// Several files at once: worker threads take the next file from a shared counter,
// each file with a plug-in object of its own, so every output is what a serial run
// would write.

#include "Clobber.h"
#include "HostError.h"
#include "LoudnessMatch.h"
#include "Processing.h"
#include "Progress.h"
#include "Signals.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// While the workers run, what a library prints on standard output goes to standard
// error instead (libsndfile prints some of its errors there): standard output may be
// the audio stream, which the workers write into its descriptor, never through stdio.
// eqhost's own lines reach standard output only after the workers, through
// options.report, which keeps the real stream.
std::string SmallFirst(std::string text) {
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

class LibraryTextToStderr {
public:
    LibraryTextToStderr() : saved(stdout) {
        std::fflush(stdout);
        stdout = stderr; // glibc's stdout is a variable the program may set
    }
    ~LibraryTextToStderr() { stdout = saved; }
    LibraryTextToStderr(const LibraryTextToStderr&) = delete;
    LibraryTextToStderr& operator=(const LibraryTextToStderr&) = delete;

private:
    FILE* saved;
};

} // namespace

int ProcessFiles(AddOn& addOn, const std::vector<Job>& jobs, const ProcessOptions& given) {
    OutputClaims claims;
    for (const Job& job : jobs)
        claims.Add(job.output);
    ProcessOptions options = given;
    options.claims = &claims;
    bool showProgress = !options.quiet && isatty(STDERR_FILENO);
    Progress progress(showProgress, jobs.size());

    std::vector<std::optional<FileReport>> reports(jobs.size());
    std::atomic<size_t> next{0};
    std::atomic<unsigned> failed{0}, refused{0}, skipped{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size() && !InterruptSignal(); i = next++) {
            OutputCheck check = CheckOutput(jobs[i].input, jobs[i].output, options.clobber);
            if (check.verdict == OutputCheck::Skip) {
                skipped++;
                if (!options.quiet)
                    progress.Print(stderr, "eqhost: " + check.message);
                continue;
            }
            if (check.verdict == OutputCheck::Refuse) {
                refused++;
                progress.Print(stderr, "eqhost: " + check.message);
                continue;
            }
            if (!check.message.empty())
                progress.Print(stderr, "eqhost: " + check.message);
            try {
                reports[i] = ProcessFile(addOn, jobs[i], options, &progress);
                if (!reports[i]->warning.empty())
                    progress.Print(stderr, "eqhost: warning: " + reports[i]->warning);
                for (const std::string& warning : reports[i]->warnings)
                    progress.Print(stderr, "eqhost: warning: " + warning);
            } catch (const Interrupted&) {
                return;
            } catch (const OutputNotWritten& renamed) {
                (renamed.skip ? skipped : refused)++;
                if (!renamed.skip || !options.quiet)
                    progress.Print(stderr, std::string("eqhost: ") + renamed.what());
            } catch (const UnreadableInput& error) {
                // Not audio eqhost reads: refused, as an output it must not write is.
                refused++;
                progress.Print(stderr, std::string("eqhost: ") + error.what());
            } catch (const std::exception& error) {
                failed++;
                progress.Print(stderr, std::string("eqhost: ") + error.what());
            }
        }
    };

    unsigned threads =
        std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(jobs.size())));
    {
        LibraryTextToStderr guard;
        std::vector<std::thread> workers;
        for (unsigned t = 1; t < threads; t++) {
            try {
                workers.emplace_back(work);
            } catch (const std::system_error& error) {
                // Out of threads (a limit on processes): the ones made share the files.
                progress.Print(stderr, "eqhost: note: only " + std::to_string(t) + " of " +
                                           std::to_string(threads) + " threads could be started (" +
                                           SmallFirst(error.code().message()) +
                                           "); going on with " + std::to_string(t));
                break;
            }
        }
        work();
        for (std::thread& worker : workers)
            worker.join();
    }

    if (int sig = InterruptSignal()) {
        progress.Print(stderr, "eqhost: interrupted; unfinished outputs were not written");
        return 128 + sig;
    }
    if (!options.quiet) {
        size_t clippedFiles = 0, finished = 0;
        for (const auto& report : reports)
            if (report) {
                progress.Print(options.report, SummaryLine(*report));
                finished++;
                clippedFiles += report->clipped.Total() > 0;
            }
        if (!options.gainsLine.empty())
            progress.Print(options.report, options.gainsLine);
        std::string hint =
            options.matchLoudness
                ? MatchClippingHint(clippedFiles, finished)
                : ClippingHint(clippedFiles, finished, options.automaticPreamp, options.preampDb);
        if (!hint.empty())
            progress.Print(options.report, hint);
        if (jobs.size() > 1)
            progress.Print(
                options.report,
                std::to_string(jobs.size()) +
                    " files: " + std::to_string(jobs.size() - failed - refused - skipped) +
                    " processed, " + std::to_string(skipped) + " skipped, " +
                    std::to_string(refused) + " refused, " + std::to_string(failed) + " failed");
    }
    return failed || refused ? kExitFailure : kExitOk;
}
