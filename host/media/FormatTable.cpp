#include "FormatTable.h"

#include "AddOnRate.h"

#include "HostError.h"
#include "LibraryText.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace {

const std::vector<AudioFormat> kFormats = {
    {"wav", SF_FORMAT_WAV, 0, ".wav"},
    {"flac", SF_FORMAT_FLAC, 0, ".flac"},
    {"aiff", SF_FORMAT_AIFF, 0, ".aiff"},
    {"aif", SF_FORMAT_AIFF, 0, ".aif"},
    {"au", SF_FORMAT_AU, 0, ".au"},
    {"caf", SF_FORMAT_CAF, 0, ".caf"},
    {"w64", SF_FORMAT_W64, 0, ".w64"},
    {"rf64", SF_FORMAT_RF64, 0, ".rf64"},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, ".ogg"},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, ".opus"},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, ".mp3"},
};

// Other names of the same containers.
struct Alias {
    const char* extension;
    const char* format;
};
const Alias kAliases[] = {{".oga", "ogg"}, {".wave", "wav"}, {".aifc", "aiff"}, {".snd", "au"}};

constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr int64_t kFourGiB = int64_t{1} << 32;

std::string ToLower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

template <size_t N> bool OneOf(const int (&list)[N], int value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

bool IsLossy(int encoding) {
    return encoding == SF_FORMAT_VORBIS || encoding == SF_FORMAT_OPUS ||
           encoding == SF_FORMAT_MPEG_LAYER_I || encoding == SF_FORMAT_MPEG_LAYER_II ||
           encoding == SF_FORMAT_MPEG_LAYER_III;
}

// Encodings an output of the same container keeps. The ADPCM codecs (G.721, IMA, GSM
// ...) are left out: their blocks pad the end, so the frame count would not survive.
bool Keepable(int encoding) {
    switch (encoding) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return true;
    default:
        return false;
    }
}

// The PCM sample format an input's encoding asks for in another container.
int PcmFor(int encoding) {
    switch (encoding) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return encoding;
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
        return SF_FORMAT_PCM_24;
    case SF_FORMAT_ALAC_32:
        return SF_FORMAT_PCM_32;
    default:
        return SF_FORMAT_PCM_16; // lossy codecs, companded and ADPCM samples, ALAC 16
    }
}

int BitsEncoding(SampleBits bits) {
    switch (bits) {
    case SampleBits::Bits8:
        return SF_FORMAT_PCM_S8;
    case SampleBits::Bits16:
        return SF_FORMAT_PCM_16;
    case SampleBits::Bits24:
        return SF_FORMAT_PCM_24;
    case SampleBits::Bits32:
        return SF_FORMAT_PCM_32;
    case SampleBits::Float:
        return SF_FORMAT_FLOAT;
    case SampleBits::Double:
        return SF_FORMAT_DOUBLE;
    case SampleBits::Keep:
        break;
    }
    return 0;
}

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
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (!file)
        return sf_strerror(nullptr);
    sf_close(file);
    return {};
}

} // namespace

std::vector<std::string> AudioFormatNames() {
    std::vector<std::string> names;
    for (const AudioFormat& f : kFormats)
        names.push_back(f.name);
    return names;
}

const AudioFormat* FormatByName(const std::string& name) {
    for (const AudioFormat& f : kFormats)
        if (ToLower(name) == f.name)
            return &f;
    return nullptr;
}

std::string ExtensionOf(const std::string& path) {
    return ToLower(std::filesystem::path(path).extension().string());
}

const AudioFormat* FormatByExtension(const std::string& path) {
    std::string ext = ExtensionOf(path);
    for (const Alias& alias : kAliases)
        if (ext == alias.extension)
            return FormatByName(alias.format);
    for (const AudioFormat& f : kFormats)
        if (ext == f.extension)
            return &f;
    return nullptr;
}

const AudioFormat* FormatByContainer(int container, int encoding) {
    if (container == SF_FORMAT_WAVEX)
        container = SF_FORMAT_WAV;
    if (container == SF_FORMAT_OGG)
        return FormatByName(encoding == SF_FORMAT_OPUS ? "opus" : "ogg");
    for (const AudioFormat& f : kFormats)
        if (f.container == container)
            return &f;
    return nullptr;
}

std::string WritableExtensions() {
    std::string list;
    for (const AudioFormat& f : kFormats)
        list += (list.empty() ? "" : ", ") + std::string(f.extension);
    for (const Alias& alias : kAliases)
        list += ", " + std::string(alias.extension);
    return list;
}

bool ParseSampleBits(const std::string& text, SampleBits& bits) {
    static const std::pair<const char*, SampleBits> kNames[] = {
        {"8", SampleBits::Bits8},   {"16", SampleBits::Bits16},   {"24", SampleBits::Bits24},
        {"32", SampleBits::Bits32}, {"float", SampleBits::Float}, {"double", SampleBits::Double}};
    for (const auto& [name, value] : kNames)
        if (ToLower(text) == name) {
            bits = value;
            return true;
        }
    return false;
}

int SampleBytes(int encoding) {
    switch (encoding) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

bool FitsInt16(int encoding) {
    switch (encoding) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_ALAC_16:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
        return true;
    default:
        return false;
    }
}

bool IsFloatEncoding(int encoding) {
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

int64_t ResampledFrames(int64_t frames, int from, int to) {
    if (from == to || frames < 0)
        return frames;
    return std::llround(static_cast<double>(frames) * to / from);
}

OutputChoice ChooseOutput(const std::string& output, const AudioFormat& format, int inputFormat,
                          int rate, int channels, SampleBits bits, int64_t inputFrames) {
    int inputContainer = inputFormat & SF_FORMAT_TYPEMASK;
    int inputEncoding = inputFormat & SF_FORMAT_SUBMASK;
    OutputChoice choice;
    choice.rate = rate;
    choice.channels = channels;
    int container = format.container;
    // A WAV file keeps the extensible header of a WAVEX input, and the 64-bit sizes of
    // an RF64 one.
    if (container == SF_FORMAT_WAV &&
        (inputContainer == SF_FORMAT_WAVEX || inputContainer == SF_FORMAT_RF64))
        container = inputContainer;

    int encoding = 0;
    if (format.encoding) {
        if (bits != SampleBits::Keep)
            throw UsageError(output + ": --bits does not apply to " + format.name +
                             " files, whose codec has its own sample format");
        encoding = format.encoding;
        // An Ogg output of an Ogg input keeps its codec unless the name says .opus.
        if (container == SF_FORMAT_OGG && inputContainer == SF_FORMAT_OGG &&
            std::string(format.name) == "ogg" && inputEncoding == SF_FORMAT_OPUS &&
            ExtensionOf(output) != ".ogg")
            encoding = SF_FORMAT_OPUS;
        if (encoding == SF_FORMAT_OPUS && !OneOf(kOpusRates, rate)) {
            choice.rate = 48000;
            choice.note = "Opus takes 48000 Hz: written at 48000 Hz";
        }
        if (encoding == SF_FORMAT_MPEG_LAYER_III) {
            if (channels > 2)
                throw HostError(output + ": an MP3 file holds 1 or 2 channels, the input has " +
                                std::to_string(channels) + "; choose another --format");
            if (!OneOf(kMp3Rates, rate)) {
                choice.rate = kAddOnRate;
                choice.note =
                    "MP3 does not take " + std::to_string(rate) + " Hz: written at 44100 Hz";
            }
        }
    } else {
        int wanted = bits != SampleBits::Keep ? BitsEncoding(bits)
                     : container == inputContainer && Keepable(inputEncoding)
                         ? inputEncoding
                         : PcmFor(inputEncoding);
        if (!IsLossy(wanted) && Accepts(container | wanted, rate, channels))
            encoding = wanted;
        else
            encoding = FitEncoding(container, PcmFor(wanted), rate, channels);
        if (!encoding)
            throw HostError(output + ": a " + format.name + " file cannot hold " +
                            std::to_string(channels) + " channels at " + std::to_string(rate) +
                            " Hz");
    }

    int64_t frames = inputFrames < 0
                         ? -1
                         : ResampledFrames(ResampledFrames(inputFrames, rate, kAddOnRate),
                                           kAddOnRate, choice.rate);
    if (choice.rate == rate)
        frames = inputFrames;
    int64_t bytes = frames * channels * std::max(1, SampleBytes(encoding));
    bool past4GiB = frames >= 0 && bytes + kHeaderRoom >= kFourGiB;
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) {
        if (past4GiB) {
            container = SF_FORMAT_RF64;
            choice.note = "written as RF64: a WAV header cannot describe more than 4 GiB";
        } else if (frames < 0) {
            choice.note = "length unknown: written as RF64, which becomes WAV when under 4 GiB";
            container = SF_FORMAT_RF64;
            choice.rf64Downgrade = true;
        }
    }
    if (past4GiB && (container == SF_FORMAT_AIFF || container == SF_FORMAT_AU))
        throw HostError(output + ": the output would pass 4 GiB, more than a " + format.name +
                        " header can describe; choose --format rf64, w64, caf or flac");

    choice.format = container | encoding;
    std::string failure = TryOpen(choice.format, choice.rate, choice.channels);
    if (!failure.empty())
        throw HostError(output + ": cannot write " + std::to_string(channels) + " channels at " +
                        std::to_string(choice.rate) + " Hz as " + format.name + ": " +
                        SndfileSentence(failure));
    return choice;
}
