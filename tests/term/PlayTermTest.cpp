// eqhost play on ALSA's null device, driven in tmux: a file plays to its end, a key
// press changes the gain in the audio that follows, files it cannot play are skipped.

#include "TermFixture.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

namespace {

// A 1 kHz tone on both channels at half scale: no sample reaches full scale with all
// gains 0, many do once the "1k" band is raised to 99.
void WriteTone(const std::string& path, double seconds, int rate = 44100, int channels = 2) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    for (size_t n = 0; n < frames; n++)
        for (int c = 0; c < channels; c++)
            samples[n * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                static_cast<int16_t>(std::lround(
                    16384 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(n) / rate)));
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// The text after "after" on the status line that holds "line", up to "until";
// empty when there is no such line.
std::string StatusField(const Screen& screen, const std::string& line, const std::string& after,
                        const std::string& until) {
    for (const std::u32string& row : screen) {
        std::string text = Utf8(row);
        size_t at = text.find(line);
        if (at == std::string::npos || (at = text.find(after, at)) == std::string::npos)
            continue;
        at += after.size();
        return text.substr(at, text.find(until, at) - at);
    }
    return "";
}

// The clipped count of the status line, or -1 when none is shown.
long Clipped(const Screen& screen) {
    std::string count = StatusField(screen, "Playing 1/1 tone.wav ", "clipped ", " ");
    return count.empty() ? -1 : std::stol(count);
}

} // namespace

TEST_F(TermTest, PlayPlaysToTheEndAndAKeyChangesTheGainInTheAudioThatFollows) {
    const double seconds = 4;
    WriteTone(File("tone.wav"), seconds);
    auto start = std::chrono::steady_clock::now();
    StartHost({"play", "--device", "null", File("tone.wav")});
    Screen screen;
    // Playing, past its first buffers, and nothing clipped with all gains 0.
    ASSERT_TRUE(tmux->WaitFor(
        [](const Screen& s) {
            return Contains(s, "0:00:00.") && Contains(s, "/ 0:00:04.0") && Clipped(s) == 0 &&
                   !Contains(s, "0:00:00.0 ");
        },
        &screen))
        << Text(screen);

    // "1k" to 99 with eleven key steps of 9: the tone now clips.
    tmux->Keys({"Right", "Right", "Right", "Right", "Right"});
    for (int i = 0; i < 11; i++)
        tmux->Keys({"Up"});
    EXPECT_TRUE(tmux->WaitFor([](const Screen& s) { return Clipped(s) > 0; }, &screen,
                              std::chrono::seconds(3)))
        << Text(screen);

    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(wall, seconds - 0.5) << "the file was not played in real time";
    screen = tmux->Capture();
    EXPECT_TRUE(Contains(screen, "tone.wav: played 0:00:04.0")) << Text(screen);
    std::vector<unsigned char> saved = GainsBytes();
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_EQ(saved[5], 99);
}

TEST_F(TermTest, PlaySkipsFilesItCannotPlayAndSaysWhy) {
    WriteFileBytes(File("notes.txt"), {'h', 'i', '\n'});
    // Another rate and one channel play too, brought to the device's 44100 Hz stereo.
    WriteTone(File("mono.wav"), 0.5, 22050, 1);
    WriteTone(File("tone.wav"), 1.5);
    // The last file plays long enough to be seen on any machine, and is then skipped.
    WriteTone(File("long.wav"), 60);
    StartHost({"play", "--device", "null", File("notes.txt"), File("mono.wav"), File("tone.wav"),
               File("long.wav")});
    Screen screen;
    EXPECT_TRUE(tmux->WaitFor(
        [](const Screen& s) {
            return Contains(s, "notes.txt: not an audio file") &&
                   Contains(s, "Playing 4/4 long.wav");
        },
        &screen, std::chrono::seconds(50)))
        << Text(screen);
    tmux->Keys({"n"});
    // Files that could not be played make the exit status 1, after the rest played.
    EXPECT_EQ(WaitForExit(), 1);
    screen = tmux->Capture();
    EXPECT_TRUE(Contains(screen, "notes.txt: not an audio file")) << Text(screen);
    EXPECT_TRUE(Contains(screen, "mono.wav: played 0:00:00.5")) << Text(screen);
    EXPECT_TRUE(Contains(screen, "tone.wav: played 0:00:01.5")) << Text(screen);
    EXPECT_TRUE(Contains(screen, "long.wav: played")) << Text(screen);
}

TEST_F(TermTest, PlayPausesSkipsAndStopsWhenThePanelIsClosed) {
    WriteTone(File("a.wav"), 30);
    WriteTone(File("b.wav"), 30);
    StartHost({"play", "--device", "null", File("a.wav"), File("b.wav")});
    Screen screen;
    ASSERT_TRUE(
        tmux->WaitFor([](const Screen& s) { return Contains(s, "Playing 1/2 a.wav"); }, &screen))
        << Text(screen);
    tmux->Keys({"Space"});
    EXPECT_TRUE(
        tmux->WaitFor([](const Screen& s) { return Contains(s, "Paused 1/2 a.wav"); }, &screen))
        << Text(screen);
    // Paused, the position stands still.
    auto Position = [](const Screen& s) { return StatusField(s, "Paused 1/2 a.wav", "  ", " /"); };
    std::string paused = Position(tmux->Capture());
    EXPECT_FALSE(paused.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Position(tmux->Capture()), paused);
    // The next file keeps the pause until space again.
    tmux->Keys({"n"});
    EXPECT_TRUE(
        tmux->WaitFor([](const Screen& s) { return Contains(s, "Paused 2/2 b.wav"); }, &screen))
        << Text(screen);
    tmux->Keys({"Space"});
    EXPECT_TRUE(
        tmux->WaitFor([](const Screen& s) { return Contains(s, "Playing 2/2 b.wav"); }, &screen))
        << Text(screen);
    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
}

TEST_F(TermTest, PlayWithoutATerminalPlaysWithAProgressLineAndStopsOnCtrlC) {
    WriteTone(File("tone.wav"), 1.5);
    WriteTone(File("long.wav"), 60);
    // Input from /dev/null: no panel, the progress line on the terminal's stderr.
    StartHost({"play", "--device", "null", "--preamp", "-6", File("tone.wav"), File("long.wav")},
              100, 10, Streams::InputFromNothing);
    Screen screen;
    std::string first;
    ASSERT_TRUE(tmux->WaitFor(
        [&](const Screen& s) {
            first = StatusField(s, "Playing 1/2 tone.wav  ", "  ", " /");
            return !first.empty() && Contains(s, "/ 0:00:01.5  clipped 0  preamp -6.0 dB");
        },
        &screen))
        << Text(screen);
    // One line, redrawn in place as the position moves on.
    EXPECT_TRUE(tmux->WaitFor(
        [](const Screen& s) {
            return Contains(s, "Playing 2/2 long.wav  0:00:00.") && CountLines(s, "Playing") == 1;
        },
        &screen))
        << Text(screen);
    EXPECT_FALSE(Contains(screen, "Left/Right")) << Text(screen);
    tmux->Keys({"C-c"});
    EXPECT_EQ(WaitForExit(std::chrono::seconds(5)), 130) << Text(tmux->Capture());
    screen = tmux->Capture(true);
    EXPECT_TRUE(Contains(screen, "tone.wav: played 0:00:01.5")) << Text(screen);
    EXPECT_TRUE(Contains(screen, "long.wav: played 0:00:0")) << Text(screen);
    EXPECT_FALSE(Contains(screen, "Playing")) << Text(screen); // the line was cleared
    EXPECT_TRUE(GainsBytes().empty()); // a copy of the gains was handed to the image
}

// Paused, the player has nothing to tell: the panel's main thread sleeps until a key or
// a change, as an idle panel does. A status drawn again on a timer (every 100 ms)
// would wake it about fifty times in these 5 s.
TEST_F(TermTest, APausedPlayerSleepsUntilSomethingHappens) {
    WriteTone(File("a.wav"), 30);
    StartHost({"play", "--device", "null", File("a.wav")});
    WaitForPanel();
    tmux->Keys({"Space"}); // the pause holds whether or not the file has started yet
    Screen screen;
    ASSERT_TRUE(
        tmux->WaitFor([](const Screen& s) { return Contains(s, "Paused 1/1 a.wav"); }, &screen))
        << Text(screen);
    long sleeps = SleepsOver(std::chrono::seconds(5));
    ASSERT_GE(sleeps, 0);
    EXPECT_LE(sleeps, 20);

    // Played again, the position moves on the screen.
    tmux->Keys({"Space"});
    EXPECT_TRUE(tmux->WaitFor(
        [](const Screen& s) { return Contains(s, "Playing 1/1 a.wav") && !Contains(s, "Paused"); },
        &screen))
        << Text(screen);
    std::string position = StatusField(tmux->Capture(), "Playing 1/1 a.wav", "  ", " /");
    EXPECT_TRUE(tmux->WaitFor(
        [&](const Screen& s) {
            std::string now = StatusField(s, "Playing 1/1 a.wav", "  ", " /");
            return !now.empty() && now != position;
        },
        &screen))
        << Text(screen);
    tmux->Keys({"q"});
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
}

// With no panel, waiting for a FIFO's writer: the progress line shows the wait, and the
// main thread sleeps until the player tells of something; the file then plays.
TEST_F(TermTest, PlayWithoutAPanelSleepsWhileItWaitsForItsInput) {
    WriteTone(File("tone.wav"), 0.5);
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0644), 0);
    StartHost({"play", "--device", "null", File("fifo")}, 100, 10, Streams::InputFromNothing);
    Screen screen;
    ASSERT_TRUE(
        tmux->WaitFor([](const Screen& s) { return Contains(s, "to be written"); }, &screen))
        << Text(screen);
    long sleeps = SleepsOver(std::chrono::seconds(5));
    ASSERT_GE(sleeps, 0);
    EXPECT_LE(sleeps, 20);

    std::vector<unsigned char> bytes;
    ReadFileBytes(File("tone.wav"), bytes);
    {
        std::ofstream fifo(File("fifo"), std::ios::binary);
        fifo.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(WaitForExit(), 0) << Text(tmux->Capture());
    screen = tmux->Capture(true);
    EXPECT_TRUE(Contains(screen, "fifo: played 0:00:00.5")) << Text(screen);
}
