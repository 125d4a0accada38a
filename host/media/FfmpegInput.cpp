#include "FfmpegInput.h"

#include "DecodedSample.h"
#include "HostError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int kIoBuffer = 1 << 16;
constexpr const char* kPipeMessage = ": this file cannot be read from a pipe: its container "
                                     "needs to seek further back than eqhost keeps; give it as "
                                     "a file";

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string AvText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// libavformat's metadata keys and libsndfile's tag kinds they fill.
struct KeyKind {
    const char* key;
    int kind;
};
constexpr KeyKind kTagKeys[] = {
    {"title", SF_STR_TITLE},       {"artist", SF_STR_ARTIST},       {"album", SF_STR_ALBUM},
    {"date", SF_STR_DATE},         {"comment", SF_STR_COMMENT},     {"genre", SF_STR_GENRE},
    {"track", SF_STR_TRACKNUMBER}, {"copyright", SF_STR_COPYRIGHT}, {"license", SF_STR_LICENSE},
};

// " 00000000 00000840 000001CA 00000000003F31F6": the encoder's delay, its padding and
// the true length in frames; false where the text is no such tag.
bool ParseSmpb(const char* text, int64_t& delay, int64_t& length) {
    unsigned zero = 0, front = 0, back = 0;
    unsigned long long total = 0;
    if (std::sscanf(text, " %8x %8x %8x %16llx", &zero, &front, &back, &total) != 4)
        return false;
    delay = front;
    length = static_cast<int64_t>(std::min<unsigned long long>(total, INT64_MAX));
    return length > 0;
}

bool IntegerFormat(AVSampleFormat format) {
    AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 ||
           packed == AV_SAMPLE_FMT_S32 || packed == AV_SAMPLE_FMT_S64;
}

} // namespace

FfmpegInput::FfmpegInput(InputBytes& input, const std::string& name, int track,
                         const std::string& unrecognised)
    : bytes(input), path(name) {
    try {
        Open(track, unrecognised);
    } catch (...) {
        Release();
        throw;
    }
}

FfmpegInput::~FfmpegInput() {
    Release();
}

void FfmpegInput::Release() {
    swr_free(&converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

int FfmpegInput::ReadPacket(void* user, uint8_t* buffer, int size) {
    auto* self = static_cast<FfmpegInput*>(user);
    int64_t got = self->bytes.ReadAt(self->position, buffer, size);
    if (got <= 0)
        return AVERROR_EOF;
    self->position += got;
    self->reached = std::max(self->reached, self->position);
    return static_cast<int>(got);
}

int64_t FfmpegInput::SeekTo(void* user, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegInput*>(user);
    int64_t length = self->bytes.Length();
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return length >= 0 ? length : AVERROR(ENOSYS);
    int64_t target = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? self->position + offset
                     : length >= 0        ? length + offset
                                          : -1;
    if (target < 0)
        return AVERROR(EINVAL);
    self->position = target;
    return target;
}

int FfmpegInput::Interrupt(void* user) {
    auto* self = static_cast<FfmpegInput*>(user);
    return self->deadline > 0 && Now() > self->deadline ? 1 : 0;
}

void FfmpegInput::Open(int track, const std::string& unrecognised) {
    // What libavformat and libavcodec would print of a file's faults reaches the user as
    // the reader's own message (Damage, or the refusal), once.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (!buffer)
        throw HostError(path + ": out of memory");
    io = avio_alloc_context(buffer, kIoBuffer, 0, this, ReadPacket, nullptr, SeekTo);
    if (!io) {
        av_free(buffer);
        throw HostError(path + ": out of memory");
    }
    io->seekable = bytes.Stream() ? 0 : AVIO_SEEKABLE_NORMAL;
    format = avformat_alloc_context();
    if (!format)
        throw HostError(path + ": out of memory");
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->probesize = FfmpegLimits::kProbeBytes;
    format->format_probesize = static_cast<int>(FfmpegLimits::kProbeBytes);
    format->max_analyze_duration = FfmpegLimits::kAnalyzeMicroseconds;
    format->max_streams = FfmpegLimits::kMaxStreams;
    format->interrupt_callback = {Interrupt, this};
    // The audio is in the bytes given: a file that names others to read (a playlist, a
    // concat list, a reference to outside media) gets none of them opened, by this
    // context or by those its demuxer makes (which take its list of protocols).
    if (av_opt_set(format, "protocol_whitelist", "none", 0) < 0)
        throw HostError(path + ": out of memory");
    deadline = Now() + FfmpegLimits::kOpenSeconds;

    // A file that fails to open frees the context itself.
    int code = avformat_open_input(&format, nullptr, nullptr, nullptr);
    if (code < 0) {
        bool late = deadline > 0 && Now() > deadline;
        if (bytes.LostSeek())
            throw HostError(path + kPipeMessage);
        throw UnreadableInput(path + ": not an audio file eqhost can read: " +
                              (late ? "its header took too long to read" : unrecognised));
    }
    code = avformat_find_stream_info(format, nullptr);
    bool late = Now() > deadline;
    deadline = 0;
    if (late)
        throw UnreadableInput(path + ": not an audio file eqhost can read: its streams took "
                                     "too long to find");
    if (code < 0)
        throw UnreadableInput(path + ": not an audio file eqhost can read: " + AvText(code));
    demuxer = format->iformat->name;
    // A demuxer that read a stream past the bytes it keeps and went back (an MP4 file
    // whose index follows its audio) would find those bytes gone at the first packet.
    if (bytes.Stream() && reached > InputBytes::kKept && position < reached)
        throw HostError(path + kPipeMessage);

    for (unsigned i = 0; i < format->nb_streams; i++)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            audioStreams.push_back(static_cast<int>(i));
    if (audioStreams.empty())
        throw UnreadableInput(path + ": not an audio file eqhost can read: it holds no audio "
                                     "stream");
    if (track > AudioTracks())
        throw HostError(path + ": --track " + std::to_string(track) + ": the file has " +
                        (AudioTracks() == 1 ? std::string("1 audio track")
                                            : std::to_string(AudioTracks()) + " audio tracks"));
    stream = audioStreams[static_cast<size_t>(std::max(track, 1) - 1)];
    otherStreams = format->nb_streams > 1;
    for (unsigned i = 0; i < format->nb_streams; i++)
        if (static_cast<int>(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;

    AVStream* audio = format->streams[stream];
    const AVCodecParameters* parameters = audio->codecpar;
    const AVCodec* found = avcodec_find_decoder(parameters->codec_id);
    if (!found)
        throw UnreadableInput(path + ": not an audio file eqhost can read: no decoder for its " +
                              avcodec_get_name(parameters->codec_id) + " audio");
    codec = found->name;
    rate = parameters->sample_rate;
    channels = parameters->ch_layout.nb_channels;
    if (channels <= 0 || rate <= 0)
        throw UnreadableInput(path + ": not an audio file eqhost can read: its " + codec +
                              " stream announces no audio");
    if (channels > FfmpegLimits::kMaxChannels || rate > FfmpegLimits::kMaxRate)
        throw UnreadableInput(
            path + ": not an audio file eqhost can read: " + std::to_string(channels) +
            (channels == 1 ? " channel" : " channels") + " at " + std::to_string(rate) +
            " Hz is more than eqhost takes (" + std::to_string(FfmpegLimits::kMaxChannels) +
            " channels, " + std::to_string(FfmpegLimits::kMaxRate) + " Hz)");

    decoder = avcodec_alloc_context3(found);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!decoder || !packet || !frame)
        throw HostError(path + ": out of memory");
    if (avcodec_parameters_to_context(decoder, parameters) < 0 ||
        (code = avcodec_open2(decoder, found, nullptr)) < 0)
        throw UnreadableInput(path + ": not an audio file eqhost can read: its " + codec +
                              " stream cannot be decoded: " + AvText(code));
    int bits = parameters->bits_per_raw_sample;
    AVSampleFormat sampleFormat = decoder->sample_fmt;
    AVSampleFormat packed = av_get_packed_sample_fmt(sampleFormat);
    exact16 = packed == AV_SAMPLE_FMT_U8 || packed == AV_SAMPLE_FMT_S16 ||
              (IntegerFormat(sampleFormat) && bits > 0 && bits <= 16);

    double seconds = -1;
    if (audio->duration > 0 && audio->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(audio->duration) * av_q2d(audio->time_base);
    else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    if (seconds > FfmpegLimits::kMaxSeconds)
        throw UnreadableInput(path + ": not an audio file eqhost can read: it announces " +
                              std::to_string(static_cast<int64_t>(seconds / 3600)) +
                              " hours of audio");
    if (seconds >= 0)
        announced = std::llround(seconds * rate);
    // The length a header tells, not one estimated from the bit rate; in a file of one
    // stream only, as libavformat gives every stream the longest one's where the
    // container tells no stream's own.
    announcedByHeader = seconds >= 0 && format->nb_streams == 1 &&
                        format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;

    bitRate = parameters->bit_rate > 0 ? parameters->bit_rate : 0;
    if (bitRate == 0 && format->nb_streams == 1 && format->bit_rate > 0)
        bitRate = format->bit_rate;
    ReadTagsFrom();

    // An M4A file of iTunes tells its encoder's delay and padding in a tag instead of an
    // edit list; it applies where libavformat asks for no skip of its own (see Refill).
    const AVDictionaryEntry* smpb = av_dict_get(format->metadata, "iTunSMPB", nullptr, 0);
    // A tag telling of more frames than the longest audio eqhost takes is not believed:
    // the output would be planned for that length.
    int64_t delay = 0, length = 0;
    if (smpb && ParseSmpb(smpb->value, delay, length) &&
        static_cast<double>(length) <= FfmpegLimits::kMaxSeconds * rate) {
        frontTrim = delay;
        trueLength = length;
        announced = length;
        announcedByHeader = true;
    }
}

void FfmpegInput::ReadTagsFrom() {
    // The container's tags, then the stream's where the container has none of a kind
    // (Matroska and Ogg keep them with the stream).
    for (const AVDictionary* dictionary : {format->metadata, format->streams[stream]->metadata})
        for (const KeyKind& entry : kTagKeys) {
            const AVDictionaryEntry* found = av_dict_get(dictionary, entry.key, nullptr, 0);
            if (!found || !*found->value)
                continue;
            if (std::none_of(tags.begin(), tags.end(),
                             [&](const auto& tag) { return tag.first == entry.kind; }))
                tags.emplace_back(entry.kind, found->value);
        }
}

void FfmpegInput::Fail(const std::string& why) {
    if (damage.empty())
        damage = why;
    ended = true;
}

bool FfmpegInput::TakeFrame() {
    if (frame->sample_rate != rate || frame->ch_layout.nb_channels != channels) {
        Fail("its audio changes from " + std::to_string(channels) + " channels at " +
             std::to_string(rate) + " Hz midway");
        return false;
    }
    if (frame->nb_samples <= 0)
        return false;
    if (static_cast<int64_t>(frame->nb_samples) * channels > FfmpegLimits::kMaxFrameSamples) {
        Fail("a decoded frame of " + std::to_string(frame->nb_samples) + " frames");
        return false;
    }
    // A decoder may change its sample format midway (WavPack in Matroska does, block by
    // block): the converter reads its input as the format it was made for, so it is made
    // anew for the frame's.
    auto from = static_cast<AVSampleFormat>(frame->format);
    if (converter && frame->format != converterFrom)
        swr_free(&converter);
    if (!converter) {
        converterFrom = frame->format;
        AVSampleFormat to = exact16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLT;
        if (swr_alloc_set_opts2(&converter, &frame->ch_layout, to, rate, &frame->ch_layout, from,
                                rate, 0, nullptr) < 0 ||
            swr_init(converter) < 0) {
            Fail("libswresample cannot convert its samples");
            return false;
        }
    }
    size_t count = static_cast<size_t>(frame->nb_samples) * static_cast<size_t>(channels);
    uint8_t* out[1];
    if (exact16) {
        pending16.resize(count);
        out[0] = reinterpret_cast<uint8_t*>(pending16.data());
    } else {
        pendingFloat.resize(count);
        out[0] = reinterpret_cast<uint8_t*>(pendingFloat.data());
    }
    int got = swr_convert(converter, out, frame->nb_samples,
                          const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0) {
        Fail("libswresample cannot convert its samples");
        return false;
    }
    pendingFrames = static_cast<size_t>(got);
    pendingAt = 0;
    return got > 0;
}

bool FfmpegInput::Refill() {
    while (!ended) {
        int code = avcodec_receive_frame(decoder, frame);
        if (code == 0) {
            bool took = TakeFrame();
            av_frame_unref(frame);
            if (took)
                return true;
            continue;
        }
        if (code == AVERROR_EOF) {
            ended = true;
            // libavformat takes a file cut short for one that ends there: what its
            // header announces tells them apart. Within a tenth of a second and a
            // hundredth of the length, a lossy codec's delay and padding and a header's
            // rounding are no loss.
            int64_t missing = announced - delivered;
            if (announcedByHeader && missing > announced / 100 && missing > rate / 10)
                Fail("the file ends short of the " + std::to_string(announced) +
                     " frames its header announces");
            return false;
        }
        if (code != AVERROR(EAGAIN)) {
            Fail("libavcodec: " + AvText(code));
            return false;
        }
        if (flushed) {
            ended = true;
            return false;
        }
        code = av_read_frame(format, packet);
        if (code < 0) {
            // A demuxer that trips over the end after every frame its header announced
            // (WavPack's on a pipe) lost nothing.
            bool whole = announced >= 0 &&
                         delivered + static_cast<int64_t>(pendingFrames - pendingAt) >= announced;
            if (code != AVERROR_EOF && !bytes.LostSeek() && !whole)
                Fail("libavformat: " + AvText(code));
            else if (bytes.LostSeek())
                Fail("its container needs to seek further back than a pipe allows");
            flushed = true;
            avcodec_send_packet(decoder, nullptr);
            continue;
        }
        if (packet->stream_index == stream) {
            if (firstPacket) {
                firstPacket = false;
                // libavformat asks libavcodec to skip the delay itself: the tag is not needed.
                if (av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, nullptr)) {
                    frontTrim = 0;
                    trueLength = -1;
                }
            }
            code = avcodec_send_packet(decoder, packet);
            // A damaged packet is dropped, as players do; the decoder goes on.
            if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA)
                Fail("libavcodec: " + AvText(code));
        }
        av_packet_unref(packet);
    }
    return false;
}

size_t FfmpegInput::Available() {
    for (;;) {
        if (pendingAt >= pendingFrames && !Refill())
            return 0;
        size_t left = pendingFrames - pendingAt;
        if (frontTrim > 0) {
            size_t drop =
                static_cast<size_t>(std::min<int64_t>(frontTrim, static_cast<int64_t>(left)));
            pendingAt += drop;
            frontTrim -= static_cast<int64_t>(drop);
            continue;
        }
        if (trueLength >= 0)
            left = static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(left), trueLength - delivered));
        return left;
    }
}

template <typename Copy> size_t FfmpegInput::Deliver(size_t maxFrames, Copy copy) {
    size_t done = 0;
    while (done < maxFrames) {
        size_t take = std::min(Available(), maxFrames - done);
        if (take == 0)
            break;
        copy(done, take);
        pendingAt += take;
        done += take;
        delivered += static_cast<int64_t>(take);
    }
    return done;
}

size_t FfmpegInput::Read(int16_t* samples, size_t maxFrames) {
    auto width = static_cast<size_t>(channels);
    return Deliver(maxFrames, [&](size_t done, size_t take) {
        if (exact16)
            std::memcpy(samples + done * width, pending16.data() + pendingAt * width,
                        take * width * sizeof(int16_t));
        else
            for (size_t i = 0; i < take * width; i++)
                samples[done * width + i] = ToInt16(pendingFloat[pendingAt * width + i]);
    });
}

size_t FfmpegInput::Read(float* samples, size_t maxFrames) {
    auto width = static_cast<size_t>(channels);
    return Deliver(maxFrames, [&](size_t done, size_t take) {
        for (size_t i = 0; i < take * width; i++) {
            float value = exact16 ? static_cast<float>(pending16[pendingAt * width + i]) / 32768.0f
                                  : pendingFloat[pendingAt * width + i];
            samples[done * width + i] = FiniteSample(value);
        }
    });
}
