// The containers eqhost writes, how an output name or --format picks one, and which
// sample format, rate and container an output gets for a given input.
#ifndef EQHOST_FORMAT_TABLE_H
#define EQHOST_FORMAT_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

struct AudioFormat {
    const char* name;      // as given to --format
    int container;         // SF_FORMAT_WAV ...
    int encoding;          // the codec of a lossy container; 0 where PCM goes
    const char* extension; // with the dot
};

std::vector<std::string> AudioFormatNames();
// Null when unknown.
const AudioFormat* FormatByName(const std::string& name);
// The extension with its dot, lower case; empty when the name has none.
std::string ExtensionOf(const std::string& path);
// Null when the extension names no container eqhost writes.
const AudioFormat* FormatByExtension(const std::string& path);
// The entry for a container (WAVEX and RF64 count as WAV files), with the input's codec
// for Ogg; null when eqhost cannot write it.
const AudioFormat* FormatByContainer(int container, int encoding = 0);
// ".wav, .flac, ..." for messages.
std::string WritableExtensions();

// What --bits asks for; Keep keeps the input's sample format.
enum class SampleBits { Keep, Bits8, Bits16, Bits24, Bits32, Float, Double };
// False when text is not one of 8, 16, 24, 32, float, double.
bool ParseSampleBits(const std::string& text, SampleBits& bits);

// Everything libsndfile needs to open an output.
struct OutputChoice {
    int format = 0; // container | sample format
    int rate = 0;
    int channels = 0;
    // Length unknown: an RF64 file that libsndfile turns into a WAV file at the end when
    // it stayed under 4 GiB.
    bool rf64Downgrade = false;
    std::string note; // why the rate or container differs from the input's, or empty
};

// The output for an input of inputFormat (container | encoding), rate and channels,
// written as format: the input's sample format where the container holds it (else the
// nearest it holds), the input's rate where the codec takes it. expectedFrames (at the
// output rate; negative when unknown) makes a WAV that would pass 4 GiB an RF64 file.
// Throws HostError, naming output, when the container cannot hold the audio.
OutputChoice ChooseOutput(const std::string& output, const AudioFormat& format, int inputFormat,
                          int rate, int channels, SampleBits bits, int64_t inputFrames);

// Room for the header and the tags of a file whose sizes are 32-bit fields: audio
// that would take a WAV, AIFF or AU file past 4 GiB with it goes to RF64 or is refused.
constexpr int64_t kHeaderRoom = 1 << 16;

// Bytes per sample of a PCM encoding, 0 for a codec.
int SampleBytes(int encoding);
// True for encodings whose samples reach at most 16 bits (decoded to int16 exactly).
bool FitsInt16(int encoding);
// True for float samples, which may pass full scale; every other encoding clips there.
bool IsFloatEncoding(int encoding);
// The frame count after resampling from one rate to another, as libsoxr gives it.
int64_t ResampledFrames(int64_t frames, int from, int to);

#endif
