/*
 * Draws a status line on stderr from a thread of its own while other threads feed it counts and
 * print through it. One mutex guards the counters, the drawn flag and the output, so a printed
 * line first wipes the bar and the next redraw brings it back. The destructor stops and joins the
 * thread before it wipes the bar for the last time.
 */
#include "Progress.h"
#include "Printable.h"

#include "Duration.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;

} // namespace

Progress::Progress(bool on, size_t fileCount)
    : enabled(on), files(fileCount), start(std::chrono::steady_clock::now()) {
    // Started in the body, when the mutex, the condition variable and the counters that Run uses
    // are all initialized.
    if (enabled) {
        try {
            drawer = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            enabled = false; // no thread left to draw with: the work goes on without a bar
        }
    }
}

Progress::~Progress() {
    {
        // Set under the lock, so that the drawer cannot test the flag, miss the notification and
        // then sleep on.
        std::lock_guard guard(lock);
        stopping = true;
    }
    wake.notify_all();
    // Joined without the lock, which Run needs to finish. There is no thread to join when the bar
    // is disabled.
    if (drawer.joinable())
        drawer.join();
    std::lock_guard guard(lock);
    ClearLocked();
}

void Progress::Announce(double seconds) {
    std::lock_guard guard(lock);
    announced++;
    // One input of unknown length hides the share for good, since the flag is not reset.
    if (seconds < 0)
        unknown = true;
    else
        announcedSeconds += seconds;
}

void Progress::Add(double seconds) {
    std::lock_guard guard(lock);
    done += seconds;
}

void Progress::Print(FILE* stream, const std::string& line) {
    std::lock_guard guard(lock);
    ClearLocked();
    std::fputs(Printable(line).c_str(), stream); // it may hold file names
    std::fputc('\n', stream);
    std::fflush(stream);
}

void Progress::Run() {
    std::unique_lock guard(lock);
    // The wait releases the lock, so Add and Print get in meanwhile. Work that ends within this
    // first wait shows no bar.
    wake.wait_for(guard, kFirstDraw, [this] { return stopping; });
    while (!stopping) {
        DrawLocked();
        wake.wait_for(guard, kRedraw, [this] { return stopping; });
    }
}

void Progress::DrawLocked() {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double audio = done;
    double speed = elapsed > 0 ? audio / elapsed : 0;
    // The inputs not opened yet count as long as the average of those that are.
    double total = announced ? announcedSeconds * static_cast<double>(std::max(files, announced)) /
                                   static_cast<double>(announced)
                             : 0;
    char text[160];
    if (!unknown && total > 0) {
        // With 4 files, 2 of them announced at 300 s together, total is 600; 150 s done gives 0.25
        // and 7 of 30 marks. The cap at 1 matters because done may pass the estimate, and
        // kBarWidth - filled would then wrap round.
        double fraction = std::min(1.0, done / total);
        auto filled = static_cast<size_t>(fraction * kBarWidth);
        std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
        double left = speed > 0 ? std::max(0.0, total - done) / speed : 0;
        // The carriage return goes back to the start of the line, and the closing escape erases
        // what a longer earlier text left behind.
        std::snprintf(text, sizeof text, "\r[%s] %3d%%  %.1fx real time  %s left\x1b[K",
                      bar.c_str(), static_cast<int>(fraction * 100), speed,
                      Clock(left, false).c_str());
    } else {
        std::snprintf(text, sizeof text, "\r%s of audio  %.1fx real time\x1b[K",
                      Clock(audio, false).c_str(), speed);
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
    drawn = true;
}

void Progress::ClearLocked() {
    if (!drawn)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn = false;
}
