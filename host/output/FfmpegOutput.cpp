/*
 * Encodes interleaved samples with libavcodec and muxes the packets with libavformat into an open
 * descriptor. Write converts samples to the plan's kind, Put gathers them in one reused frame,
 * SendFrame encodes it, and Drain writes the packets that come out. When the plan copies from an
 * input, Drain first has CopyUntil bring the input's other packets up to the same time. The
 * muxer's bytes reach the file through WriteBytes and SeekBytes, which share a position, a length
 * and the first write error. Close has to be called to finish the file: the destructor only frees.
 */
#include "FfmpegOutput.h"

#include "FdSink.h"
#include "FfmpegInput.h"
#include "HostError.h"
#include "Remux.h"
#include "WideSamples.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Size in bytes (65536) of the buffer libavformat fills before it hands the bytes to WriteBytes.
constexpr int kIoBuffer = 1 << 16;
// The frames a frame holds for an encoder that takes any number.
constexpr int kVariableFrame = 4096;

// The first letter is lowered because the text follows a colon in the messages. The cast to
// unsigned char matters: tolower is undefined for a negative char.
std::string AvReason(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    std::string reason = text;
    if (!reason.empty())
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

// libavformat's names of libsndfile's tag kinds.
struct MetadataKey {
    int kind;
    const char* key;
};
// AddStreams looks each tag kind up here; a kind without a row is not written.
constexpr MetadataKey kMetadataKeys[] = {
    {SF_STR_TITLE, "title"},       {SF_STR_COPYRIGHT, "copyright"}, {SF_STR_ARTIST, "artist"},
    {SF_STR_COMMENT, "comment"},   {SF_STR_DATE, "date"},           {SF_STR_ALBUM, "album"},
    {SF_STR_TRACKNUMBER, "track"}, {SF_STR_GENRE, "genre"}};

// The encoder's sample format for samples: 16-bit integers, wider integers or float,
// planar or interleaved; AV_SAMPLE_FMT_NONE where it takes none of them.
AVSampleFormat PickSampleFormat(const AVCodec* codec, FileSamples samples) {
    AVSampleFormat planar = AV_SAMPLE_FMT_FLTP, packed = AV_SAMPLE_FMT_FLT;
    if (samples == FileSamples::Int16)
        planar = AV_SAMPLE_FMT_S16P, packed = AV_SAMPLE_FMT_S16;
    else if (samples == FileSamples::Wide)
        planar = AV_SAMPLE_FMT_S32P, packed = AV_SAMPLE_FMT_S32;
    // The encoder's own order decides between planar and packed: for float samples and a list of
    // S32P, FLTP, FLT the answer is FLTP. A codec without a list falls through to
    // AV_SAMPLE_FMT_NONE.
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; f++)
        if (*f == planar || *f == packed)
            return *f;
    return AV_SAMPLE_FMT_NONE;
}

// Frames of interleaved samples of T's size from bytes into planes, from frame at on.
template <typename T>
void Deinterleave(const uint8_t* bytes, uint8_t* const* planes, size_t at, size_t frames,
                  size_t channels) {
    // T stands for a sample's size and not its type, since the bytes are copied unchanged. With 2
    // channels and a 2-byte T, frame 3 of channel 1 is sample 3 * 2 + 1 = 7, read at byte 14 and
    // stored at index at + 3 of planes[1].
    for (size_t c = 0; c < channels; c++) {
        T* to = reinterpret_cast<T*>(planes[c]) + at;
        for (size_t f = 0; f < frames; f++)
            std::memcpy(to + f, bytes + (f * channels + c) * sizeof(T), sizeof(T));
    }
}

} // namespace

// The order of the steps matters: the output context comes first because OpenEncoder reads its
// container flags, the encoder comes before AddStreams, which copies its parameters, and the
// streams must exist before the header is written.
FfmpegOutput::FfmpegOutput(int out, const std::string& fileName, const OutputPlan& outputPlan,
                           const Tags& tags, const ExtraTags& extra)
    : name(fileName), plan(outputPlan), fd(out) {
    // libavformat's and libavcodec's notes would mix with eqhost's own messages. Set
    // once: the jobs of a batch write their outputs at the same time.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    try {
        // Output starts at the descriptor's current offset. From here on the offset is kept in
        // position, as pwrite does not move the descriptor's own.
        position = lseek(fd, 0, SEEK_CUR);
        if (position < 0)
            position = 0;
        length = position;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        io = buffer ? avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, WriteBytes, SeekBytes)
                    : nullptr;
        if (!io) {
            // The buffer belongs to the I/O context only once that exists, so here it is freed by
            // hand; av_free accepts null.
            av_free(buffer);
            Fail("cannot write", AVERROR(ENOMEM));
        }
        int status = avformat_alloc_output_context2(&output, nullptr, plan.muxer.c_str(), nullptr);
        if (status < 0)
            Fail("cannot write " + plan.muxer, status);
        output->pb = io;
        OpenEncoder();
        if (!plan.copyFrom.empty())
            OpenCopiedInput();
        AddStreams(tags, extra);
        status = avformat_write_header(output, nullptr);
        if (status < 0)
            Fail("cannot write", status);
        headerWritten = true;
        // Packets stamped at or before time 0 go in ahead of the first audio packet.
        if (input)
            CopyUntil(0);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was made so
        // far is freed here.
        Release();
        throw;
    }
}

FfmpegOutput::~FfmpegOutput() {
    Release();
}

// Works on a half-built object too, since the free functions used here accept null. The output
// context goes before the I/O context it points to.
void FfmpegOutput::Release() {
    av_packet_free(&pending);
    avformat_close_input(&input);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // This call takes the pointer by value, unlike the others, so the member is cleared by hand.
    avformat_free_context(output);
    output = nullptr;
    if (io) {
        // The buffer is freed through io, not through the pointer first allocated, because
        // libavformat may have replaced it; avio_context_free leaves it alone.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

// A failed write is reported in preference to status, which may be no more than its echo through
// libavformat.
void FfmpegOutput::Fail(const std::string& what, int status) const {
    if (error)
        throw HostError(name + ": " + what + ": " + WriteFailureText(error, fd));
    throw HostError(name + ": " + what + ": " + AvReason(status));
}

// libavformat's write callback: either writes the whole block or records an errno. Once error is
// set, later calls fail at once with the same code, so nothing is written after a gap.
int FfmpegOutput::WriteBytes(void* self, uint8_t* bytes, int size) {
    auto* out = static_cast<FfmpegOutput*>(self);
    if (out->error)
        return AVERROR(out->error);
    int done = 0;
    while (done < size) {
        ssize_t put =
            pwrite(out->fd, bytes + done, static_cast<size_t>(size - done), out->position + done);
        // A signal may interrupt the write before a byte is written; the same range is then tried
        // again.
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would loop forever, so it counts as EIO.
        if (put <= 0) {
            out->error = put < 0 ? errno : EIO;
            return AVERROR(out->error);
        }
        done += static_cast<int>(put);
    }
    out->position += done;
    // A muxer seeks back to patch its header, so position may lie below the end; length keeps the
    // furthest end reached.
    out->length = std::max(out->length, out->position);
    return done;
}

// Moves position without touching the descriptor; the next pwrite uses it. AVSEEK_FORCE is a hint
// that may be or-ed into whence, and is masked off before the switch.
int64_t FfmpegOutput::SeekBytes(void* self, int64_t offset, int whence) {
    auto* out = static_cast<FfmpegOutput*>(self);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        // A question about the size, not a seek: position stays as it was.
        return out->length;
    case SEEK_SET:
        out->position = offset;
        break;
    case SEEK_CUR:
        out->position += offset;
        break;
    case SEEK_END:
        // With length 1000 and offset -8 the next write lands at 992.
        out->position = out->length + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return out->position;
}

void FfmpegOutput::OpenEncoder() {
    const FfmpegFacts& facts = *plan.format->ffmpeg;
    const AVCodec* codec = avcodec_find_encoder_by_name(facts.encoder);
    if (!codec)
        throw HostError(name + ": this FFmpeg has no " + facts.encoder + " encoder");
    AVSampleFormat format = PickSampleFormat(codec, plan.samples);
    if (format == AV_SAMPLE_FMT_NONE)
        throw HostError(name + ": the " + facts.encoder +
                        " encoder takes no sample format "
                        "eqhost gives it");
    encoder = avcodec_alloc_context3(codec);
    if (!encoder)
        Fail("cannot write", AVERROR(ENOMEM));
    encoder->sample_rate = plan.rate;
    encoder->sample_fmt = format;
    av_channel_layout_default(&encoder->ch_layout, plan.channels);
    encoder->time_base = AVRational{1, plan.rate};
    // Wide samples sit in the top 24 bits of 32-bit integers; this tells the encoder that the low
    // 8 carry nothing.
    if (plan.samples == FileSamples::Wide)
        encoder->bits_per_raw_sample = 24;
    // Without a bit rate in the plan the encoder keeps its default.
    if (plan.bitRate > 0)
        encoder->bit_rate = plan.bitRate;
    // A FLAC file as libsndfile writes one: the tags are the input's, without an
    // encoder tag of libavformat's own.
    if (codec->id == AV_CODEC_ID_FLAC)
        output->flags |= AVFMT_FLAG_BITEXACT;
    // Such a container stores the codec's setup data in its header instead of in the packets. The
    // encoder has to know before avcodec_open2.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(encoder, codec, nullptr);
    if (status < 0)
        Fail("cannot encode " + std::to_string(plan.channels) + " channels at " +
                 std::to_string(plan.rate) + " Hz with " + facts.encoder,
             status);
    sampleBytes = av_get_bytes_per_sample(format);
    planar = av_sample_fmt_is_planar(format) != 0;
    // The encoder sets frame_size while it opens, so it is read after that. An encoder with a
    // fixed 1024 gets frames of 1024; one that takes any number gets kVariableFrame.
    frameSize = encoder->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
                    ? encoder->frame_size
                    : kVariableFrame;
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!frame || !packet)
        Fail("cannot write", AVERROR(ENOMEM));
    frame->format = format;
    frame->sample_rate = plan.rate;
    frame->nb_samples = frameSize;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    // Allocates by the format, sample count and channel layout set just above, so those have to
    // come first.
    status = av_frame_get_buffer(frame, 0);
    if (status < 0)
        Fail("cannot write", status);
}

void FfmpegOutput::OpenCopiedInput() {
    // The input was read under these bounds already; opened again by its path, it gets
    // the same ones, and only the file protocol: nothing it names is followed.
    input = avformat_alloc_context();
    if (!input)
        Fail("cannot write", AVERROR(ENOMEM));
    input->probesize = FfmpegLimits::kProbeBytes;
    input->format_probesize = static_cast<int>(FfmpegLimits::kProbeBytes);
    input->max_analyze_duration = FfmpegLimits::kAnalyzeMicroseconds;
    input->max_streams = FfmpegLimits::kMaxStreams;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // A failure frees the context itself.
    int status = avformat_open_input(&input, plan.copyFrom.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (status >= 0)
        status = avformat_find_stream_info(input, nullptr);
    if (status < 0)
        throw HostError(name + ": cannot read the other streams of " + plan.copyFrom + ": " +
                        AvReason(status));
    // AddStreams adds the new audio when it meets this stream. With an index out of range it would
    // add none, and audioIndex would stay at 0, whatever stream that is.
    if (plan.copyStream < 0 || plan.copyStream >= static_cast<int>(input->nb_streams))
        throw HostError(name + ": " + plan.copyFrom + " has no stream " +
                        std::to_string(plan.copyStream));
    pending = av_packet_alloc();
    if (!pending)
        Fail("cannot write", AVERROR(ENOMEM));
}

void FfmpegOutput::CopyTags(const AVDictionary* from, AVDictionary** to, bool global) {
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
    // dictionary.
    while ((tag = av_dict_get(from, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = tag->key;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Compared in upper case, so replaygain_track_gain is caught as well. A name found both
        // globally and on several streams is kept in oldGain once.
        if (key.rfind("REPLAYGAIN_", 0) == 0 || key.rfind("R128_", 0) == 0) {
            if (std::find(oldGain.begin(), oldGain.end(), key) == oldGain.end())
                oldGain.push_back(key);
            continue;
        }
        if (global && key == "ENCODER")
            continue;
        if (av_dict_set(to, tag->key, tag->value, 0) < 0)
            Fail("cannot write", AVERROR(ENOMEM));
    }
}

// Without an input the output has the one audio stream and the caller's tags. With one, its
// streams are walked in order, the new audio takes the place of the stream it replaces, and
// streamMap records where the copied ones went.
void FfmpegOutput::AddStreams(const Tags& tags, const ExtraTags& extra) {
    auto addAudio = [this](const AVStream* like) {
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (!stream)
            Fail("cannot write", AVERROR(ENOMEM));
        int status = avcodec_parameters_from_context(stream->codecpar, encoder);
        if (status < 0)
            Fail("cannot write", status);
        // This is a wish: the muxer may choose another time base when the header is written, which
        // is why Drain rescales each packet.
        stream->time_base = encoder->time_base;
        if (like) {
            CopyTags(like->metadata, &stream->metadata, false);
            stream->disposition = like->disposition;
        }
        audioIndex = stream->index;
    };
    if (!input) {
        addAudio(nullptr);
        for (const auto& [kind, text] : tags)
            for (const MetadataKey& key : kMetadataKeys)
                if (key.kind == kind)
                    av_dict_set(&output->metadata, key.key, text.c_str(), 0);
        // Several values become one text: "A" and "B" are stored as "A; B".
        for (const auto& [key, values] : extra) {
            std::string joined;
            for (const std::string& value : values)
                joined += (joined.empty() ? "" : "; ") + value;
            // av_dict_set replaces an entry whose key differs at most in case, so a value here
            // wins over a text tag of the same name set above.
            av_dict_set(&output->metadata, key.c_str(), joined.c_str(), 0);
        }
        return;
    }
    CopyTags(input->metadata, &output->metadata, true);
    // The replaced audio and the streams skipped below keep -1, by which CopyUntil knows to drop
    // their packets.
    streamMap.assign(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; i++) {
        const AVStream* from = input->streams[i];
        if (static_cast<int>(i) == plan.copyStream) {
            addAudio(from);
            continue;
        }
        AVMediaType type = from->codecpar->codec_type;
        // Data streams (time codes, a container's own chapter tracks) are the muxer's
        // to make; a stream it cannot hold is refused rather than lost; a cover
        // picture goes in as the container keeps one (an M4A file's covr atom).
        bool cover = (from->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        if (type == AVMEDIA_TYPE_DATA || type == AVMEDIA_TYPE_UNKNOWN)
            continue;
        // TagLib writes the pictures of a container other than MP4 whose tags it keeps
        // (a WavPack file's APE tag, which libavformat shows as a stream).
        if (cover && plan.format->tags == TagHome::TagLib && plan.format->tagLib != TagLibFile::Mp4)
            continue;
        // Matroska holds a picture as an attachment, not as a video track of one frame.
        if (cover && HoldsAttachments(output)) {
            if (!AddAttachment(output, PictureOfStream(from)))
                Fail("cannot write", AVERROR(ENOMEM));
            continue;
        }
        // An attachment (a font for the subtitles) is no codec libavformat can be asked
        // about: Matroska holds any.
        const bool webm = std::strcmp(output->oformat->name, "webm") == 0;
        const bool attachment = type == AVMEDIA_TYPE_ATTACHMENT;
        if (attachment && !HoldsAttachments(output))
            throw HostError(name + ": " + plan.format->article +
                            " cannot hold the input's attachments (stream " + std::to_string(i) +
                            "); name an output of the input's own container");
        // Only an answer of 0 refuses the stream. A negative one means libavformat cannot tell,
        // and the stream is then added. Covers are put to the question for WebM alone.
        if (!attachment && (!cover || webm) &&
            avformat_query_codec(output->oformat, from->codecpar->codec_id, FF_COMPLIANCE_NORMAL) ==
                0)
            throw HostError(name + ": " + plan.format->article + " cannot hold the input's " +
                            avcodec_get_name(from->codecpar->codec_id) + " " +
                            av_get_media_type_string(type) + " (stream " + std::to_string(i) +
                            "); name an output of the input's own container");
        AVStream* stream = CopyStream(output, from);
        if (!stream)
            Fail("cannot write", AVERROR(ENOMEM));
        streamMap[i] = stream->index;
    }
    if (!CopyChapters(input, output))
        Fail("cannot write", AVERROR(ENOMEM));
}

void FfmpegOutput::Write(const int16_t* samples, size_t frames) {
    size_t count = frames * static_cast<size_t>(plan.channels);
    switch (plan.samples) {
    case FileSamples::Int16:
        Put(samples, frames);
        return;
    case FileSamples::Wide:
        // The shift is done unsigned because shifting a negative int left was undefined before
        // C++20. Sample -1 becomes 0xFFFF0000, that is -65536.
        ints.resize(count);
        for (size_t i = 0; i < count; i++)
            ints[i] = static_cast<int>(static_cast<uint32_t>(samples[i]) << 16);
        Put(ints.data(), frames);
        return;
    case FileSamples::Float:
    case FileSamples::Lossy:
        // Full scale is 32768, so -32768 becomes -1.0 and 32767 a little less than 1.0; nothing
        // can clip here.
        floats.resize(count);
        for (size_t i = 0; i < count; i++)
            floats[i] = static_cast<float>(samples[i]) / 32768.0f;
        Put(floats.data(), frames);
        return;
    }
}

void FfmpegOutput::Write(const float* samples, size_t frames) {
    size_t count = frames * static_cast<size_t>(plan.channels);
    if (plan.samples == FileSamples::Wide) {
        // Rounded at 24 bits, left-justified in 32 as the encoders take them.
        ToWideSamples(samples, count, plan.wideScale, 8, ints, clipped);
        Put(ints.data(), frames);
        return;
    }
    if (plan.samples == FileSamples::Int16) {
        shorts.resize(count);
        for (size_t i = 0; i < count; i++) {
            // The range is tested after rounding: 1.0 gives 32768, which does not fit, and is
            // counted and stored as 32767, while -1.0 gives -32768 and fits.
            double y = std::nearbyint(static_cast<double>(samples[i]) * 32768.0);
            if (y >= 32768.0 || y < -32768.0) {
                clipped++;
                y = std::clamp(y, -32768.0, 32767.0);
            }
            shorts[i] = static_cast<int16_t>(y);
        }
        Put(shorts.data(), frames);
        return;
    }
    // Copied because the caller's samples are const. Exactly 1.0 or -1.0 passes here without
    // counting as clipped.
    floats.assign(samples, samples + count);
    for (float& s : floats)
        if (s > 1.0f || s < -1.0f) {
            s = std::clamp(s, -1.0f, 1.0f);
            clipped++;
        }
    Put(floats.data(), frames);
}

void FfmpegOutput::Put(const void* samples, size_t frames) {
    const auto* bytes = static_cast<const uint8_t*>(samples);
    auto channels = static_cast<size_t>(plan.channels);
    auto size = static_cast<size_t>(sampleBytes);
    size_t done = 0;
    while (done < frames) {
        // Blocks from the caller need not match the encoder's frames. With frameSize 1024, 1000
        // frames filled and 100 coming in, 24 complete the frame and send it, and 76 start the
        // next.
        size_t take = std::min(frames - done, static_cast<size_t>(frameSize - filled));
        const uint8_t* from = bytes + done * channels * size;
        // PickSampleFormat yields formats of 2 or 4 bytes a sample, so these two sizes cover the
        // planar ones.
        if (planar && size == 2) {
            Deinterleave<uint16_t>(from, frame->extended_data, static_cast<size_t>(filled), take,
                                   channels);
        } else if (planar) {
            Deinterleave<uint32_t>(from, frame->extended_data, static_cast<size_t>(filled), take,
                                   channels);
        } else {
            std::memcpy(frame->data[0] + static_cast<size_t>(filled) * channels * size, from,
                        take * channels * size);
        }
        filled += static_cast<int>(take);
        done += take;
        if (filled == frameSize)
            SendFrame(false);
    }
    // Counts the caller's frames, not the silence SendFrame may add; Close relies on this to tell
    // an empty file.
    framesWritten += static_cast<int64_t>(frames);
}

void FfmpegOutput::SendFrame(bool last) {
    int status = av_frame_make_writable(frame);
    if (status < 0)
        Fail("cannot write", status);
    int samples = filled;
    // An encoder that takes only whole frames gets the last one padded with silence.
    if (last && !(encoder->codec->capabilities &
                  (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))) {
        // With 300 of 1024 frames filled, 724 frames of silence follow and the full 1024 are sent.
        av_samples_set_silence(frame->data, filled, frameSize - filled, plan.channels,
                               encoder->sample_fmt);
        samples = frameSize;
    }
    frame->nb_samples = samples;
    // Timestamps count samples, as the encoder's time base is 1/rate: full frames of 1024 start at
    // 0, 1024, 2048.
    frame->pts = pts;
    pts += samples;
    status = avcodec_send_frame(encoder, frame);
    // The frame is reset before status is looked at, ready for Put to fill it from the start.
    frame->nb_samples = frameSize;
    filled = 0;
    if (status < 0)
        Fail("cannot encode", status);
    Drain();
}

void FfmpegOutput::Drain() {
    for (;;) {
        int status = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants more samples first; AVERROR_EOF comes once Close has
        // flushed it. Neither is a failure.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return;
        if (status < 0)
            Fail("cannot encode", status);
        AVStream* stream = output->streams[audioIndex];
        // From samples to the stream's units: at 48000 Hz and a stream base of 1/1000, timestamp
        // 1024 becomes 21.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = audioIndex;
        // The other streams' packets due by this one's decoding time go in first. That keeps the
        // muxer from holding long runs of one stream while it waits for another.
        if (input)
            CopyUntil(av_rescale_q(packet->dts, stream->time_base, AV_TIME_BASE_Q));
        Write(packet);
    }
}

void FfmpegOutput::Write(AVPacket* out) {
    // libavformat queues packets to order them by decoding time and takes over the reference,
    // leaving out blank for reuse.
    int status = av_interleaved_write_frame(output, out);
    if (status < 0)
        Fail("cannot write", status);
}

// Keeps at most one packet read ahead, in pending. A packet later than time stays there, with its
// input index and timestamps unchanged, until a later call reaches it.
void FfmpegOutput::CopyUntil(int64_t time) {
    for (;;) {
        // A packet without data or side data is the blank state, so a new one is read; otherwise
        // the one held back last time is taken up again.
        if (!pending->data && !pending->side_data_elems) {
            int status = av_read_frame(input, pending);
            if (status == AVERROR_EOF)
                return;
            if (status < 0)
                throw HostError(name + ": cannot read the other streams of " + plan.copyFrom +
                                ": " + AvReason(status));
            int to = streamMap[static_cast<size_t>(pending->stream_index)];
            if (to < 0) {
                av_packet_unref(pending);
                continue;
            }
        }
        const AVStream* from = input->streams[pending->stream_index];
        int64_t at = pending->dts != AV_NOPTS_VALUE ? pending->dts : pending->pts;
        // With time at 1000000 (one second), a packet at 1.04 s waits. A packet with no timestamp
        // cannot be placed and is copied at once.
        if (at != AV_NOPTS_VALUE && time != INT64_MAX &&
            av_rescale_q(at, from->time_base, AV_TIME_BASE_Q) > time)
            return;
        // Looked up before stream_index is overwritten, because streamMap is indexed by the
        // input's numbers.
        int to = streamMap[static_cast<size_t>(pending->stream_index)];
        av_packet_rescale_ts(pending, from->time_base, output->streams[to]->time_base);
        pending->stream_index = to;
        // The byte position in the input means nothing in the output; -1 stands for unknown.
        pending->pos = -1;
        Write(pending); // takes the packet's data and leaves it empty
        av_packet_unref(pending);
    }
}

void FfmpegOutput::Close() {
    // libavformat's Matroska and WavPack writers leave a file without a frame unreadable.
    if (framesWritten == 0 && plan.needsAFrame)
        throw HostError(name + ": no audio to write: " + plan.format->article +
                        " needs at least one frame");
    if (filled > 0)
        SendFrame(true);
    // A null frame tells the encoder that no more samples come, so that Drain gets the packets it
    // still holds back.
    int status = avcodec_send_frame(encoder, nullptr);
    if (status < 0)
        Fail("cannot encode", status);
    Drain();
    // Streams that run longer than the audio are copied to their end, before the trailer closes
    // the container.
    if (input)
        CopyUntil(INT64_MAX);
    status = av_write_trailer(output);
    // Pushes the last buffered bytes through WriteBytes, so a disk that fills up at the very end
    // is still noticed by the test below.
    avio_flush(io);
    if (status < 0 || error || io->error < 0)
        Fail("cannot finish the file", status < 0 ? status : io->error);
}
