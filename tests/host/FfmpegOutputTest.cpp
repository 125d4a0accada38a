// The writer of the containers libavformat writes, on files ffmpeg makes: a video's
// other streams (video, subtitles, other audio tracks, cover art), chapters and tags go
// into the output packet for packet, with new audio in place of the input's.

#include "FfmpegOutput.h"
#include "HostError.h"
#include "MediaTools.h"
#include "OutputPlan.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace media;

// The tests have ffmpeg make a small input in a scratch folder, describe it by hand in an
// InputFacts, and let PlanOutput turn those facts and an output name into an OutputPlan.
// FfmpegOutput then writes to an open descriptor by that plan. The copy cases go through
// WriteTone, which feeds a generated tone, and afterwards compare output and input by probing
// both; the refusal case builds the writer itself because its constructor has to throw. The facts
// are not read from the file, apart from the sample rate, so they must agree with the ffmpeg
// command that made it.
constexpr double kPi = 3.14159265358979323846;

// Probe returns text ending in a newline; atof stops there, and gives 0 for text that is not a
// number.
double Duration(const std::string& path) {
    return std::atof(Probe(path, "format=duration").c_str());
}

// Writes seconds of a 440 Hz tone through the writer into output, as the plan for an
// input of the given facts says.
OutputPlan WriteTone(const InputFacts& input, const std::string& output, double seconds) {
    OutputRequest request;
    request.output = output;
    request.formatFromName = true;
    OutputPlan plan = PlanOutput(request, input);
    int fd = open(output.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a function returning
    // a plan cannot do.
    EXPECT_GE(fd, 0);
    {
        // The inner block ends the writer's life before the descriptor it was given is closed
        // below.
        FfmpegOutput out(fd, output, plan);
        auto frames = static_cast<size_t>(seconds * plan.rate);
        std::vector<float> block;
        for (size_t at = 0; at < frames;) {
            // Two seconds at 44100 Hz are 88200 frames: 21 blocks of 4096, then a last one of
            // 2184, for which the buffer shrinks.
            size_t take = std::min<size_t>(4096, frames - at);
            block.resize(take * static_cast<size_t>(plan.channels));
            // Samples are interleaved, and all channels of a frame get the same value. The phase
            // comes from at + f, the frame's place in the whole tone, so blocks join without a
            // jump.
            for (size_t f = 0; f < take; f++)
                for (int c = 0; c < plan.channels; c++)
                    block[f * static_cast<size_t>(plan.channels) + static_cast<size_t>(c)] =
                        0.25f * static_cast<float>(std::sin(
                                    2 * kPi * 440 * static_cast<double>(at + f) / plan.rate));
            // The plan decides which sample type the writer is fed. The peak of 0.25 becomes 0.25
            // * 32767 = 8191.75, rounded to 8192.
            if (plan.TakesInt16()) {
                std::vector<int16_t> shorts(block.size());
                for (size_t i = 0; i < block.size(); i++)
                    shorts[i] = static_cast<int16_t>(std::lround(block[i] * 32767));
                // The count is in frames, not values: 4096 here stands for 8192 values in stereo.
                out.Write(shorts.data(), take);
            } else {
                out.Write(block.data(), take);
            }
            at += take;
        }
        out.Close();
        EXPECT_EQ(out.FramesWritten(), static_cast<int64_t>(frames));
    }
    close(fd);
    return plan;
}

// The table below fills this by position, so the order of the fields matters.
struct CopyCase {
    const char* name;
    // Besides IN, the capitals META, SUBS, FONT and COVER stand for the helper files the test
    // writes.
    const char* make; // IN is the input
    const char* input;
    const char* output;
    const char* demuxer;
    const char* codec;
    // Counted from 0 over all of the file's streams, not just the audio: 1 where video is mapped
    // first, 0 in the M4A case.
    int stream; // the audio stream replaced
    // The streams copied as they were, by ffmpeg's map.
    std::vector<const char*> copied;
    int chapters;
};

// gtest finds this by argument lookup and names the case in its messages instead of dumping the
// struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* os) {
    *os << c.name;
}

class Copies : public ::testing::TestWithParam<CopyCase> {
protected:
    TempDir dir;
};

TEST_P(Copies, TheOtherStreamsAsTheyWere) {
    const CopyCase& c = GetParam();
    std::string in = dir.File(c.input), out = dir.File(c.output);
    // Chapters and subtitles for the inputs that take them.
    std::FILE* meta = std::fopen(dir.File("meta.txt").c_str(), "w");
    ASSERT_TRUE(meta);
    // With a time base of 1/1000 the chapters run from 0 to 1 s and from 1 to 2 s, which covers
    // the two-second clip.
    std::fputs(";FFMETADATA1\ntitle=A clip\nREPLAYGAIN_TRACK_GAIN=-3.00 "
               "dB\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
               "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n",
               meta);
    std::fclose(meta);
    std::FILE* subtitles = std::fopen(dir.File("subs.srt").c_str(), "w");
    ASSERT_TRUE(subtitles);
    std::fputs("1\n00:00:00,200 --> 00:00:01,000\nHello\n\n2\n00:00:01,200 --> 00:00:01,800\n"
               "World\n",
               subtitles);
    std::fclose(subtitles);
    // Attachments for the Matroska input that takes them: a font and a cover picture.
    std::FILE* font = std::fopen(dir.File("font.ttf").c_str(), "w");
    ASSERT_TRUE(font);
    std::fputs("not really a font", font);
    std::fclose(font);
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i color=red:s=32x32 -frames:v 1 " +
                    Quoted(dir.File("cover.jpg"))),
              0);
    std::string make = c.make;
    // Keys are matched as plain text with case, so META leaves -map_metadata alone. Options in the
    // table must not contain these capitals for another purpose.
    for (auto [key, value] : {std::pair<std::string, std::string>{"IN", Quoted(in)},
                              {"META", Quoted(dir.File("meta.txt"))},
                              {"SUBS", Quoted(dir.File("subs.srt"))},
                              {"FONT", Quoted(dir.File("font.ttf"))},
                              {"COVER", Quoted(dir.File("cover.jpg"))}})
        for (size_t at; (at = make.find(key)) != std::string::npos;)
            make.replace(at, key.size(), value);
    ASSERT_EQ(Shell("ffmpeg -v error -y " + make), 0) << make;

    InputFacts input;
    input.path = in;
    // The first audio track is the one replaced in each case, so its rate is the one to plan for.
    input.rate = std::atoi(Probe(in, "stream=sample_rate -select_streams a:0").c_str());
    // Matches the -ac 2 in each case's command.
    input.channels = 2;
    input.demuxer = c.demuxer;
    input.codec = c.codec;
    input.stream = c.stream;
    input.otherStreams = true;
    OutputPlan plan = WriteTone(input, out, 2.0);
    EXPECT_EQ(plan.copyFrom, in);

    // The replaced track is left out of the lists, since its packets are new. The attachments case
    // lists only its real video; its cover is compared byte for byte further down.
    for (const char* map : c.copied)
        EXPECT_EQ(PacketsMd5(out, map), PacketsMd5(in, map)) << map;
    // Every stream, a cover as a cover (not a video of one frame), an attachment with
    // its name and type.
    const std::string streams =
        "stream=codec_type,codec_name:stream_disposition=attached_pic:stream_tags=filename,"
        "mimetype";
    // This covers the replaced audio too: the new track must have the old one's codec and place
    // among the streams.
    EXPECT_EQ(Probe(out, streams), Probe(in, streams));
    if (std::string(c.name) == "mkv_attachments") {
        // libavformat shows the picture as a video stream, the font as an attachment.
        Shell("ffmpeg -v error -dump_attachment:m:filename:font.ttf " +
              Quoted(dir.File("font copy")) + " -i " + Quoted(out) + " 2>/dev/null");
        // ffmpeg exits with an error when given no output file, even after dumping the attachment,
        // so the bytes are compared and not the status.
        EXPECT_EQ(FileBytesOrNone(dir.File("font copy")), FileBytesOrNone(dir.File("font.ttf")));
        Shell("ffmpeg -v error -i " + Quoted(out) + " -map 0:v:1 -c copy -f image2 " +
              Quoted(dir.File("cover copy.jpg")));
        EXPECT_EQ(FileBytesOrNone(dir.File("cover copy.jpg")),
                  FileBytesOrNone(dir.File("cover.jpg")));
    }
    // An encoder works in whole frames, 1024 samples or about 23 ms for AAC at 44100 Hz, so the
    // lengths need not match exactly.
    EXPECT_NEAR(Duration(out), Duration(in), 0.05);
    EXPECT_EQ(Probe(out, "format_tags=title"), "A clip\n");
    // A ReplayGain value describes the old audio's loudness: not copied (where the
    // input holds one: MP4 files keep no tags of that name).
    if (std::string(c.demuxer) == "matroska,webm") {
        // Makes sure the check below has something to prove: a lone newline is what Probe gives
        // for a missing tag.
        EXPECT_NE(Probe(in, "format_tags=REPLAYGAIN_TRACK_GAIN"), "\n");
    }
    EXPECT_EQ(Probe(out, "format_tags=REPLAYGAIN_TRACK_GAIN"), "\n");
    std::string chapters = Probe(out, "chapter=start_time,end_time");
    EXPECT_EQ(chapters, Probe(in, "chapter=start_time,end_time"));
    // Probe prints one line per chapter, so counting newlines counts chapters.
    EXPECT_EQ(std::count(chapters.begin(), chapters.end(), '\n'), c.chapters) << chapters;
    // The audio is the new tone: 440 Hz, not the input's.
    std::string decoded =
        Capture("ffmpeg -v error -i " + Quoted(out) + " -map 0:" + std::to_string(c.stream) +
                " -f f32le -ac 1 - | wc -c");
    // Mono 32-bit floats take 4 bytes a frame: at 44100 Hz the two seconds are 352800 bytes, and
    // more than 335160 must come out.
    EXPECT_GT(std::atof(decoded.c_str()), 1.9 * plan.rate * 4);
}

// The -map order fixes the stream numbers, and each -attach adds a stream after the mapped ones,
// hence s:2 and s:3 for the font and cover. The number after -map_metadata is META's place among
// the inputs, so it moves when an input is added before it.
INSTANTIATE_TEST_SUITE_P(
    Videos, Copies,
    ::testing::Values(
        CopyCase{"mp4_video",
                 "-f lavfi -i testsrc=d=2:s=160x120:r=25 -f lavfi -i sine=300:d=2:r=44100 "
                 "-i META -map 0 -map 1 -map_metadata 2 -map_chapters 2 -c:v mpeg4 -c:a aac "
                 "-ac 2 IN",
                 "in.mp4",
                 "out.mp4",
                 "mov,mp4,m4a,3gp,3g2,mj2",
                 "aac",
                 1,
                 {"0:v"},
                 2},
        CopyCase{"mkv_subtitles_and_two_audio_tracks",
                 "-f lavfi -i testsrc=d=2:s=160x120:r=25 -f lavfi -i sine=300:d=2:r=48000 "
                 "-f lavfi -i sine=900:d=2:r=48000 -i SUBS -i META -map 0 -map 1 -map 2 -map 3 "
                 "-map_metadata 4 -map_chapters 4 -c:v mpeg4 -c:a libvorbis -ac 2 -c:s srt IN",
                 "in.mkv",
                 "out.mkv",
                 "matroska,webm",
                 "vorbis",
                 1,
                 {"0:v", "0:s", "0:a:1"},
                 2},
        CopyCase{"mkv_attachments",
                 "-f lavfi -i testsrc=d=2:s=160x120:r=25 -f lavfi -i sine=300:d=2:r=48000 "
                 "-i META -map 0 -map 1 -map_metadata 2 -map_chapters 2 -c:v mpeg4 "
                 "-c:a libvorbis -ac 2 -attach FONT -metadata:s:2 "
                 "mimetype=application/x-truetype-font -attach COVER -metadata:s:3 "
                 "mimetype=image/jpeg IN",
                 "in.mkv",
                 "out.mkv",
                 "matroska,webm",
                 "vorbis",
                 1,
                 {"0:v:0"},
                 2},
        CopyCase{"m4a_cover_art",
                 "-f lavfi -i sine=300:d=2:r=44100 -f lavfi -i color=red:s=64x64:d=1 "
                 "-i META -map 0 -map 1 -frames:v 1 -map_metadata 2 -map_chapters 2 "
                 "-c:a aac -ac 2 -c:v png -disposition:v attached_pic IN",
                 "in.m4a",
                 "out.m4a",
                 "mov,mp4,m4a,3gp,3g2,mj2",
                 "aac",
                 0,
                 {"0:v"},
                 2}),
    [](const auto& param) { return std::string(param.param.name); });

// A stream the output's kind of container cannot hold is refused, naming it, rather
// than left out.
TEST(FfmpegOutput, RefusesAStreamTheContainerCannotHold) {
    TempDir dir;
    std::string in = dir.File("in.mkv"), out = dir.File("out.webm");
    // Opus is audio WebM can hold, which leaves the MPEG-4 video as the only stream to refuse.
    ASSERT_EQ(Shell("ffmpeg -v error -f lavfi -i testsrc=d=1:s=64x48:r=10 -f lavfi -i "
                    "sine=300:d=1:r=48000 -map 0 -map 1 -c:v mpeg4 -c:a libopus -ac 2 " +
                    Quoted(in)),
              0);
    InputFacts input;
    input.path = in;
    input.rate = 48000;
    input.channels = 2;
    input.demuxer = "matroska,webm";
    input.codec = "opus";
    input.stream = 1;
    input.otherStreams = true;
    OutputRequest request;
    request.output = out;
    request.formatFromName = true;
    OutputPlan plan = PlanOutput(request, input);
    // Planning accepts the copy; the refusal is expected later, from the writer's constructor.
    ASSERT_EQ(plan.copyFrom, in);
    int fd = open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    try {
        FfmpegOutput writer(fd, out, plan);
        ADD_FAILURE() << "wrote a WebM file with MPEG-4 video";
    } catch (const HostError& e) {
        // The video is mapped first, so it is the stream 0 the message must name.
        EXPECT_NE(std::string(e.what()).find("cannot hold the input's mpeg4 video (stream 0)"),
                  std::string::npos)
            << e.what();
    }
    // The descriptor was opened here and is closed here, also when the constructor threw and no
    // writer came to exist.
    close(fd);
}

} // namespace
