#include "OutputPlan.h"

#include "AddOnRate.h"
#include "HostError.h"
#include "LibraryText.h"
#include "Resampler.h"

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/codec_desc.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>

namespace {

constexpr int64_t kFourGiB = int64_t{1} << 32;

bool Accepts(int format, int rate, int channels) {
    SF_INFO info = {};
    info.format = format;
    info.samplerate = rate;
    info.channels = channels;
    return sf_format_check(&info) != 0;
}

// The encoding for container: wanted, or the nearest the container holds.
int FitEncoding(int container, int wanted, int rate, int channels) {
    std::vector<int> tries = {wanted};
    if (wanted == SF_FORMAT_PCM_S8)
        tries.push_back(SF_FORMAT_PCM_U8); // WAV's 8-bit samples are unsigned
    if (wanted == SF_FORMAT_PCM_U8)
        tries.push_back(SF_FORMAT_PCM_S8);
    if (wanted == SF_FORMAT_PCM_32 || wanted == SF_FORMAT_FLOAT || wanted == SF_FORMAT_DOUBLE)
        tries.push_back(SF_FORMAT_PCM_24); // FLAC holds at most 24 bits
    tries.push_back(SF_FORMAT_PCM_16);
    for (int encoding : tries)
        if (Accepts(container | encoding, rate, channels))
            return encoding;
    return 0;
}

// libsndfile checks a codec's rate and channels only when the file is opened: open one
// into memory that is thrown away.
struct Discard {
    sf_count_t position = 0, length = 0;
};

sf_count_t DiscardLength(void* user) {
    return static_cast<Discard*>(user)->length;
}
sf_count_t DiscardSeek(sf_count_t offset, int whence, void* user) {
    auto* d = static_cast<Discard*>(user);
    d->position = whence == SEEK_SET   ? offset
                  : whence == SEEK_CUR ? d->position + offset
                                       : d->length + offset;
    return d->position;
}
sf_count_t DiscardRead(void*, sf_count_t, void*) {
    return 0;
}
sf_count_t DiscardWrite(const void*, sf_count_t count, void* user) {
    auto* d = static_cast<Discard*>(user);
    d->position += count;
    d->length = std::max(d->length, d->position);
    return count;
}
sf_count_t DiscardTell(void* user) {
    return static_cast<Discard*>(user)->position;
}

std::string TryOpen(int format, int rate, int channels) {
    SF_VIRTUAL_IO io = {DiscardLength, DiscardSeek, DiscardRead, DiscardWrite, DiscardTell};
    Discard sink;
    SF_INFO info = {};
    info.format = format;
    info.samplerate = rate;
    info.channels = channels;
    std::lock_guard<std::mutex> opening(SndfileOpenLock());
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (!file)
        return sf_strerror(nullptr);
    sf_close(file);
    return {};
}

// Why an input read through libavformat goes into another container: its codec has no
// encoder, or eqhost writes no container of its kind.
std::string FallbackReason(const InputFacts& input, const AudioFormat& written) {
    std::string codec = CodecName(input.codec);
    const AVCodecDescriptor* described = avcodec_descriptor_get_by_name(codec.c_str());
    std::string title = described && described->long_name ? described->long_name : codec;
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.c_str());
    if (!encoder && described)
        encoder = avcodec_find_encoder(described->id);
    std::string why = "FFmpeg has no encoder for " + title;
    if (encoder && !(encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
        why = "eqhost writes no " + title + " into " +
              input.demuxer.substr(0, input.demuxer.find(',')) + " files";
    return why + ": written as " + written.article + (LosslessCodec(codec) ? ", lossless too" : "");
}

// The entry of the container: the requested one, or the input's, or where eqhost
// writes neither the input's container nor its codec, FLAC or AAC with the note why.
const AudioFormat& ContainerEntry(const OutputRequest& request, const InputFacts& input,
                                  std::string& fallback) {
    const AudioFormat* own =
        input.format == 0 && !input.demuxer.empty()
            ? FormatByDemuxer(input.demuxer, input.codec, input.otherStreams, input.channels)
            : nullptr;
    if (const AudioFormat* requested = RequestedFormat(request)) {
        // An output named as the input's kind of container keeps the input's codec
        // (an ALAC file's out.m4a stays ALAC); --format chooses the codec too.
        if (!request.format && own && requested->ffmpeg &&
            SameFamily(requested->ffmpeg->muxer, *own))
            return *own;
        // Another codec of the container where the first holds fewer channels (AC-3
        // in an AVI file of 5.1 channels, MP3 otherwise).
        const FfmpegFacts* codec = requested->ffmpeg;
        if (codec && codec->maxChannels && input.channels > codec->maxChannels)
            if (const AudioFormat* wider =
                    FormatByDemuxer(codec->muxer, input.codec, false, input.channels))
                return *wider;
        return *requested;
    }
    if (const AudioFormat* same =
            FormatByContainer(input.format & SF_FORMAT_TYPEMASK, input.format & SF_FORMAT_SUBMASK))
        return *same;
    if (input.format != 0 || input.demuxer.empty())
        throw HostError(input.path +
                        ": eqhost cannot write this container; choose one with --format");
    if (own)
        return *own;
    const AudioFormat& written = FallbackFormat(input.codec);
    fallback = FallbackReason(input, written);
    return written;
}

// The output's path: the name with the extension of the container written where it
// cannot be the input's and the name was made from the input's. An input written over
// itself is refused then: it would become another container under its old name.
std::string FallbackPath(const OutputRequest& request, const InputFacts& input,
                         const AudioFormat& written, const std::string& why) {
    if (request.nameFollows)
        return std::filesystem::path(request.output).replace_extension(written.extension).string();
    if (request.output == input.path)
        throw HostError(input.path + ": " + why.substr(0, why.find(':')) + "; in place it would " +
                        "become " + written.article +
                        " under its old name: name the output with -o or --output-dir");
    return request.output;
}

// "resampled 48000 -> 44100 -> 48000 Hz (libsoxr, very high quality)"; empty where no
// resampler runs.
std::string ResamplingNote(int inRate, int outRate) {
    if (inRate == kAddOnRate && outRate == kAddOnRate)
        return "";
    std::string rates = std::to_string(inRate) + " -> " + std::to_string(kAddOnRate) + " -> " +
                        std::to_string(outRate);
    if (inRate == kAddOnRate || outRate == kAddOnRate)
        rates = std::to_string(inRate) + " -> " + std::to_string(outRate);
    return "resampled " + rates + " Hz for the equalizer (libsoxr, very high quality)";
}

// The input's bit rate where it was lossy, else 0: a lossless input's says nothing of
// the quality a lossy copy needs.
int64_t LossyBitRate(const InputFacts& input) {
    if (input.bitRate <= 0)
        return 0;
    if (input.format != 0)
        return EncodingOf(input.format & SF_FORMAT_SUBMASK).kind == SampleKind::Lossy
                   ? input.bitRate
                   : 0;
    const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(CodecName(input.codec).c_str());
    return codec && (codec->props & AV_CODEC_PROP_LOSSY) ? input.bitRate : 0;
}

std::string Kbps(int64_t bitRate) {
    return std::to_string((bitRate + 500) / 1000) + " kb/s";
}

void AddNote(OutputPlan& plan, const std::string& note) {
    plan.note = plan.note.empty() ? note : plan.note + "; " + note;
}

// An MP3 file of a lossy input at a constant bit rate, the lowest of MP3's at or
// above the input's: libsndfile maps compression levels 0..1 onto LAME's bit rates
// from the highest down to the lowest, and a constant bit rate takes the one at or
// below.
void PlanMp3BitRate(const OutputRequest& request, const InputFacts& input, OutputPlan& plan) {
    static constexpr int kMpeg1[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    int64_t wanted = LossyBitRate(input);
    if (request.quality >= 0 || wanted <= 0)
        return;
    std::span<const int> ladder = plan.rate >= 32000 ? std::span<const int>(kMpeg1) : kMpeg2;
    int chosen = ladder.back();
    // A rate measured as the file's bytes over its length includes its headers and
    // tags: 2 % above a rate of the ladder is that rate.
    for (int kbps : ladder)
        if (int64_t{kbps} * 1000 * 102 / 100 >= wanted) {
            chosen = kbps;
            break;
        }
    double span = ladder.back() - ladder.front();
    plan.compression = std::max(0.0, (ladder.back() - chosen) / span - 0.0005);
    plan.bitRate = int64_t{chosen} * 1000;
    AddNote(plan,
            "MP3 at " + Kbps(plan.bitRate) + " constant, at least the input's " + Kbps(wanted));
}

// The codec's encoding and rate, with the note of a rate it does not take.
void PlanCodec(const OutputRequest& request, const InputFacts& input, const AudioFormat& format,
               OutputPlan& plan) {
    int inputContainer = input.format & SF_FORMAT_TYPEMASK;
    int inputEncoding = input.format & SF_FORMAT_SUBMASK;
    if (request.bits != SampleBits::Keep)
        throw UsageError(plan.name + ": --bits does not apply to " + format.name +
                         " files, whose codec has its own sample format");
    plan.encoding = format.encoding;
    // An Ogg output of an Ogg input keeps its codec unless the name says .ogg.
    if (plan.container == SF_FORMAT_OGG && inputContainer == SF_FORMAT_OGG &&
        std::string(format.name) == "ogg" && inputEncoding == SF_FORMAT_OPUS &&
        ExtensionOf(plan.name) != ".ogg")
        plan.encoding = SF_FORMAT_OPUS;
    const AudioFormat& written = *FormatByContainer(plan.container, plan.encoding);
    const CodecFacts& codec = *written.codec;
    if (codec.maxChannels && input.channels > codec.maxChannels)
        throw HostError(plan.name + ": " + written.article + " holds 1 or " +
                        std::to_string(codec.maxChannels) + " channels, the input has " +
                        std::to_string(input.channels) + "; choose another --format");
    if (!codec.rates.empty() &&
        std::find(codec.rates.begin(), codec.rates.end(), input.rate) == codec.rates.end()) {
        plan.rate = codec.otherRate;
        AddNote(plan, plan.encoding == SF_FORMAT_OPUS
                          ? "Opus takes 48000 Hz: written at 48000 Hz"
                          : "MP3 does not take " + std::to_string(input.rate) + " Hz: written at " +
                                std::to_string(codec.otherRate) + " Hz");
    }
}

// The bit rate of a lossy FFmpeg codec: what --quality asks for, else a lossy input's,
// else the codec's transparent one; at most the encoder's ceiling, and the step of its
// ladder at or above it where it takes only those.
int64_t FfmpegBitRate(const OutputRequest& request, const InputFacts& input,
                      const FfmpegFacts& codec, int rate, int channels) {
    int64_t wanted = int64_t{codec.transparentRate} * channels;
    if (request.quality >= 0) {
        double q = std::clamp(request.quality, 0.0, 10.0) / 10.0;
        wanted = std::llround((codec.lowRate + q * (codec.highRate - codec.lowRate)) * channels);
    } else if (int64_t lossy = LossyBitRate(input); lossy > 0) {
        wanted = lossy;
    }
    if (codec.maxRate > 0)
        wanted = std::min(wanted, int64_t{codec.maxRate} * channels);
    std::span<const int> ladder = rate >= codec.ladderRate ? codec.ladder : codec.lowLadder;
    if (ladder.empty())
        return wanted;
    // A rate measured as the file's bytes over its length includes its headers and
    // tags: 2 % above a step of the ladder is that step.
    for (int kbps : ladder)
        if (int64_t{kbps} * 1000 * 102 / 100 >= wanted)
            return int64_t{kbps} * 1000;
    return int64_t{ladder.back()} * 1000;
}

// A container and codec libavformat writes: its sample resolution or bit rate, its
// rate, its muxer (the one the output's name asks for where it is of the same family),
// and the input to copy the other streams from.
void PlanFfmpeg(const OutputRequest& request, const InputFacts& input, const AudioFormat& format,
                OutputPlan& plan) {
    const FfmpegFacts& codec = *format.ffmpeg;
    if (codec.maxChannels && input.channels > codec.maxChannels)
        throw HostError(plan.name + ": " + format.article + " holds 1 or " +
                        std::to_string(codec.maxChannels) + " channels, the input has " +
                        std::to_string(input.channels) + "; choose another --format");
    if (codec.lossless) {
        // At most 24 bits, which ALAC and WavPack hold exactly; 16 where the input has
        // no more, or the codec holds no more.
        int bits = input.format != 0  ? EncodingOf(input.format & SF_FORMAT_SUBMASK).bits
                   : input.int16Exact ? 16
                                      : 24;
        if (request.bits != SampleBits::Keep)
            bits =
                request.bits == SampleBits::Bits8 || request.bits == SampleBits::Bits16 ? 16 : 24;
        if (codec.bits == 16)
            bits = 16;
        plan.encoding = bits > 0 && bits <= 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    } else {
        if (request.bits != SampleBits::Keep)
            throw UsageError(plan.name + ": --bits does not apply to " + format.name +
                             " files, whose codec has its own sample format");
        plan.encoding = 0;
    }
    if (!codec.rates.empty() &&
        std::find(codec.rates.begin(), codec.rates.end(), input.rate) == codec.rates.end()) {
        plan.rate = codec.otherRate;
        AddNote(plan, std::string(codec.codec) == "opus"
                          ? "Opus takes 48000 Hz: written at 48000 Hz"
                          : std::string(format.article) + " does not take " +
                                std::to_string(input.rate) + " Hz: written at " +
                                std::to_string(codec.otherRate) + " Hz");
    }
    if (!codec.lossless) {
        plan.bitRate = FfmpegBitRate(request, input, codec, plan.rate, plan.channels);
        if (request.quality < 0) {
            int64_t wanted = LossyBitRate(input);
            std::string why =
                wanted <= 0 ? ", transparent for the codec"
                : plan.bitRate * 102 / 100 < wanted
                    ? ", the most its encoder makes (the input's " + Kbps(wanted) + ")"
                : plan.bitRate > wanted * 102 / 100 ? ", at least the input's " + Kbps(wanted)
                                                    : ", the input's bit rate";
            AddNote(plan, std::string(codec.title) + " at " + Kbps(plan.bitRate) + why);
        }
    }
    // The muxer the output's name asks for, where it is of the same family and takes
    // the codec (the M4A muxer takes no MP3).
    plan.muxer = codec.muxer;
    const AVOutputFormat* named = av_guess_format(nullptr, request.output.c_str(), nullptr);
    const AVCodecDescriptor* described = avcodec_descriptor_get_by_name(codec.codec);
    if (named && SameFamily(named->name, format) &&
        (!described || avformat_query_codec(named, described->id, FF_COMPLIANCE_NORMAL) != 0))
        plan.muxer = named->name;
    // The other streams are read again from the input's path: a file, not a pipe.
    std::error_code error;
    if (input.format == 0 && !input.demuxer.empty() && input.stream >= 0 &&
        SameFamily(input.demuxer.substr(0, input.demuxer.find(',')), format) &&
        std::filesystem::is_regular_file(input.path, error)) {
        plan.copyFrom = input.path;
        plan.copyStream = input.stream;
    }
}

// The note of an input's other streams that the output has no room for.
void NoteLostStreams(const InputFacts& input, const AudioFormat& format, OutputPlan& plan) {
    if (!input.otherStreams || !plan.copyFrom.empty())
        return;
    std::string lost = "the input's other streams (video, subtitles, other audio) are not kept "
                       "in " +
                       std::string(format.article);
    AddNote(plan, lost);
}

// The sample format of a PCM container: the input's where the container holds it, else
// the nearest it holds.
void PlanPcm(const OutputRequest& request, const InputFacts& input, const AudioFormat& format,
             OutputPlan& plan) {
    int inputContainer = input.format & SF_FORMAT_TYPEMASK;
    const SampleEncoding& in = EncodingOf(input.format & SF_FORMAT_SUBMASK);
    int wanted = request.bits != SampleBits::Keep                  ? BitsEncoding(request.bits)
                 : plan.container == inputContainer && in.keepable ? in.encoding
                                                                   : in.pcm;
    if (EncodingOf(wanted).kind != SampleKind::Lossy &&
        Accepts(plan.container | wanted, plan.rate, plan.channels))
        plan.encoding = wanted;
    else
        plan.encoding =
            FitEncoding(plan.container, EncodingOf(wanted).pcm, plan.rate, plan.channels);
    if (!plan.encoding)
        throw HostError(plan.name + ": a " + format.name + " file cannot hold " +
                        std::to_string(plan.channels) + " channels at " +
                        std::to_string(plan.rate) + " Hz");
}

// A WAV file that would pass 4 GiB, or whose length is unknown, as RF64; an AIFF or AU
// file that would pass it refused.
void PlanSizes(const AudioFormat& format, OutputPlan& plan) {
    // Compared by frames, so that no announced length can overflow the product.
    bool past4GiB = plan.frames >= 0 && plan.frameBytes > 0 &&
                    plan.frames >= (kFourGiB - kHeaderRoom + plan.frameBytes - 1) / plan.frameBytes;
    SizeFields sizes = FormatByContainer(plan.container)->sizes;
    if (sizes == SizeFields::Bits32Grows && past4GiB) {
        plan.container = SF_FORMAT_RF64;
        plan.note = "written as RF64: a WAV header cannot describe more than 4 GiB";
    } else if (sizes == SizeFields::Bits32Grows && plan.frames < 0) {
        plan.note = "length unknown: written as RF64, which becomes WAV when under 4 GiB";
        plan.container = SF_FORMAT_RF64;
        plan.rf64Downgrade = true;
    }
    if (past4GiB && sizes == SizeFields::Bits32)
        throw HostError(plan.name + ": the output would pass 4 GiB, more than a " + format.name +
                        " header can describe; choose --format rf64, w64, caf or flac");
}

// How the samples go into a file of encoding.
FileSamples SamplesOf(const SampleEncoding& encoding) {
    if (encoding.kind == SampleKind::Lossy)
        return FileSamples::Lossy;
    if (encoding.kind == SampleKind::Float)
        return FileSamples::Float;
    return encoding.bits > 16 ? FileSamples::Wide : FileSamples::Int16;
}

} // namespace

InputFacts SndfileInput(const std::string& path, int format, int rate, int channels, int64_t frames,
                        bool framesExact) {
    InputFacts facts;
    facts.path = path;
    facts.format = format;
    facts.rate = rate;
    facts.channels = channels;
    facts.frames = frames;
    facts.framesExact = framesExact;
    return facts;
}

std::string OutputName(const std::string& output) {
    return output == "-" ? "standard output" : output;
}

std::vector<std::string> OutputPlan::Notes() const {
    std::vector<std::string> notes;
    for (const std::string* text : {&resampling, &note})
        if (!text->empty())
            notes.push_back(*text);
    return notes;
}

const AudioFormat* RequestedFormat(const OutputRequest& request) {
    if (request.format)
        return request.format;
    // Standard output has no name to tell a container by: WAV, which streams.
    if (request.output == "-")
        return FormatByName("wav");
    if (!request.formatFromName)
        return nullptr;
    if (const AudioFormat* byName = FormatByExtension(request.output))
        return byName;
    std::string extension = ExtensionOf(request.output);
    if (!extension.empty())
        throw UsageError(request.output + ": eqhost cannot write " + extension +
                         " files; name one of " + WritableExtensions() + ", or choose --format");
    return nullptr;
}

OutputPlan PlanOutput(const OutputRequest& request, const InputFacts& input) {
    std::string fallback;
    const AudioFormat& format = ContainerEntry(request, input, fallback);
    OutputPlan plan;
    plan.path = fallback.empty() ? request.output : FallbackPath(request, input, format, fallback);
    plan.name = OutputName(plan.path);
    plan.note = fallback;
    plan.stream = request.stream;
    plan.rate = input.rate;
    plan.channels = input.channels;
    plan.container = format.container;
    // A WAV file keeps the extensible header of a WAVEX input, and the 64-bit sizes of
    // an RF64 one.
    int inputContainer = input.format & SF_FORMAT_TYPEMASK;
    if (plan.container == SF_FORMAT_WAV &&
        (inputContainer == SF_FORMAT_WAVEX || inputContainer == SF_FORMAT_RF64))
        plan.container = inputContainer;
    if (format.ffmpeg)
        PlanFfmpeg(request, input, format, plan);
    else if (format.encoding)
        PlanCodec(request, input, format, plan);
    else
        PlanPcm(request, input, format, plan);

    const SampleEncoding& encoding = EncodingOf(plan.encoding);
    if (format.ffmpeg) {
        plan.format = &format;
        plan.frames = FramesThroughAddOn(input.frames, input.rate, plan.rate);
        plan.framesExact = input.framesExact && plan.frames >= 0;
        plan.samples = format.ffmpeg->lossless ? SamplesOf(encoding) : FileSamples::Lossy;
        plan.wideScale = 8388608.0;
        plan.needsAFrame = format.ffmpeg->needsAFrame;
        plan.resampling = ResamplingNote(input.rate, plan.rate);
        NoteLostStreams(input, format, plan);
        return plan;
    }
    plan.frames = FramesThroughAddOn(input.frames, input.rate, plan.rate);
    plan.framesExact = input.framesExact && plan.frames >= 0;
    plan.frameBytes = plan.channels * std::max(1, encoding.bytes);
    PlanSizes(format, plan);

    std::string failure = TryOpen(plan.Format(), plan.rate, plan.channels);
    if (!failure.empty())
        throw HostError(plan.name + ": cannot write " + std::to_string(plan.channels) +
                        " channels at " + std::to_string(plan.rate) + " Hz as " + format.name +
                        ": " + SndfileSentence(failure));

    plan.format = FormatByContainer(plan.container, plan.encoding);
    plan.sizes32 = plan.format->sizes != SizeFields::Bits64;
    plan.samples = SamplesOf(encoding);
    plan.wideScale = encoding.bits == 32 ? 2147483648.0 : 8388608.0;
    const CodecFacts* codec = plan.format->codec;
    if (codec && codec->maxCompression > 0 && request.quality >= 0)
        plan.compression = std::clamp(1.0 - request.quality / 10.0, 0.0, codec->maxCompression);
    if (plan.container == SF_FORMAT_MPEG)
        PlanMp3BitRate(request, input, plan);
    plan.needsAFrame = codec && codec->needsAFrame;
    // 16-bit WAV, also where the length is unknown and a file would be RF64 until it
    // turned out shorter than 4 GiB: a stream says so with sizes of 0xFFFFFFFF, and is
    // no RF64 file.
    plan.wavStream = plan.stream && plan.encoding == SF_FORMAT_PCM_16 && format.streams &&
                     (plan.container != SF_FORMAT_RF64 || plan.rf64Downgrade);
    if (plan.wavStream && plan.rf64Downgrade)
        plan.note.clear();
    plan.resampling = ResamplingNote(input.rate, plan.rate);
    NoteLostStreams(input, format, plan);
    return plan;
}
