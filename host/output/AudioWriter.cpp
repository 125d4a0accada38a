/*
 * Turns buffers of interleaved samples into an audio file through libsndfile, whose bytes go out
 * through the FdSink. Write encodes at once or, where the plan's format has a codec, posts to the
 * EncoderThread, which calls the same Encode. Encode checks the room left, converts to the sample
 * form the plan asks for and writes; CheckWritten then turns a failure into a HostError or counts
 * the frames. Close must be called to learn of failures at the end, since the destructor closes
 * without reporting.
 */
#include "AudioWriter.h"

#include "Conversion.h"
#include "HostError.h"
#include "LibraryText.h"
#include "WideSamples.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

AudioWriter::AudioWriter(int fd, const std::string& fileName, const OutputPlan& outputPlan,
                         const Tags& tags)
    : name(fileName), sink(fd), plan(outputPlan) {
    SF_INFO info = {};
    info.samplerate = plan.rate;
    info.channels = plan.channels;
    info.format = plan.Format();
    // The lock is held until the error text of a failed open has been built, so no other open
    // under it comes between.
    std::unique_lock<std::mutex> opening(SndfileOpenLock());
    file = sf_open_virtual(FdSink::Io(), SFM_WRITE, &info, &sink);
    if (!file)
        throw HostError(
            name + ": cannot write: " + (sink.Error() ? sink.ErrorText() : SndfileReason(nullptr)));
    opening.unlock();
    if (plan.rf64Downgrade)
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // A constant bit rate, which the compression level picks.
    if (plan.bitRate > 0 && plan.container == SF_FORMAT_MPEG) {
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    }
    if (plan.compression >= 0) {
        double level = plan.compression;
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    WriteTags(file, plan.container, tags);
    // Started last: from here on Encode may run on the other thread, when the file's settings and
    // tags are already in place.
    if (plan.format && plan.format->codec)
        encoder = std::make_unique<EncoderThread>(
            plan.channels, [this](const int16_t* s, size_t n) { Encode(s, n); },
            [this](const float* s, size_t n) { Encode(s, n); });
}

AudioWriter::~AudioWriter() {
    // Joins the thread before the close, since an Encode still running uses file.
    encoder.reset();
    if (file)
        sf_close(file);
}

void AudioWriter::CheckRoom(size_t frames) {
    // The product is computed in 64 bits. At 4 bytes a frame, 1,073,741,824 frames make 4 GiB, and
    // the limit comes kHeaderRoom bytes sooner.
    if (plan.sizes32 &&
        (framesWritten + static_cast<int64_t>(frames)) * plan.frameBytes + kHeaderRoom >=
            (int64_t{1} << 32))
        throw HostError(name + ": the output would pass 4 GiB, more than its header can "
                               "describe; choose --format rf64, w64 or flac");
}

void AudioWriter::CheckWritten(sf_count_t put, size_t frames) {
    // The sink is asked first: it has the errno, and it knows of failures that put may not show.
    if (sink.Error())
        throw HostError(name + ": cannot write: " + sink.ErrorText());
    if (put != static_cast<sf_count_t>(frames))
        throw HostError(name + ": cannot write: " + SndfileReason(file));
    framesWritten += put;
}

void AudioWriter::Write(const int16_t* samples, size_t frames) {
    if (encoder)
        encoder->Post(samples, frames);
    else
        Encode(samples, frames);
}

void AudioWriter::Write(const float* samples, size_t frames) {
    if (encoder)
        encoder->Post(samples, frames);
    else
        Encode(samples, frames);
}

void AudioWriter::Encode(const int16_t* samples, size_t frames) {
    CheckRoom(frames);
    auto length = static_cast<sf_count_t>(frames);
    if (plan.samples == FileSamples::Int16) {
        CheckWritten(sf_writef_short(file, samples, length), frames);
        return;
    }
    size_t count = frames * static_cast<size_t>(plan.channels);
    if (plan.samples == FileSamples::Wide) {
        // libsndfile's int samples are left-justified 32-bit ones.
        ints.resize(count);
        // The shift is done unsigned because a sample may be negative: -1 becomes 0xFFFF0000,
        // which is -65536.
        for (size_t i = 0; i < count; i++)
            ints[i] = static_cast<int>(static_cast<uint32_t>(samples[i]) << 16);
        CheckWritten(sf_writef_int(file, ints.data(), length), frames);
        return;
    }
    floats.resize(count);
    Int16ToFloat(samples, floats.data(), count);
    CheckWritten(sf_writef_float(file, floats.data(), length), frames);
}

void AudioWriter::Encode(const float* samples, size_t frames) {
    CheckRoom(frames);
    size_t count = frames * static_cast<size_t>(plan.channels);
    sf_count_t put = 0;
    switch (plan.samples) {
    case FileSamples::Float:
        put = sf_writef_float(file, samples, static_cast<sf_count_t>(frames));
        break;
    case FileSamples::Lossy:
        // The caller's samples are const, so a copy is clamped: 1.25 becomes 1.0 and adds one to
        // clipped, which counts samples, not frames.
        floats.assign(samples, samples + count);
        for (float& s : floats)
            if (s > 1.0f || s < -1.0f) {
                s = std::clamp(s, -1.0f, 1.0f);
                clipped++;
            }
        put = sf_writef_float(file, floats.data(), static_cast<sf_count_t>(frames));
        break;
    case FileSamples::Wide: {
        double scale = plan.wideScale;
        // A scale of 8388608 (2^23) goes with 8, the bits between a 24-bit sample and a
        // left-justified 32-bit one; any other scale goes with 0.
        ToWideSamples(samples, count, scale, scale == 8388608.0 ? 8 : 0, ints, clipped);
        put = sf_writef_int(file, ints.data(), static_cast<sf_count_t>(frames));
        break;
    }
    case FileSamples::Int16:
        throw std::logic_error(name + ": float samples for a file of 16-bit ones");
    }
    CheckWritten(put, frames);
}

void AudioWriter::Close() {
    // If Drain rethrows a failed write, file is still set and the destructor closes it. The reset
    // joins the thread, so nothing else touches file or framesWritten below.
    if (encoder) {
        encoder->Drain();
        encoder.reset();
    }
    // Closing may still write headers and last blocks, so the sink is asked again afterwards.
    // Clearing file keeps the destructor from closing it twice.
    int status = sf_close(file);
    file = nullptr;
    // libsndfile leaves these unreadable without a frame (FLAC and MP3 empty, Opus
    // without its end).
    if (framesWritten == 0 && plan.needsAFrame)
        throw HostError(name + ": no audio to write: " + plan.format->article +
                        " needs at least one frame");
    if (sink.Error())
        throw HostError(name + ": cannot finish the file: " + sink.ErrorText());
    if (status != 0)
        throw HostError(name + ": cannot finish the file: " + SndfileReason(nullptr));
}
