// Streams far longer than the bytes eqhost keeps for seeking back: every chunked
// container, as sox and ffmpeg write it to a pipe (sizes left at 0, 0xFFFFFFFF or some
// other mark of an unknown length) and as a file of known length goes through cat, is
// read to its end through "-", /dev/stdin and <(...) alike: the output holds every frame,
// and where nothing is converted every sample, of the same input given as a file. A
// stream that ends before the length its header gives still says so.

#include "HostFixture.h"

#include <sndfile.h>

#include <cstdlib>
#include <fstream>

namespace {

constexpr int64_t kFrames30s = 30 * 44100;

// The frames libsndfile finds in a file (reading it to the end where its header does
// not say); -1 when it cannot open it.
int64_t FramesIn(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return -1;
    int64_t frames = info.frames;
    sf_close(file);
    return frames;
}

// command with every IN made the quoted path in, in one pass.
std::string WithInput(const std::string& command, const std::string& in) {
    std::string out;
    for (size_t at = 0; at < command.size();) {
        if (command.compare(at, 2, "IN") == 0) {
            out += "'" + in + "'";
            at += 2;
        } else {
            out += command[at++];
        }
    }
    return out;
}

// Runs a bash script (for <(...) and pipefail); its exit status.
int Bash(const std::string& folder, const std::string& script) {
    std::string path = folder + "/run.sh";
    std::ofstream(path) << "set -o pipefail\n" << script << "\n";
    return std::system(("bash '" + path + "'").c_str());
}

// A filter of a stream that puts the four bytes of field (printf's escapes) in place of
// those at offset (a size field), as a writer leaves a length it does not know.
struct Field {
    int offset;
    const char* bytes;
};
std::string Patch(const Field& field) {
    return " | { dd bs=1 count=" + std::to_string(field.offset) +
           " status=none && dd bs=1 count=4 of=/dev/null status=none && printf '" + field.bytes +
           "' && cat; }";
}

} // namespace

const char* const kZero = "\\0\\0\\0\\0";
const char* const kFF = "\\377\\377\\377\\377";

enum class Via { Dash, DevStdin, ProcessSubstitution };

struct LongPipeCase {
    const char* name;
    const char* writer; // writes the stream of IN (30 s of 16-bit stereo noise) to stdout
    Via via = Via::Dash;
    bool sameSamples = true;        // 16-bit 44100 Hz: the output equals that of IN as a file
    std::vector<Field> fields = {}; // size fields the stream has instead of its own
};

void PrintTo(const LongPipeCase& c, std::ostream* os) {
    *os << c.name;
}

class LongPipes : public HostTest, public ::testing::WithParamInterface<LongPipeCase> {};

TEST_P(LongPipes, AreReadToTheirEnd) {
    const LongPipeCase& c = GetParam();
    std::string in = File("in.wav");
    ASSERT_EQ(std::system(("sox -R -n -r 44100 -c 2 -b 16 '" + in +
                           "' synth 30 whitenoise vol 0.5 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(FramesIn(in), kFrames30s);
    std::string writer = WithInput(c.writer, in);
    for (const Field& field : c.fields)
        writer += Patch(field);
    std::string out = File("out.wav"), err = File("err.txt");
    std::string tail = " -o '" + out + "' -q --settings-dir '" + Settings() + "' 2>'" + err + "'";
    std::string host = EQHOST_PATH;
    std::string script = c.via == Via::ProcessSubstitution
                             ? host + " process <(" + writer + ")" + tail
                             : writer + " | " + host + " process " +
                                   (c.via == Via::Dash ? "-" : "/dev/stdin") + tail;
    ASSERT_EQ(Bash(dir.Path(), script), 0) << script;
    std::vector<unsigned char> message;
    ASSERT_TRUE(ReadFileBytes(err, message));
    EXPECT_EQ(std::string(message.begin(), message.end()), "");
    EXPECT_EQ(FramesIn(out), kFrames30s);
    if (!c.sameSamples)
        return;
    std::string reference = File("reference.wav");
    ASSERT_EQ(Host({"process", in, "-o", reference, "-q"}).status, 0);
    Audio expected, got;
    ASSERT_TRUE(ReadAudio(reference, expected));
    ASSERT_TRUE(ReadAudio(out, got));
    EXPECT_TRUE(got.samples == expected.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LongPipes,
    ::testing::Values(
        LongPipeCase{"wav_through_cat", "cat IN"},
        LongPipeCase{"wav_through_dev_stdin", "cat IN", Via::DevStdin},
        LongPipeCase{"wav_through_process_substitution", "cat IN", Via::ProcessSubstitution},
        LongPipeCase{"wav_by_sox", "sox IN -t wav -"},
        // Both sizes 0xFFFFFFFF.
        LongPipeCase{"wav_by_ffmpeg", "ffmpeg -v error -i IN -f wav -"},
        LongPipeCase{"wav_by_ffmpeg_through_process_substitution", "ffmpeg -v error -i IN -f wav -",
                     Via::ProcessSubstitution},
        // sox's header has 44 bytes: the RIFF size at 4, the data size at 40.
        LongPipeCase{"wav_sizes_0", "cat IN", Via::Dash, true, {{4, kZero}, {40, kZero}}},
        LongPipeCase{"wav_sizes_0xFFFFFFFF", "cat IN", Via::Dash, true, {{4, kFF}, {40, kFF}}},
        // The header of a file without audio, as some writers put first.
        LongPipeCase{"wav_sizes_of_no_audio",
                     "cat IN",
                     Via::Dash,
                     true,
                     {{4, "\\044\\0\\0\\0"}, {40, kZero}}},
        LongPipeCase{"wavex_24_bits_by_sox", "sox IN -b 24 -t wav -", Via::Dash, false},
        // sox's own writing of a length it does not know: the most whole frames under
        // 0x7FFFF000 bytes.
        LongPipeCase{"wav_by_sox_of_unknown_length",
                     "sox -R -n -r 44100 -c 2 -b 16 -t wav - synth 30 whitenoise vol 0.5",
                     Via::Dash, false},
        LongPipeCase{"wavex_24_bits_by_sox_of_unknown_length",
                     "sox -R -n -r 44100 -c 2 -b 24 -t wav - synth 30 whitenoise vol 0.5",
                     Via::Dash, false},
        LongPipeCase{"wavex_24_bits_by_ffmpeg", "ffmpeg -v error -i IN -c:a pcm_s24le -f wav -",
                     Via::Dash, false},
        // A ds64 chunk of sizes 0, the data chunk's 0xFFFFFFFF.
        LongPipeCase{"rf64_by_ffmpeg", "ffmpeg -v error -i IN -rf64 always -f wav -"},
        LongPipeCase{"rf64_through_cat",
                     "ffmpeg -v error -i IN -rf64 always -f wav -y IN.rf64 && cat IN.rf64"},
        LongPipeCase{"w64_by_ffmpeg", "ffmpeg -v error -i IN -f w64 -"},
        LongPipeCase{"w64_through_cat", "sox IN -t w64 IN.w64 && cat IN.w64"},
        LongPipeCase{"aiff_by_sox", "sox IN -t aiff -"},
        LongPipeCase{"aiff_by_sox_through_dev_stdin", "sox IN -t aiff -", Via::DevStdin},
        LongPipeCase{"aiff_by_ffmpeg", "ffmpeg -v error -i IN -f aiff -"},
        LongPipeCase{"aiff_through_cat", "sox IN -t aiff IN.aiff && cat IN.aiff"},
        LongPipeCase{"aifc_by_sox", "sox IN -t aifc -"},
        LongPipeCase{"aifc_through_cat", "sox IN -t aifc IN.aifc && cat IN.aifc"},
        LongPipeCase{"au_by_sox", "sox IN -t au -"},
        LongPipeCase{"au_by_ffmpeg", "ffmpeg -v error -i IN -f au -"},
        // sox's AU header: the data size at 8.
        LongPipeCase{"au_data_size_0", "sox IN -t au -", Via::Dash, true, {{8, kZero}}}),
    [](const auto& param) { return std::string(param.param.name); });

// The pipe of the README, on ten minutes of audio from either program's writer: the
// output written to a pipe holds every frame.
TEST_F(HostTest, TenMinutesThroughAPipeBothWays) {
    constexpr int64_t kFrames = 600 * 44100;
    for (const char* writer : {"ffmpeg -v error -f lavfi -i sine=440:d=600:r=44100 -ac 2 -f wav -",
                               "sox -n -r 44100 -c 2 -b 16 -t aiff - synth 600 sine 440"}) {
        SCOPED_TRACE(writer);
        std::string out = File("out.wav"), err = File("err.txt");
        std::string script = std::string(writer) + " | " + EQHOST_PATH +
                             " process - -o - -q --settings-dir '" + Settings() + "' 2>'" + err +
                             "' | cat > '" + out + "'";
        ASSERT_EQ(Bash(dir.Path(), script), 0) << script;
        std::vector<unsigned char> message;
        ASSERT_TRUE(ReadFileBytes(err, message));
        EXPECT_EQ(std::string(message.begin(), message.end()), "");
        EXPECT_EQ(FramesIn(out), kFrames);
    }
}

// A stream whose header gives its length and which ends sooner was cut on the way: the
// frames that came are processed, with a warning of how many of how many.
TEST_F(HostTest, AStreamShorterThanItsHeaderSaysWarns) {
    std::string in = File("in.wav");
    ASSERT_EQ(std::system(("sox -R -n -r 44100 -c 2 -b 16 '" + in +
                           "' synth 30 whitenoise vol 0.5 2>/dev/null")
                              .c_str()),
              0);
    std::string out = File("out.wav"), err = File("err.txt");
    // 3000000 bytes: the 44-byte header and 749989 frames.
    std::string script = "head -c 3000000 '" + in + "' | " + EQHOST_PATH + " process - -o '" + out +
                         "' -q --settings-dir '" + Settings() + "' 2>'" + err + "'";
    ASSERT_EQ(Bash(dir.Path(), script), 0) << script;
    std::vector<unsigned char> message;
    ASSERT_TRUE(ReadFileBytes(err, message));
    EXPECT_EQ(std::string(message.begin(), message.end()),
              "eqhost: warning: standard input: truncated: read 749989 of 1323000 frames the "
              "header announces\n");
    EXPECT_EQ(FramesIn(out), 749989);
}
