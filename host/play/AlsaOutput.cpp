/*
 * Plays interleaved 16-bit frames through ALSA and holds the writer to real time by a clock of its
 * own. Write hands frames to the device and calls Pace after each accepted piece, so that a device
 * that swallows audio at once, such as null or a file, still takes as long as the sound lasts.
 * Pace and Drain share startUs and framesOut; a negative startUs means that no stretch of playback
 * has begun, and Drain and Stop return to that state so that the next Write starts a new one.
 */
#include "AlsaOutput.h"

#include <alsa/asoundlib.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// The steady clock does not jump when the system time is set.
int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The library would print its complaints on stderr, over the panel on the terminal;
// every failure is reported through the status codes instead.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// ALSA's error texts as the end of a sentence.
std::string Reason(int err) {
    // ALSA returns errno values negated.
    switch (-err) {
    case ENOENT:
    case ENODEV:
        return "ALSA knows no such device";
    case EBUSY:
        return "another program is using it";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EINVAL:
        return "the device does not take these settings";
    default:
        break;
    }
    std::string text = snd_strerror(err);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// How to pick a device that works, for the message when the one given does not.
const char kHowToPick[] = "; pick one with --device: null plays into nothing, plughw:0 is the "
                          "first sound card (aplay -l lists them), "
                          "file:FILE=out.wav,FORMAT=wav writes a WAV file";

} // namespace

std::unique_ptr<AlsaOutput> AlsaOutput::Open(const std::string& device, unsigned rate,
                                             unsigned channels, unsigned latencyUs,
                                             std::string& error) {
    // The handler holds for the whole process, and is set before the open so that its messages are
    // silenced too.
    snd_lib_error_set_handler(Quiet);
    snd_pcm_t* pcm = nullptr;
    // Mode 0 is blocking: writes wait for room in the device's buffer.
    int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
        error = "cannot open audio device \"" + device + "\": " + Reason(err) + kHowToPick;
        return nullptr;
    }
    // The 1 lets ALSA resample when the hardware does not run at this rate.
    err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, channels,
                             rate, 1, latencyUs);
    if (err < 0) {
        error = "audio device \"" + device + "\" does not take " + std::to_string(rate) + " Hz " +
                std::to_string(channels) + "-channel 16-bit audio (" + Reason(err) + ")" +
                kHowToPick;
        // No AlsaOutput owns the handle yet, so it is closed here.
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<AlsaOutput>(new AlsaOutput(pcm, rate, channels, latencyUs));
}

AlsaOutput::AlsaOutput(snd_pcm_t* pcm_, unsigned rate_, unsigned channels_, unsigned latencyUs_)
    : pcm(pcm_), rate(rate_), channels(channels_), latencyUs(latencyUs_) {}

AlsaOutput::~AlsaOutput() {
    snd_pcm_close(pcm);
}

bool AlsaOutput::Write(const int16_t* frames, size_t frameCount, std::string& error) {
    while (frameCount > 0) {
        // May take fewer frames than offered. Of 1000 stereo frames with 600 taken, the pointer
        // moves on by 1200 samples and 400 frames remain.
        snd_pcm_sframes_t n = snd_pcm_writei(pcm, frames, frameCount);
        if (n < 0) {
            // Gets the device going again after an underrun, a suspend or an interrupted call; the
            // same frames are then offered again, not yet counted by Pace. Other errors come back
            // unchanged and end the write.
            n = snd_pcm_recover(pcm, static_cast<int>(n), 1);
            if (n < 0) {
                error = "the audio device failed: " + Reason(static_cast<int>(n));
                return false;
            }
            continue;
        }
        Pace(static_cast<size_t>(n));
        frames += static_cast<size_t>(n) * channels;
        frameCount -= static_cast<size_t>(n);
    }
    return true;
}

// Sleeps by the total since the start, not per write, so that rounding does not add up. At 44100
// Hz with a latency of 100000 us, 44100 frames written after 200000 us are due at 1000000, so it
// sleeps 700000. Behind schedule the result is negative and there is no sleep.
void AlsaOutput::Pace(size_t frameCount) {
    if (startUs < 0)
        startUs = NowUs();
    framesOut += frameCount;
    // Never run further ahead of the wall clock than the device's own buffer would.
    int64_t dueUs = startUs + static_cast<int64_t>(framesOut * 1000000 / rate);
    int64_t aheadUs = dueUs - NowUs() - static_cast<int64_t>(latencyUs);
    if (aheadUs > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(aheadUs));
}

void AlsaOutput::Drain() {
    snd_pcm_drain(pcm);
    // A device without real playback drains at once, so the rest of the sound's length is slept
    // here. Unlike in Pace the latency is not taken off, since the last frame is to be over.
    if (startUs >= 0) {
        int64_t dueUs = startUs + static_cast<int64_t>(framesOut * 1000000 / rate);
        int64_t leftUs = dueUs - NowUs();
        if (leftUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(leftUs));
    }
    // A drained or dropped PCM takes no frames until it is prepared again.
    snd_pcm_prepare(pcm);
    startUs = -1;
    framesOut = 0;
}

void AlsaOutput::Stop() {
    // Discards what is still queued instead of playing it out, and does not wait.
    snd_pcm_drop(pcm);
    snd_pcm_prepare(pcm);
    startUs = -1;
    framesOut = 0;
}
