// What eqhost knows of the containers and sample encodings libsndfile reads and writes,
// in two tables: the containers eqhost writes (how --format and an output name pick
// one, its messages' name, its size fields, where its tags go, the rates and channels
// its codec takes), and the sample encodings (bytes and bits a sample, integer, float
// or lossy, what another container holds instead). Everything that asks such a
// question reads these tables; the output plan (OutputPlan.h) decides with them.
#ifndef EQHOST_FORMAT_TABLE_H
#define EQHOST_FORMAT_TABLE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How a container records its sizes.
enum class SizeFields {
    Bits64,      // no limit worth the name (W64, RF64, CAF, FLAC, the codecs)
    Bits32,      // 4 GiB at most: refused past it (AIFF, AU)
    Bits32Grows, // 4 GiB at most: past it written as RF64 instead (WAV)
};

// TagLib's class for a container's tags and pictures.
enum class TagLibFile { None, Wav, Aiff, Flac, Mpeg, Vorbis, Opus, Mp4, WavPack };

// Where an output keeps the tags libsndfile does not write itself.
enum class TagHome {
    None,     // nowhere: named in a warning
    InfoList, // the INFO list of a WAV file, without ReplayGain values or pictures
    TagLib,   // tags, ReplayGain values and pictures, through TagLib
    Muxer,    // tags without ReplayGain values or pictures, written by libavformat
};

// What the codec of a container takes and needs.
struct CodecFacts {
    bool needsAFrame; // libsndfile leaves a file without a frame unreadable
    int maxChannels;  // 0: as many as libsndfile takes
    // The rates it takes (empty: any), and the rate written where the input's is not
    // among them.
    std::span<const int> rates;
    int otherRate;
    // The highest compression level (SFC_SET_COMPRESSION_LEVEL, 0 best, 1 smallest) it
    // takes; 0 where --quality means nothing.
    double maxCompression;
};

// A container and codec libsndfile does not write, written through libavformat and
// libavcodec instead.
struct FfmpegFacts {
    const char* muxer;   // libavformat's name of the container: "ipod", "webm" ...
    const char* codec;   // libavcodec's name of the codec: "aac", "alac" ...
    const char* title;   // its name in messages: "AAC", "ALAC" ...
    const char* encoder; // the encoder that writes it: "aac", "libopus" ...
    bool lossless;
    // libavformat leaves a file without a frame unreadable (Matroska, WebM, WavPack).
    bool needsAFrame;
    // Bit rates in bit/s a channel: the codec's transparent one, written where the
    // input's is unknown, and those --quality 0 and 10 ask for. 0 for a lossless codec.
    int transparentRate, lowRate, highRate;
    // The rates it takes (empty: any), and the rate written where the input's is not
    // among them.
    std::span<const int> rates;
    int otherRate;
    // The resolution a lossless codec writes: 0 for the input's (16 or 24 bits), 16
    // where its encoder takes no more (16-bit PCM).
    int bits = 0;
    int maxChannels = 0; // 0: as many as the encoder takes
    // The bit rates in kb/s its encoder takes, ascending (empty: any): ladder where the
    // output's rate is at least ladderRate, else lowLadder. A bit rate asked for is
    // raised to the next step, since the encoder would take the nearest one.
    std::span<const int> ladder = {};
    int ladderRate = 0;
    std::span<const int> lowLadder = {};
    // The highest bit rate a channel the encoder makes, in bit/s (0: no limit).
    int maxRate = 0;
};

struct AudioFormat {
    const char* name;      // as given to --format
    int container;         // SF_FORMAT_WAV ...
    int encoding;          // the codec of a lossy container; 0 where PCM goes
    const char* extension; // with the dot
    const char* article;   // "a WAV file", for messages
    SizeFields sizes;
    TagLibFile tagLib; // how TagLib reads an input of it
    TagHome tags;      // where an output of it keeps the other tags
    // A stream of it in 16-bit samples is written as it comes, its sizes unknown
    // or not (WavStream); other streams go through a scratch file.
    bool streams;
    const CodecFacts* codec; // null where samples go as they are (PCM)
    // Set where libavformat writes it (container and encoding are 0 then).
    const FfmpegFacts* ffmpeg = nullptr;
};

std::vector<std::string> AudioFormatNames();
// Null when unknown.
const AudioFormat* FormatByName(const std::string& name);
// The extension with its dot, lower case; empty when the name has none.
std::string ExtensionOf(const std::string& path);
// Null when the extension names no container eqhost writes.
const AudioFormat* FormatByExtension(const std::string& path);
// The entry for a container (WAVEX counts as a WAV file), with the input's codec for
// Ogg; null when eqhost cannot write it.
const AudioFormat* FormatByContainer(int container, int encoding = 0);
// The entry that writes what an input read through libavformat holds: its demuxer's
// names (as InputFacts::demuxer gives them) and codec (libavcodec's name of it or of its
// decoder): the entry of that codec in that family of containers, else the family's
// first of a lossless or lossy codec as the input's is, else, where the input holds
// other streams that only its own family keeps, the family's first; only entries whose
// codec holds the input's channels. Null when eqhost writes no such container.
const AudioFormat* FormatByDemuxer(const std::string& demuxer, const std::string& codec,
                                   bool otherStreams = false, int channels = 0);
// Where eqhost writes neither an input's container nor its codec: FLAC for a lossless
// codec, AAC in M4A (any channel count, most rates, tags and pictures through TagLib)
// for a lossy one.
const AudioFormat& FallbackFormat(const std::string& codecOrDecoder);
// libavcodec's name of a codec given by its own name or its decoder's ("mp3float":
// "mp3"); the name itself where libavcodec knows neither.
std::string CodecName(const std::string& codecOrDecoder);
// True where libavcodec describes the codec as lossless and not lossy.
bool LosslessCodec(const std::string& codecOrDecoder);
// True when libavformat's container muxer belongs to the family of entry's (MP4 and
// its kin, Matroska and WebM).
bool SameFamily(const std::string& muxer, const AudioFormat& entry);
// ".wav, .flac, ..." for messages.
std::string WritableExtensions();

// What --bits asks for; Keep keeps the input's sample format.
enum class SampleBits { Keep, Bits8, Bits16, Bits24, Bits32, Float, Double };
// False when text is not one of 8, 16, 24, 32, float, double.
bool ParseSampleBits(const std::string& text, SampleBits& bits);
// The sample encoding --bits asks for, 0 for Keep.
int BitsEncoding(SampleBits bits);

// What a sample encoding's samples are.
enum class SampleKind {
    Int,   // integers: PCM, companded, ALAC and the ADPCM codecs
    Float, // float or double, which may pass full scale
    Lossy, // a lossy codec's
};

struct SampleEncoding {
    int encoding; // SF_FORMAT_PCM_16 ...
    int bytes;    // a sample's bytes in the file; 0 where a codec packs them
    int bits;     // the resolution an output of it keeps; 0 where not written
    SampleKind kind;
    // Decoded to int16 exactly (at most 16 bits).
    bool int16Exact;
    // An output of the same container keeps it. The ADPCM codecs (G.721, IMA, GSM ...)
    // are not: their blocks pad the end, so the frame count would not survive.
    bool keepable;
    int pcm; // the PCM sample format it asks for in another container
};

// The facts of an encoding; an encoding the table does not list is one of the ADPCM
// codecs': 16-bit PCM elsewhere, never kept.
const SampleEncoding& EncodingOf(int encoding);

// Room for the header and the tags of a file whose sizes are 32-bit fields: audio
// that would take a WAV, AIFF or AU file past 4 GiB with it goes to RF64 or is refused.
constexpr int64_t kHeaderRoom = 1 << 16;

// Bytes per sample of a PCM encoding, 0 for a codec.
int SampleBytes(int encoding);
// True for encodings whose samples reach at most 16 bits (decoded to int16 exactly).
bool FitsInt16(int encoding);

#endif
