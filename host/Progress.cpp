/*
 * Draws a one-line progress display on stderr from a thread of its own while other threads report
 * finished frames. The mutex guards the frame count, the stop flag and the note of whether a bar
 * is on screen; DrawLocked and ClearLocked expect the caller to hold it.
 */
#include "Progress.h"

#include "Duration.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(500);
constexpr auto kRedraw = std::chrono::milliseconds(200);
constexpr int kBarWidth = 30;

} // namespace

Progress::Progress(bool on, int64_t totalFrames, double sampleRate)
    : enabled(on), total(totalFrames), rate(sampleRate), start(std::chrono::steady_clock::now()) {
    // When disabled, no thread starts and drawn stays false, so Print and the destructor have
    // nothing to clear.
    if (enabled)
        drawer = std::thread([this] { Run(); });
}

Progress::~Progress() {
    {
        std::lock_guard guard(lock);
        // Set under the lock so that Run cannot miss the wake-up between testing the flag and
        // going to sleep.
        stopping = true;
    }
    wake.notify_all();
    // Joined before the final clear, or a late redraw could leave a bar behind.
    if (drawer.joinable())
        drawer.join();
    std::lock_guard guard(lock);
    ClearLocked();
}

void Progress::Add(int64_t frames) {
    std::lock_guard guard(lock);
    done += frames;
}

void Progress::Print(FILE* stream, const std::string& line) {
    std::lock_guard guard(lock);
    ClearLocked();
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void Progress::Run() {
    std::unique_lock guard(lock);
    // The wait releases the lock, so Add and Print can go on. Work that ends within this first
    // wait never shows a bar.
    wake.wait_for(guard, kFirstDraw, [this] { return stopping; });
    while (!stopping) {
        DrawLocked();
        wake.wait_for(guard, kRedraw, [this] { return stopping; });
    }
}

void Progress::DrawLocked() {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double audio = static_cast<double>(done) / rate;
    double speed = elapsed > 0 ? audio / elapsed : 0;
    char text[160];
    if (total > 0) {
        // Capped at 1 so that kBarWidth - filled cannot wrap below zero; half done gives 15 of 30
        // marks.
        double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
        auto filled = static_cast<size_t>(fraction * kBarWidth);
        std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '-');
        // Audio left divided by speed: 60 s of audio at 20x leaves 3 s.
        double left = speed > 0 ? (static_cast<double>(total - done) / rate) / speed : 0;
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
