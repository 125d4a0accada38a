/*
 * Describes the output formats, codecs and sample encodings the program can write, and looks them
 * up by name, extension, container or demuxer. Entries with a libsndfile container code come from
 * one library, those with FFmpeg facts from libavformat's muxers, and the lookups keep the two
 * apart. Searches run from the top of a table and stop at the first match, so the order of rows
 * decides which codec a shared name or extension gets. The tables are constant, and the pointers
 * and references handed out point into them, so callers own nothing. An input's demuxer and codec
 * names are first reduced to a family and a codec name, then compared with the rows.
 */
#include "FormatTable.h"

#include "AddOnRate.h"

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Shared by kOpus and kWebmOpus, so a change here reaches both the libsndfile and the FFmpeg way
// of writing Opus. 44100 is not among them: CD audio has to be resampled for Opus.
constexpr int kOpusRates[] = {8000, 12000, 16000, 24000, 48000};
// Shared by kMp3 and by the three FFmpeg rows that put MP3 into AVI, Matroska and MP4.
constexpr int kMp3Rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

constexpr CodecFacts kFlac = {true, 0, {}, 0, 0};
constexpr CodecFacts kVorbis = {false, 0, {}, 0, 1.0};
constexpr CodecFacts kOpus = {true, 0, kOpusRates, 48000, 1.0};
// LAME refuses 1 in its variable bitrate mode.
constexpr CodecFacts kMp3 = {true, 2, kMp3Rates, kAddOnRate, 0.99};

constexpr int kAacRates[] = {7350,  8000,  11025, 12000, 16000, 22050, 24000,
                             32000, 44100, 48000, 64000, 88200, 96000};
// FFmpeg's own AAC encoder is transparent at about 128 kb/s a channel (256 kb/s in
// stereo, as music stores sell it), Opus at about 64 and Vorbis at about 96.
// muxer, codec, its name, encoder, lossless, needs a frame, bit rates a channel
// (transparent, lowest, highest), rates; AAC's encoder makes at most 6144 bits a
// channel in a frame of 1024 samples.
constexpr FfmpegFacts kM4aAac = {"ipod", "aac", "AAC",  "aac",     false, false,
                                 128000, 24000, 192000, kAacRates, 48000, 0,
                                 0,      {},    0,      {},        256000};
// Lossless rows leave the three bit rates at 0 and the list of rates empty, as there is no bit
// rate to choose.
constexpr FfmpegFacts kM4aAlac = {"ipod", "alac", "ALAC", "alac", true, false, 0, 0, 0, {}, 0};
constexpr FfmpegFacts kWavPack = {"wv", "wavpack", "WavPack", "wavpack", true, true,
                                  0,    0,         0,         {},        0};
constexpr FfmpegFacts kWebmOpus = {"webm", "opus", "Opus", "libopus",  false, true,
                                   64000,  12000,  160000, kOpusRates, 48000};
constexpr FfmpegFacts kMkaVorbis = {"matroska", "vorbis", "Vorbis", "libvorbis", false, true,
                                    96000,      32000,    224000,   {},          0};

// WMA 2 holds two channels at 48000 Hz at most; AC-3 and E-AC-3 5.1 channels at 32000,
// 44100 or 48000 Hz, AC-3 at the bit rates of its table only; LAME's MP3 the bit rates
// of MPEG-1 from 32000 Hz on, of MPEG-2 below.
constexpr int kWmaRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr int kAc3Rates[] = {32000, 44100, 48000};
// The ladders are in kb/s while the figures a channel are in b/s, so one needs scaling by 1000
// before they are compared. At kAc3's 96000 a channel, stereo comes to 192000, the rung 192, and
// six channels to 576000, the rung 576; its highest, 320000, reaches the top rung 640 with two
// channels.
constexpr int kAc3Ladder[] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                              192, 224, 256, 320, 384, 448, 512, 576, 640};
// The top rung is what two channels at the MP3 rows' highest 160000 come to. A mono stream at
// their lowest 16000 falls below the first rung, 32.
constexpr int kMpeg1Ladder[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
// Used below the 32000 Hz given between the two ladders, so 24000 Hz comes here and 32000 Hz does
// not. The top is 160, or 80000 a channel in stereo, well under the 128000 the MP3 rows name as
// transparent.
constexpr int kMpeg2Ladder[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
// muxer, codec, its name, encoder, lossless, needs a frame, bit rates a channel
// (transparent, lowest, highest), rates, rate otherwise, bits, channels, bit rate
// ladders (from which rate on), bit rate ceiling.
constexpr FfmpegFacts kWma = {"asf", "wmav2", "WMA",     "wmav2", false, false, 96000,
                              24000, 160000,  kWmaRates, 48000,   0,     2};
constexpr FfmpegFacts kAc3 = {"ac3", "ac3",  "AC-3",    "ac3", false, false, 96000,
                              32000, 320000, kAc3Rates, 48000, 0,     6,     kAc3Ladder};
constexpr FfmpegFacts kEac3 = {"eac3", "eac3", "E-AC-3",  "eac3", false, false, 96000,
                               32000,  256000, kAc3Rates, 48000,  0,     6};
constexpr FfmpegFacts kTta = {"tta", "tta", "TTA", "tta", true, false, 0, 0, 0, {}, 0};
constexpr FfmpegFacts kAviMp3 = {"avi",  "mp3",        "MP3",  "libmp3lame", false,      false,
                                 128000, 16000,        160000, kMp3Rates,    kAddOnRate, 0,
                                 2,      kMpeg1Ladder, 32000,  kMpeg2Ladder};
constexpr FfmpegFacts kAviAc3 = {"avi", "ac3",  "AC-3",    "ac3", false, false, 96000,
                                 32000, 320000, kAc3Rates, 48000, 0,     6,     kAc3Ladder};
// The 16 in the bits field has to agree with the encoder, which makes 16-bit little-endian
// samples.
constexpr FfmpegFacts kAviPcm = {"avi", "pcm_s16le", "PCM", "pcm_s16le", true, false,
                                 0,     0,           0,     {},          0,    16};

// The codecs a Matroska file (a video's above all) comes with, kept in it: only an
// input of them, or --format mka on one, writes them.
constexpr FfmpegFacts kMkaFlac = {"matroska", "flac", "FLAC", "flac", true, true, 0, 0, 0, {}, 0};
// At 6144 bits for 1024 samples a channel has 6 bits a sample. The highest rate of 192000
// therefore fits from 32000 Hz up, while at 24000 Hz a frame has room for 144000 at most.
constexpr FfmpegFacts kMkaAac = {"matroska", "aac", "AAC",  "aac",     false, true,
                                 128000,     24000, 192000, kAacRates, 48000, 0,
                                 0,          {},    0,      {},        256000};
constexpr FfmpegFacts kMkaAc3 = {"matroska", "ac3",  "AC-3",    "ac3", false, true, 96000,
                                 32000,      320000, kAc3Rates, 48000, 0,     6,    kAc3Ladder};
constexpr FfmpegFacts kMkaMp3 = {"matroska", "mp3",        "MP3",  "libmp3lame", false,      true,
                                 128000,     16000,        160000, kMp3Rates,    kAddOnRate, 0,
                                 2,          kMpeg1Ladder, 32000,  kMpeg2Ladder};

// The other codecs an MP4 file (a video's above all) comes with, kept in it; the M4A
// muxer takes no MP3, so these go through the MP4 one.
constexpr FfmpegFacts kMp4Mp3 = {"mp4",  "mp3",        "MP3",  "libmp3lame", false,      false,
                                 128000, 16000,        160000, kMp3Rates,    kAddOnRate, 0,
                                 2,      kMpeg1Ladder, 32000,  kMpeg2Ladder};
constexpr FfmpegFacts kMp4Ac3 = {"mp4", "ac3",  "AC-3",    "ac3", false, false, 96000,
                                 32000, 320000, kAc3Rates, 48000, 0,     6,     kAc3Ladder};

constexpr SizeFields k32Grows = SizeFields::Bits32Grows, k32 = SizeFields::Bits32,
                     k64 = SizeFields::Bits64;
constexpr TagLibFile kNoTagLib = TagLibFile::None;

// The first entry of a container is the one an input of it keeps.
const std::vector<AudioFormat> kFormats = {
    {"wav", SF_FORMAT_WAV, 0, ".wav", "a WAV file", k32Grows, TagLibFile::Wav, TagHome::InfoList,
     true, nullptr},
    {"flac", SF_FORMAT_FLAC, 0, ".flac", "a FLAC file", k64, TagLibFile::Flac, TagHome::TagLib,
     false, &kFlac},
    {"aiff", SF_FORMAT_AIFF, 0, ".aiff", "an AIFF file", k32, TagLibFile::Aiff, TagHome::None,
     false, nullptr},
    {"aif", SF_FORMAT_AIFF, 0, ".aif", "an AIFF file", k32, TagLibFile::Aiff, TagHome::None, false,
     nullptr},
    {"au", SF_FORMAT_AU, 0, ".au", "an AU file", k32, kNoTagLib, TagHome::None, false, nullptr},
    {"caf", SF_FORMAT_CAF, 0, ".caf", "a CAF file", k64, kNoTagLib, TagHome::None, false, nullptr},
    {"w64", SF_FORMAT_W64, 0, ".w64", "a Wave64 file", k64, kNoTagLib, TagHome::None, false,
     nullptr},
    {"rf64", SF_FORMAT_RF64, 0, ".rf64", "an RF64 file", k64, kNoTagLib, TagHome::None, false,
     nullptr},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS, ".ogg", "an Ogg Vorbis file", k64, TagLibFile::Vorbis,
     TagHome::TagLib, false, &kVorbis},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS, ".opus", "an Opus file", k64, TagLibFile::Opus,
     TagHome::TagLib, false, &kOpus},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III, ".mp3", "an MP3 file", k64, TagLibFile::Mpeg,
     TagHome::TagLib, false, &kMp3},
    {"m4a", 0, 0, ".m4a", "an M4A file", k64, TagLibFile::Mp4, TagHome::TagLib, false, nullptr,
     &kM4aAac},
    {"alac", 0, 0, ".m4a", "an ALAC file", k64, TagLibFile::Mp4, TagHome::TagLib, false, nullptr,
     &kM4aAlac},
    {"m4a", 0, 0, ".m4a", "an M4A file", k64, TagLibFile::Mp4, TagHome::TagLib, false, nullptr,
     &kMp4Mp3},
    {"m4a", 0, 0, ".m4a", "an M4A file", k64, TagLibFile::Mp4, TagHome::TagLib, false, nullptr,
     &kMp4Ac3},
    {"wv", 0, 0, ".wv", "a WavPack file", k64, TagLibFile::WavPack, TagHome::TagLib, false, nullptr,
     &kWavPack},
    {"webm", 0, 0, ".webm", "a WebM file", k64, kNoTagLib, TagHome::Muxer, false, nullptr,
     &kWebmOpus},
    {"mka", 0, 0, ".mka", "a Matroska file", k64, kNoTagLib, TagHome::Muxer, false, nullptr,
     &kMkaVorbis},
    {"mka", 0, 0, ".mka", "a Matroska file", k64, kNoTagLib, TagHome::Muxer, false, nullptr,
     &kMkaFlac},
    {"mka", 0, 0, ".mka", "a Matroska file", k64, kNoTagLib, TagHome::Muxer, false, nullptr,
     &kMkaAac},
    {"mka", 0, 0, ".mka", "a Matroska file", k64, kNoTagLib, TagHome::Muxer, false, nullptr,
     &kMkaAc3},
    {"mka", 0, 0, ".mka", "a Matroska file", k64, kNoTagLib, TagHome::Muxer, false, nullptr,
     &kMkaMp3},
    {"wma", 0, 0, ".wma", "a WMA file", k64, kNoTagLib, TagHome::Muxer, false, nullptr, &kWma},
    {"ac3", 0, 0, ".ac3", "an AC-3 file", k64, kNoTagLib, TagHome::None, false, nullptr, &kAc3},
    {"eac3", 0, 0, ".eac3", "an E-AC-3 file", k64, kNoTagLib, TagHome::None, false, nullptr,
     &kEac3},
    {"tta", 0, 0, ".tta", "a TTA file", k64, kNoTagLib, TagHome::Muxer, false, nullptr, &kTta},
    // An AVI file's audio: the input's codec where it is one of these, else the first.
    {"avi", 0, 0, ".avi", "an AVI file", k64, kNoTagLib, TagHome::Muxer, false, nullptr, &kAviMp3},
    {"avi", 0, 0, ".avi", "an AVI file", k64, kNoTagLib, TagHome::Muxer, false, nullptr, &kAviAc3},
    {"avi", 0, 0, ".avi", "an AVI file", k64, kNoTagLib, TagHome::Muxer, false, nullptr, &kAviPcm},
};

// Other names of the same containers.
struct Alias {
    // Lower case and with its dot, as ExtensionOf returns it; any other spelling would not match.
    const char* extension;
    // Has to be a name in kFormats: FormatByExtension returns what FormatByName finds for it and
    // does not search further.
    const char* format;
};
const Alias kAliases[] = {{".oga", "ogg"}, {".wave", "wav"}, {".aifc", "aiff"}, {".snd", "au"},
                          {".mp4", "m4a"}, {".m4b", "m4a"},  {".mkv", "mka"},   {".asf", "wma"},
                          {".wmv", "wma"}, {".ec3", "eac3"}};

constexpr SampleKind kInt = SampleKind::Int, kFloat = SampleKind::Float, kLossy = SampleKind::Lossy;

// encoding, bytes, bits, kind, int16 exact, keepable, PCM elsewhere.
const SampleEncoding kEncodings[] = {
    {SF_FORMAT_PCM_S8, 1, 8, kInt, true, true, SF_FORMAT_PCM_S8},
    {SF_FORMAT_PCM_U8, 1, 8, kInt, true, true, SF_FORMAT_PCM_U8},
    {SF_FORMAT_PCM_16, 2, 16, kInt, true, true, SF_FORMAT_PCM_16},
    {SF_FORMAT_PCM_24, 3, 24, kInt, false, true, SF_FORMAT_PCM_24},
    {SF_FORMAT_PCM_32, 4, 32, kInt, false, true, SF_FORMAT_PCM_32},
    {SF_FORMAT_FLOAT, 4, 32, kFloat, false, true, SF_FORMAT_FLOAT},
    {SF_FORMAT_DOUBLE, 8, 64, kFloat, false, true, SF_FORMAT_DOUBLE},
    {SF_FORMAT_ULAW, 1, 16, kInt, true, true, SF_FORMAT_PCM_16},
    {SF_FORMAT_ALAW, 1, 16, kInt, true, true, SF_FORMAT_PCM_16},
    {SF_FORMAT_ALAC_16, 0, 16, kInt, true, true, SF_FORMAT_PCM_16},
    {SF_FORMAT_ALAC_20, 0, 20, kInt, false, true, SF_FORMAT_PCM_24},
    {SF_FORMAT_ALAC_24, 0, 24, kInt, false, true, SF_FORMAT_PCM_24},
    {SF_FORMAT_ALAC_32, 0, 32, kInt, false, true, SF_FORMAT_PCM_32},
    {SF_FORMAT_DWVW_12, 0, 0, kInt, true, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_DWVW_16, 0, 0, kInt, true, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_DPCM_8, 0, 0, kInt, true, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_DPCM_16, 0, 0, kInt, true, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_VORBIS, 0, 0, kLossy, false, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_OPUS, 0, 0, kLossy, false, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_MPEG_LAYER_I, 0, 0, kLossy, false, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_MPEG_LAYER_II, 0, 0, kLossy, false, false, SF_FORMAT_PCM_16},
    {SF_FORMAT_MPEG_LAYER_III, 0, 0, kLossy, false, false, SF_FORMAT_PCM_16},
};

// The ADPCM codecs and whatever else the table does not name.
constexpr SampleEncoding kOtherEncoding = {0, 0, 0, kInt, false, false, SF_FORMAT_PCM_16};

// What --bits takes, and the sample format each asks for.
struct BitsName {
    // In lower case, since ParseSampleBits lowers the user's text before comparing.
    const char* name;
    SampleBits bits;
    // The subtype alone, without a container. For 8 bits it is the signed format, whereas
    // libsndfile's WAV files hold unsigned bytes, so the value does not suit every container as it
    // is.
    int encoding;
};
const BitsName kBitsNames[] = {{"8", SampleBits::Bits8, SF_FORMAT_PCM_S8},
                               {"16", SampleBits::Bits16, SF_FORMAT_PCM_16},
                               {"24", SampleBits::Bits24, SF_FORMAT_PCM_24},
                               {"32", SampleBits::Bits32, SF_FORMAT_PCM_32},
                               {"float", SampleBits::Float, SF_FORMAT_FLOAT},
                               {"double", SampleBits::Double, SF_FORMAT_DOUBLE}};

std::string ToLower(std::string text) {
    // std::tolower is undefined for negative values, which a signed char gives for bytes above
    // 127, such as those of a UTF-8 file name; hence the cast to unsigned char first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Gives the names in table order, each once: the five Matroska rows yield a single "mka".
std::vector<std::string> AudioFormatNames() {
    std::vector<std::string> names;
    for (const AudioFormat& f : kFormats)
        if (std::find(names.begin(), names.end(), f.name) == names.end())
            names.push_back(f.name);
    return names;
}

// Ignores case and returns the first row of that name, or null. "m4a" thus means AAC, and the
// later m4a rows for MP3 and AC-3 are found through FormatByDemuxer instead.
const AudioFormat* FormatByName(const std::string& name) {
    for (const AudioFormat& f : kFormats)
        if (ToLower(name) == f.name)
            return &f;
    return nullptr;
}

// Returns the last extension with its dot: "Song.Live.FLAC" gives ".flac". A name without one, or
// a bare ".flac", which std::filesystem takes for a stem, gives an empty string.
std::string ExtensionOf(const std::string& path) {
    return ToLower(std::filesystem::path(path).extension().string());
}

// Looks at the name only, not at the file's content. ".m4a" belongs to the AAC row as well as the
// ALAC one and finds AAC, which comes first; ALAC has to be asked for by its name.
const AudioFormat* FormatByExtension(const std::string& path) {
    std::string ext = ExtensionOf(path);
    // Aliases go first, so one spelled like an extension in kFormats would hide that row.
    for (const Alias& alias : kAliases)
        if (ext == alias.extension)
            return FormatByName(alias.format);
    for (const AudioFormat& f : kFormats)
        if (ext == f.extension)
            return &f;
    return nullptr;
}

// Takes libsndfile's container and subtype as separate values. They are compared for equality, so
// a combined format word or one with endian bits left in would match nothing.
const AudioFormat* FormatByContainer(int container, int encoding) {
    // WAVEX is WAV with an extended header, and the table has a row for plain WAV only.
    if (container == SF_FORMAT_WAVEX)
        container = SF_FORMAT_WAV;
    // Two rows share the Ogg container, so the encoding chooses between them. Whatever is not
    // Opus, FLAC in Ogg included, gets the Vorbis row.
    if (container == SF_FORMAT_OGG)
        return FormatByName(encoding == SF_FORMAT_OPUS ? "opus" : "ogg");
    // FFmpeg rows carry 0 as their container; leaving them out keeps a container of 0 from
    // matching the first of them. AIFF finds "aiff" rather than "aif" by order.
    for (const AudioFormat& f : kFormats)
        if (f.container == container && !f.ffmpeg)
            return &f;
    return nullptr;
}

namespace {

// The family of libavformat's names of a container: MP4 and its kin, or Matroska and
// WebM, or the name itself.
std::string FamilyOf(const std::string& name) {
    // Both sides of a comparison pass through here: the table names muxers such as "ipod", while
    // libavformat's demuxer for the same files begins its list with "mov".
    for (const char* mp4 : {"mp4", "ipod", "mov", "m4a", "3gp", "3g2", "mj2"})
        if (name == mp4)
            return "mp4";
    if (name == "webm")
        return "matroska";
    return name;
}

} // namespace

// False for rows written by libsndfile, which have no FFmpeg facts; FormatByDemuxer relies on this
// before it reads them.
bool SameFamily(const std::string& muxer, const AudioFormat& entry) {
    return entry.ffmpeg && FamilyOf(muxer) == FamilyOf(entry.ffmpeg->muxer);
}

// FfmpegInput::Codec gives the decoder's name, which may differ from the codec's: "mp3float"
// becomes "mp3" here. A name that is already a codec's stays as it is, so applying this twice does
// no harm, and an unknown one comes back unchanged.
std::string CodecName(const std::string& codecOrDecoder) {
    if (avcodec_descriptor_get_by_name(codecOrDecoder.c_str()))
        return codecOrDecoder;
    if (const AVCodec* decoder = avcodec_find_decoder_by_name(codecOrDecoder.c_str()))
        return avcodec_get_name(decoder->id);
    return codecOrDecoder;
}

bool LosslessCodec(const std::string& codecOrDecoder) {
    const AVCodecDescriptor* codec =
        avcodec_descriptor_get_by_name(CodecName(codecOrDecoder).c_str());
    // A codec that has both a lossy and a lossless mode, such as DTS, counts as lossy, because its
    // name does not tell which was used. An unknown codec counts as lossy too.
    return codec && (codec->props & AV_CODEC_PROP_LOSSLESS) &&
           !(codec->props & AV_CODEC_PROP_LOSSY);
}

// Prefers, within the input's family, a row of the same codec, then the first row that is likewise
// lossy or lossless. Null means no row fits, and the caller has to choose another container.
const AudioFormat* FormatByDemuxer(const std::string& demuxer, const std::string& codec,
                                   bool otherStreams, int channels) {
    // "mov,mp4,m4a,3gp,3g2,mj2": its first name tells the family.
    std::string first = demuxer.substr(0, demuxer.find(','));
    std::string name = CodecName(codec);
    bool lossless = LosslessCodec(name);
    const AudioFormat *family = nullptr, *kind = nullptr;
    for (const AudioFormat& f : kFormats) {
        // A maxChannels of 0 sets no limit. For six channels of AAC in an AVI file the MP3 row,
        // with its limit of 2, is passed over, and the AC-3 row, which takes 6, becomes the
        // choice.
        if (!SameFamily(first, f) || (f.ffmpeg->maxChannels && channels > f.ffmpeg->maxChannels))
            continue;
        // The first row with the codec wins at once, so Opus in a Matroska file finds the WebM
        // row, the one of that family that holds Opus.
        if (name == f.ffmpeg->codec)
            return &f;
        if (!family)
            family = &f;
        if (!kind && f.ffmpeg->lossless == lossless)
            kind = &f;
    }
    // The bare family counts only where the file has other streams. Lossless audio in an ASF file
    // finds no lossless row there: beside a video it gets the WMA row, alone it gets null.
    return kind ? kind : otherStreams ? family : nullptr;
}

// The result is dereferenced unchecked, so "flac" and "m4a" must remain names in kFormats.
const AudioFormat& FallbackFormat(const std::string& codec) {
    return *FormatByName(LosslessCodec(codec) ? "flac" : "m4a");
}

// Builds a text such as ".wav, .flac, .aiff", with the table's own extensions first and the
// aliases after them.
std::string WritableExtensions() {
    // Several entries share an extension (one for each codec a Matroska file keeps):
    // each is named once.
    std::vector<std::string> seen;
    auto add = [&](const char* extension) {
        if (std::find(seen.begin(), seen.end(), extension) == seen.end())
            seen.emplace_back(extension);
    };
    for (const AudioFormat& f : kFormats)
        add(f.extension);
    for (const Alias& alias : kAliases)
        add(alias.extension);
    std::string list;
    for (const std::string& extension : seen)
        list += (list.empty() ? "" : ", ") + extension;
    return list;
}

// Ignores case but does not trim spaces. On false, bits keeps the value the caller gave it.
bool ParseSampleBits(const std::string& text, SampleBits& bits) {
    for (const BitsName& entry : kBitsNames)
        if (ToLower(text) == entry.name) {
            bits = entry.bits;
            return true;
        }
    return false;
}

int BitsEncoding(SampleBits bits) {
    for (const BitsName& entry : kBitsNames)
        if (entry.bits == bits)
            return entry.encoding;
    // Stands for no encoding: 0 is not a libsndfile subtype.
    return 0;
}

// Always returns a row. For a subtype the table lacks, that row's own encoding field is 0, so the
// caller must keep the code it asked about.
const SampleEncoding& EncodingOf(int encoding) {
    for (const SampleEncoding& e : kEncodings)
        if (e.encoding == encoding)
            return e;
    return kOtherEncoding;
}

// 0 means that a sample has no fixed size, as in ALAC, Vorbis or ADPCM, so test for it before
// dividing by the result or sizing a file with it.
int SampleBytes(int encoding) {
    return EncodingOf(encoding).bytes;
}

// True for u-law and A-law, whose single bytes decode to 16-bit values, and false for lossy codecs
// and for encodings not in the table.
bool FitsInt16(int encoding) {
    return EncodingOf(encoding).int16Exact;
}
