/*
 * Reads a finished output back and measures its integrated loudness and sample peak with
 * libebur128. Files libsndfile does not recognise go to the libavformat reader instead; other
 * failures throw HostError.
 */
#include "Loudness.h"

#include "FfmpegLoudness.h"
#include "HostError.h"
#include "LibraryText.h"

#include <ebur128.h>
#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct CloseSndfile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// ebur128_destroy wants the address of a pointer and nulls it; here that is the deleter's own
// copy.
struct DestroyState {
    void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};

} // namespace

Loudness MeasureLoudness(int fd, const std::string& name) {
    // A path of its own gives the file an offset of its own, also for one without a
    // name (a scratch file).
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    SF_INFO info = {};
    // Held past sf_open because, without a file, sf_error and sf_strerror read an error state
    // shared by the whole process, which another thread's open could overwrite.
    std::unique_lock<std::mutex> opening(SndfileOpenLock());
    std::unique_ptr<SNDFILE, CloseSndfile> file(sf_open(path.c_str(), SFM_READ, &info));
    // A container libsndfile does not read is one libavformat wrote.
    if (!file && sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT)
        return MeasureLoudnessThroughFfmpeg(path, name);
    if (!file || info.channels <= 0 || info.samplerate <= 0)
        throw HostError(name + ": cannot read the output back to measure its loudness: " +
                        sf_strerror(file.get()));
    opening.unlock();
    std::unique_ptr<ebur128_state, DestroyState> state(ebur128_init(
        static_cast<unsigned>(info.channels), static_cast<unsigned long>(info.samplerate),
        EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK));
    if (!state)
        throw HostError(name + ": cannot measure the loudness of " + std::to_string(info.channels) +
                        " channels");
    // Read in blocks to bound memory: for stereo the buffer holds 16384 floats.
    constexpr sf_count_t kFrames = 8192;
    std::vector<float> buffer(static_cast<size_t>(kFrames) * static_cast<size_t>(info.channels));
    sf_count_t got;
    while ((got = sf_readf_float(file.get(), buffer.data(), kFrames)) > 0)
        ebur128_add_frames_float(state.get(), buffer.data(), static_cast<size_t>(got));
    Loudness loudness;
    // Silence is no failure: with nothing above the gate, libebur128 reports success and minus
    // infinity.
    if (ebur128_loudness_global(state.get(), &loudness.lufs) != EBUR128_SUCCESS)
        throw HostError(name + ": cannot measure the output's loudness");
    for (unsigned c = 0; c < static_cast<unsigned>(info.channels); c++) {
        // The file's peak is its loudest channel's, on a linear scale where 1.0 is full scale: 0.5
        // and 0.8 give 0.8.
        double peak = 0;
        ebur128_sample_peak(state.get(), c, &peak);
        loudness.peak = std::max(loudness.peak, peak);
    }
    return loudness;
}
