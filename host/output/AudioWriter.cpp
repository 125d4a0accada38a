#include "AudioWriter.h"

#include "HostError.h"
#include "LibraryText.h"

#include <algorithm>
#include <cmath>

AudioWriter::AudioWriter(int fd, const std::string& fileName, const OutputChoice& outputChoice,
                         const Tags& tags, double quality)
    : name(fileName), sink(fd), choice(outputChoice), container(choice.format & SF_FORMAT_TYPEMASK),
      encoding(choice.format & SF_FORMAT_SUBMASK) {
    SF_INFO info = {};
    info.samplerate = choice.rate;
    info.channels = choice.channels;
    info.format = choice.format;
    if (!sf_format_check(&info))
        throw HostError(name + ": libsndfile cannot write this format");
    file = sf_open_virtual(FdSink::Io(), SFM_WRITE, &info, &sink);
    if (!file)
        throw HostError(
            name + ": cannot write: " + (sink.Error() ? sink.ErrorText() : SndfileReason(nullptr)));
    if (choice.rf64Downgrade)
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    bool lossy = encoding == SF_FORMAT_VORBIS || encoding == SF_FORMAT_OPUS ||
                 encoding == SF_FORMAT_MPEG_LAYER_III;
    if (lossy && quality >= 0) {
        // The codecs' one common setting: 0 is the best quality, 1 the smallest file;
        // LAME refuses 1 in its variable bitrate mode.
        double level = std::clamp(1.0 - quality / 10.0, 0.0,
                                  encoding == SF_FORMAT_MPEG_LAYER_III ? 0.99 : 1.0);
        sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    }
    WriteTags(file, tags);
}

AudioWriter::~AudioWriter() {
    if (file)
        sf_close(file);
}

void AudioWriter::CheckRoom(size_t frames) {
    bool sizes32 = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
                   container == SF_FORMAT_AIFF || container == SF_FORMAT_AU;
    int64_t block = static_cast<int64_t>(choice.channels) * std::max(1, SampleBytes(encoding));
    if (sizes32 &&
        (framesWritten + static_cast<int64_t>(frames)) * block + kHeaderRoom >= (int64_t{1} << 32))
        throw HostError(name + ": the output would pass 4 GiB, more than its header can "
                               "describe; choose --format rf64, w64 or flac");
}

void AudioWriter::CheckWritten(sf_count_t put, size_t frames) {
    if (sink.Error())
        throw HostError(name + ": cannot write: " + sink.ErrorText());
    if (put != static_cast<sf_count_t>(frames))
        throw HostError(name + ": cannot write: " + SndfileReason(file));
    framesWritten += put;
}

void AudioWriter::Write(const int16_t* samples, size_t frames) {
    CheckRoom(frames);
    size_t count = frames * static_cast<size_t>(choice.channels);
    sf_count_t put;
    if (SampleBytes(encoding) >= 3 && !IsFloatEncoding(encoding)) {
        // libsndfile's int samples are left-justified 32-bit ones.
        ints.resize(count);
        for (size_t i = 0; i < count; i++)
            ints[i] = static_cast<int>(static_cast<uint32_t>(samples[i]) << 16);
        put = sf_writef_int(file, ints.data(), static_cast<sf_count_t>(frames));
    } else if (IsFloatEncoding(encoding) || encoding == SF_FORMAT_VORBIS ||
               encoding == SF_FORMAT_OPUS || encoding == SF_FORMAT_MPEG_LAYER_III) {
        floats.resize(count);
        Int16ToFloat(samples, floats.data(), count);
        put = sf_writef_float(file, floats.data(), static_cast<sf_count_t>(frames));
    } else {
        put = sf_writef_short(file, samples, static_cast<sf_count_t>(frames));
    }
    CheckWritten(put, frames);
}

void AudioWriter::Write(const float* samples, size_t frames) {
    CheckRoom(frames);
    size_t count = frames * static_cast<size_t>(choice.channels);
    sf_count_t put;
    if (IsFloatEncoding(encoding)) {
        put = sf_writef_float(file, samples, static_cast<sf_count_t>(frames));
    } else if (encoding == SF_FORMAT_VORBIS || encoding == SF_FORMAT_OPUS ||
               encoding == SF_FORMAT_MPEG_LAYER_III) {
        floats.assign(samples, samples + count);
        for (float& s : floats)
            if (s > 1.0f || s < -1.0f) {
                s = std::clamp(s, -1.0f, 1.0f);
                clipped++;
            }
        put = sf_writef_float(file, floats.data(), static_cast<sf_count_t>(frames));
    } else if (SampleBytes(encoding) >= 3 || encoding == SF_FORMAT_ALAC_20 ||
               encoding == SF_FORMAT_ALAC_24 || encoding == SF_FORMAT_ALAC_32) {
        // Rounded at the file's own resolution; its noise floor is far below the
        // 16-bit samples the equalizer made.
        double scale = encoding == SF_FORMAT_PCM_32 || encoding == SF_FORMAT_ALAC_32 ? 2147483648.0
                                                                                     : 8388608.0;
        int shift = scale == 8388608.0 ? 8 : 0;
        ints.resize(count);
        for (size_t i = 0; i < count; i++) {
            double y = std::nearbyint(static_cast<double>(samples[i]) * scale);
            if (y >= scale || y < -scale) {
                clipped++;
                y = std::clamp(y, -scale, scale - 1);
            }
            ints[i] = static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(y)) << shift);
        }
        put = sf_writef_int(file, ints.data(), static_cast<sf_count_t>(frames));
    } else {
        shorts.resize(count);
        clipped += FloatToInt16(samples, shorts.data(), count, dither);
        put = sf_writef_short(file, shorts.data(), static_cast<sf_count_t>(frames));
    }
    CheckWritten(put, frames);
}

void AudioWriter::Close() {
    int status = sf_close(file);
    file = nullptr;
    // libsndfile leaves these unreadable without a frame (FLAC and MP3 empty, Opus
    // without its end).
    if (framesWritten == 0 &&
        (container == SF_FORMAT_FLAC || container == SF_FORMAT_MPEG || encoding == SF_FORMAT_OPUS))
        throw HostError(name + ": no audio to write: " +
                        (container == SF_FORMAT_FLAC   ? "a FLAC"
                         : container == SF_FORMAT_MPEG ? "an MP3"
                                                       : "an Opus") +
                        " file needs at least one frame");
    if (sink.Error())
        throw HostError(name + ": cannot finish the file: " + sink.ErrorText());
    if (status != 0)
        throw HostError(name + ": cannot finish the file: " + SndfileReason(nullptr));
}
