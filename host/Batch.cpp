// Several files at once: worker threads take the next file from a shared counter,
// each file with a plug-in object of its own, so every output is what a serial run
// would write.

#include "Errors.h"
#include "Processing.h"
#include "Progress.h"
#include "Signals.h"

#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

int ProcessFiles(AddOn& addOn, const std::vector<Job>& jobs, const ProcessOptions& options) {
    bool showProgress = !options.quiet && isatty(STDERR_FILENO);
    Progress progress(showProgress, jobs.size());

    // One slot per job: a worker writes only the slots it has claimed, so no lock is needed, and
    // the summaries come out in job order.
    std::vector<std::optional<FileReport>> reports(jobs.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size() && !InterruptSignal(); i = next++) {
            try {
                reports[i] = ProcessFile(addOn, jobs[i], options, &progress);
                if (!reports[i]->warning.empty())
                    progress.Print(stderr, "eqhost: warning: " + reports[i]->warning);
            } catch (const Interrupted&) {
                // Ends this worker without a message; the signal is reported once, after the join.
                return;
            } catch (const std::exception& error) {
                // A failed job doesn't stop the others; it only changes the exit status.
                failed = true;
                progress.Print(stderr, std::string("eqhost: ") + error.what());
            }
        }
    };

    // 8 threads for 3 jobs become 3. The lower bound of 1 is the calling thread, which runs work
    // itself, so the loop below starts at 1.
    unsigned threads =
        std::max(1u, std::min<unsigned>(options.threads, static_cast<unsigned>(jobs.size())));
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; t++)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();

    // Checked after the join, when no worker writes reports any more. SIGINT, number 2, gives 130.
    if (int sig = InterruptSignal()) {
        progress.Print(stderr, "eqhost: interrupted; unfinished outputs were not written");
        return 128 + sig;
    }
    if (!options.quiet)
        for (const auto& report : reports)
            if (report)
                progress.Print(stdout, SummaryLine(*report));
    return failed ? kExitFailure : kExitOk;
}
