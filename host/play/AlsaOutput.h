// Playback of 16-bit interleaved frames through an ALSA device.
#ifndef EQHOST_ALSA_OUTPUT_H
#define EQHOST_ALSA_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

class AlsaOutput {
public:
    // Opens device for rate and channels with a short buffer (latencyUs), so that a
    // change to the audio is heard soon after it is made. Null with error set on failure.
    static std::unique_ptr<AlsaOutput> Open(const std::string& device, unsigned rate,
                                            unsigned channels, unsigned latencyUs,
                                            std::string& error);
    ~AlsaOutput();
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    // Plays frames, waiting while the device's buffer is full. Devices that take any
    // amount at once (the null device) are paced to real time, so playback lasts as long
    // as the audio everywhere. Recovers from an underrun; false with error on failure.
    bool Write(const int16_t* frames, size_t frameCount, std::string& error);
    // Waits until everything written has been played.
    void Drain();
    // Stops at once, dropping what is buffered; the next Write starts afresh.
    void Stop();

    unsigned Rate() const { return rate; }

private:
    AlsaOutput(snd_pcm_t* pcm, unsigned rate, unsigned channels, unsigned latencyUs);
    void Pace(size_t frameCount);

    snd_pcm_t* pcm;
    unsigned rate;
    unsigned channels;
    unsigned latencyUs;
    int64_t startUs = -1;   // wall clock at the first frame since the last Stop
    uint64_t framesOut = 0; // frames written since then
};

#endif
