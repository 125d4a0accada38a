/*
 * Runs the playback thread and the calls that steer it from other threads. Start launches Run,
 * which hands the files in turn to PlayFile; that opens one and moves buffers from the pipeline to
 * the device, passing WaitWhilePaused before each. TogglePause, Skip and Stop set flags under lock
 * and signal wake, and the audio thread acts on them between buffers. Status, outcomes and failure
 * are shared under the same lock, which is released before a listener runs, so that a listener can
 * call GetStatus.
 */
#include "Player.h"

#include "AudioReader.h"
#include "FramePipeline.h"
#include "HostError.h"
#include "LoudnessFollower.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace {

constexpr int kWaitStepMs = 50;

} // namespace

Player::Player(DSPPlugin& p, AlsaOutput& out, std::vector<std::string> list, double gain,
               bool match)
    : plugin(p), output(out), files(std::move(list)), preampGain(gain), matchLoudness(match) {
    // Counted from files, since list has been moved from.
    status.count = files.size();
}

Player::~Player() {
    Finish();
}

void Player::Finish() {
    Stop();
    // Not joinable if Start was never called or an earlier Finish has joined, so the destructor
    // can follow an explicit Finish.
    if (thread.joinable())
        thread.join();
}

void Player::SetListener(std::function<void()> l) {
    listener = std::move(l);
}

void Player::SetProgressListener(std::function<void()> l) {
    progressListener = std::move(l);
}

void Player::TellProgress() const {
    if (progressListener)
        progressListener();
}

void Player::Start() {
    thread = std::thread([this] { Run(); });
}

void Player::TogglePause() {
    std::lock_guard guard(lock);
    paused = !paused; // the audio thread shows it in the status once it has stopped
    wake.notify_all();
}

void Player::Skip() {
    std::lock_guard guard(lock);
    skip = true;
    wake.notify_all();
}

void Player::Stop() {
    std::lock_guard guard(lock);
    stop = true;
    wake.notify_all();
}

bool Player::Finished() {
    std::lock_guard guard(lock);
    return finished;
}

Player::Status Player::GetStatus() {
    std::lock_guard guard(lock);
    return status;
}

std::vector<Player::Outcome> Player::Outcomes() {
    std::lock_guard guard(lock);
    return outcomes;
}

std::string Player::Failure() {
    std::lock_guard guard(lock);
    return failure;
}

void Player::Run() {
    for (size_t i = 0; i < files.size(); i++) {
        {
            std::lock_guard guard(lock);
            // A device failure ends the whole list, whereas an error in one file ends that file
            // alone.
            if (stop || !failure.empty())
                break;
            // Clears the skip that ended the last file, which would otherwise end this one too.
            skip = false;
            status.index = i + 1;
            status.file = files[i];
            status.position = 0;
            status.duration = -1;
            status.clipped = 0;
        }
        if (listener)
            listener();
        Outcome outcome;
        outcome.file = files[i];
        PlayFile(files[i], outcome);
        {
            std::lock_guard guard(lock);
            status.playing = false;
            if (!outcome.error.empty())
                status.notice = outcome.error + " (skipped)";
            outcomes.push_back(outcome);
        }
        if (listener)
            listener();
    }
    bool stopped;
    {
        std::lock_guard guard(lock);
        stopped = stop;
    }
    if (stopped)
        output.Stop();
    else
        output.Drain(); // the end of the last file is heard before the host goes
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    if (listener)
        listener();
}

void Player::PlayFile(const std::string& path, Outcome& outcome) {
    try {
        int fd = OpenInput(path, outcome);
        if (fd < 0)
            return;
        // Closed once the reader is done with it.
        struct Descriptor {
            int fd;
            ~Descriptor() { close(fd); }
        } input{fd};
        // Declared after input and so destroyed before it, also when an exception leaves the
        // block: the descriptor stays open as long as the reader lives.
        AudioReader in(input.fd, path);
        // Any rate and channel count, brought to the device's 44100 Hz stereo in this
        // thread, never in the sound card's.
        if (!plugin.Init(kAddOnRate, 2, false)) {
            outcome.error = path + ": the equalizer refused 44100 Hz stereo";
            return;
        }
        {
            std::lock_guard guard(lock);
            status.playing = true;
            // 441000 frames at 44100 Hz show as 10 s; a negative count means the length is
            // unknown.
            status.duration = in.Frames() >= 0 ? static_cast<double>(in.Frames()) / in.Rate() : -1;
        }
        TellProgress();
        long long shownTenths = 0; // the position as the status line shows it
        FramePipeline buffers(in, {&plugin}, kBufferFrames, preampGain,
                              static_cast<int>(output.Rate()), true);
        std::optional<LoudnessFollower> follower;
        if (matchLoudness) {
            follower.emplace(in.Channels(), in.Rate(), static_cast<int>(output.Rate()));
            buffers.MeasureInput(&follower->Input());
        }
        auto clippedSoFar = [&] {
            return buffers.Clipped().Total() + (follower ? follower->Clipped() : 0);
        };
        while (WaitWhilePaused()) {
            size_t got = buffers.Next();
            const int16_t* samples = buffers.Int16Samples();
            if (follower && got)
                samples = follower->Apply(samples, got);
            std::string error;
            if (got && !output.Write(samples, got, error)) {
                std::lock_guard guard(lock);
                failure = error;
                break;
            }
            bool moved;
            {
                std::lock_guard guard(lock);
                status.position = static_cast<double>(in.FramesRead()) / in.Rate();
                status.clipped = clippedSoFar();
                status.loudnessDb = follower ? follower->GainDb() : 0;
                // In tenths, 2.34 s gives 23 and 2.36 s gives 24; the listener is called when this
                // number changes, not for each buffer of some 23 ms.
                long long tenths = std::llround(status.position * 10);
                moved = tenths != shownTenths;
                shownTenths = tenths;
                if (buffers.Ended())
                    break;
            }
            if (moved)
                TellProgress();
        }
        outcome.played = true;
        outcome.seconds = static_cast<double>(in.FramesRead()) / in.Rate();
        outcome.clipped = clippedSoFar();
        outcome.loudnessDb = follower ? follower->GainDb() : 0;
    } catch (const HostError& e) {
        outcome.error = e.what();
    }
}

int Player::OpenInput(const std::string& path, Outcome& outcome) {
    // O_NONBLOCK lets the open of a FIFO return although no writer has come yet; a plain open
    // would block here, deaf to skip and stop.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // The message is made before close, which may change errno.
        outcome.error = path + ": cannot read: " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        outcome.error = path + ": is a folder, not an audio file";
        return -1;
    }
    if (S_ISFIFO(st.st_mode)) {
        {
            std::lock_guard guard(lock);
            status.notice = "waiting for " + path + " to be written";
        }
        TellProgress();
        // Until a writer has come, poll waits: it reports neither data nor a hang-up.
        for (;;) {
            pollfd ready = {fd, POLLIN, 0};
            int n = poll(&ready, 1, kWaitStepMs);
            // Data, a hang-up or a real error ends the wait; a timeout (0) or an interrupting
            // signal leads on to the check of skip and stop, made about every 50 ms.
            if (n > 0 || (n < 0 && errno != EINTR))
                break;
            std::lock_guard guard(lock);
            if (skip || stop) {
                status.notice.clear();
                close(fd);
                return -1; // the file's end tells of it
            }
        }
        {
            std::lock_guard guard(lock);
            status.notice.clear();
        }
        TellProgress();
    }
    // The wait is over, so reads may block again; left nonblocking, they would fail with EAGAIN
    // whenever a FIFO's writer falls behind the player.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool Player::WaitWhilePaused() {
    std::unique_lock guard(lock);
    bool wasPaused = status.paused;
    if (paused && !skip && !stop) {
        // Unlocked around the device and listener calls: the lock is not recursive, and a listener
        // that asked for the status would deadlock.
        guard.unlock();
        output.Stop(); // the device would run dry; start afresh on resume
        guard.lock();
        status.paused = true;
        guard.unlock();
        TellProgress();
        guard.lock();
        // The condition is tested before sleeping, so a resume or skip made while the lock was
        // open is not missed.
        wake.wait(guard, [this] { return !paused || skip || stop; });
        // A skip during a pause leaves paused set, so the next file waits here before its first
        // buffer unless resumed by then.
        status.paused = paused;
        // true is what the listener was last told, so the test below reports a resume but stays
        // quiet after a skip in a pause.
        wasPaused = true;
    } else if (!paused) {
        // A resume that came before this file reached the wait (during a skip) still
        // clears the pause the status shows.
        status.paused = false;
    }
    if (wasPaused != status.paused) {
        guard.unlock();
        TellProgress();
        guard.lock();
    }
    if (skip || stop) {
        guard.unlock();
        output.Stop(); // the next file starts at once, not after what is buffered
        return false;
    }
    return true;
}
