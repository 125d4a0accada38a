// The mouse on the panel's X window, moved by xdotool as a person's hand would (XTEST,
// the server's own pointer): a drag of the "1k" thumb moves that band only, a click
// on a bar moves the thumb there, and during eqhost play the audio after a drag is
// equalized with the new gain. Where a thumb is, the test reads from the screenshot.

#include "HostHarness.h"
#include "X11Fixture.h"

#include <sndfile.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// The column through band i's bar: the middle of its frame, 5 + 25 i to 35 + 25 i.
int BarColumn(int band) {
    return 20 + 25 * band;
}

class PanelMouse : public X11Test {
protected:
    // Presses button 1 at (x, fromRow) of the window, moves to toRow in steps, lets go.
    void Drag(unsigned long window, int x, int fromRow, int toRow) {
        Geometry g = GetGeometry(window);
        std::string command = "xdotool mousemove " + std::to_string(g.x + x) + " " +
                              std::to_string(g.y + fromRow) + " mousedown 1";
        for (int step = 1; step <= 4; step++)
            command += " mousemove " + std::to_string(g.x + x) + " " +
                       std::to_string(g.y + fromRow + (toRow - fromRow) * step / 4);
        command += " mouseup 1";
        ASSERT_EQ(Tool(command).status, 0) << command;
    }
    void Click(unsigned long window, int x, int row) {
        Geometry g = GetGeometry(window);
        ASSERT_EQ(Tool("xdotool mousemove " + std::to_string(g.x + x) + " " +
                       std::to_string(g.y + row) + " click 1")
                      .status,
                  0);
    }
    // The thumbs of all ten bands in a screenshot taken once the window shows serial
    // changes: retried until the picture holds still.
    std::vector<SliderSeen> Thumbs(unsigned long window) {
        std::vector<SliderSeen> seen(10);
        Image image = Screenshot(window);
        for (int band = 0; band < 10; band++)
            EXPECT_TRUE(SeeSlider(image, BarColumn(band), &seen[static_cast<size_t>(band)]))
                << "no slider seen at band " << band;
        return seen;
    }
};

} // namespace

TEST_F(PanelMouse, DraggingTheThumbOf1kUpRaisesGain5Only) {
    unsigned long w = 0;
    ASSERT_NO_FATAL_FAILURE(StartPanelWithZeroGains(&w));
    std::vector<SliderSeen> before = Thumbs(w);
    int from = static_cast<int>(before[5].ThumbCentre());
    ASSERT_NO_FATAL_FAILURE(Drag(w, BarColumn(5), from, from - 24));
    std::vector<SliderSeen> after;
    for (int i = 0; i < 100; i++) { // the last redraw may still be on its way
        after = Thumbs(w);
        if (after[5].ThumbCentre() <= from - 23)
            break;
    }
    // The thumb followed the pointer; no other moved.
    EXPECT_NEAR(after[5].ThumbCentre(), from - 24, 1);
    for (size_t band = 0; band < 10; band++) {
        if (band == 5)
            continue;
        EXPECT_EQ(after[band].ThumbCentre(), before[band].ThumbCentre()) << "band " << band;
    }
    Keys(w, {"q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    std::vector<int> saved = SavedGains();
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_GT(saved[5], 0);
    EXPECT_NEAR(saved[5], after[5].Value(-99, 99), 2);
    saved[5] = 0;
    EXPECT_EQ(saved, std::vector<int>(10, 0));
}

TEST_F(PanelMouse, AClickOnTheBarMovesTheThumbThere) {
    unsigned long w = 0;
    ASSERT_NO_FATAL_FAILURE(StartPanelWithZeroGains(&w));
    std::vector<SliderSeen> before = Thumbs(w);
    // A quarter of the way down band 0's bar, well above the thumb.
    int row = before[0].barTop + (before[0].barBottom - before[0].barTop) / 4;
    ASSERT_NO_FATAL_FAILURE(Click(w, BarColumn(0), row));
    std::vector<SliderSeen> after;
    for (int i = 0; i < 100; i++) {
        after = Thumbs(w);
        if (after[0].ThumbCentre() < before[0].ThumbCentre())
            break;
    }
    EXPECT_NEAR(after[0].ThumbCentre(), row, 1);
    Keys(w, {"q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    std::vector<int> saved = SavedGains();
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_NEAR(saved[0], after[0].Value(-99, 99), 2);
    EXPECT_GT(saved[0], 30);
}

// The wheel over a slider steps it as its arrow keys do (9 a notch; up raises): the
// slider under the pointer, whichever has the focus; over no slider it does nothing.
TEST_F(PanelMouse, TheWheelOverASliderStepsIt) {
    unsigned long w = 0;
    ASSERT_NO_FATAL_FAILURE(StartPanelWithZeroGains(&w));
    std::vector<SliderSeen> before = Thumbs(w);
    Geometry g = GetGeometry(w);
    auto wheel = [&](int x, int row, const std::string& clicks) {
        std::string command = "xdotool mousemove " + std::to_string(g.x + x) + " " +
                              std::to_string(g.y + row) + " " + clicks;
        ASSERT_EQ(Tool(command).status, 0) << command;
    };
    int middle = (before[0].barTop + before[0].barBottom) / 2;
    ASSERT_NO_FATAL_FAILURE(wheel(BarColumn(5), middle, "click 4 click 4"));
    ASSERT_NO_FATAL_FAILURE(wheel(BarColumn(2), middle, "click 5"));
    // Above the bar, still in band 7's frame (from 10 to 106); then right of the last.
    ASSERT_NO_FATAL_FAILURE(wheel(BarColumn(7), 12, "click 4"));
    ASSERT_NO_FATAL_FAILURE(wheel(270, middle, "click 4"));
    std::vector<SliderSeen> after;
    for (int i = 0; i < 100; i++) { // the last redraw may still be on its way
        after = Thumbs(w);
        if (after[5].ThumbCentre() < before[5].ThumbCentre() &&
            after[2].ThumbCentre() > before[2].ThumbCentre() &&
            after[7].ThumbCentre() < before[7].ThumbCentre())
            break;
    }
    EXPECT_NEAR(after[5].Value(-99, 99), 18, 2);
    EXPECT_NEAR(after[2].Value(-99, 99), -9, 2);
    Keys(w, {"q"});
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_EQ(SavedGains(), (std::vector<int>{0, 0, -9, 0, 0, 18, 0, 9, 0, 0}));
}

TEST_F(PanelMouse, DuringPlayTheAudioAfterADragIsEqualizedWithTheNewGain) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    WriteGains({});
    // The drag happens while the first file plays; the second is all after it, and
    // each file starts with fresh filters, so its output is the second file equalized
    // at the saved gains from its first sample on.
    Audio first, second;
    first.format = second.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    first.samples = TestNoise(44100 * 3, 1);
    second.samples = TestNoise(44100 / 2, 2);
    WriteAudio(File("first.wav"), first);
    WriteAudio(File("second.wav"), second);
    std::string raw = File("out.raw");
    // The null device, with what it is given copied into a file.
    StartHost(
        {"play", "--device", "tee:null,'" + raw + "',raw", File("first.wav"), File("second.wav")});
    unsigned long w = WaitForWindow("Equalizer");
    ASSERT_NE(w, 0u) << HostErrors();
    std::vector<SliderSeen> before = Thumbs(w);
    int from = static_cast<int>(before[5].ThumbCentre());
    ASSERT_NO_FATAL_FAILURE(Drag(w, BarColumn(5), from, from - 30));
    EXPECT_EQ(WaitForExit(), 0) << HostErrors();
    EXPECT_NE(HostOutput().find("second.wav: played 0:00:00.5"), std::string::npos) << HostOutput();

    std::vector<int> saved = SavedGains();
    ASSERT_EQ(saved.size(), 10u);
    EXPECT_GT(saved[5], 0);
    BandGains gains{};
    for (size_t b = 0; b < 10; b++)
        gains[b] = static_cast<int8_t>(saved[b]);

    std::ifstream in(raw, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), (first.samples.size() + second.samples.size()) * 2)
        << "the audio did not go on while the panel was open";
    std::vector<int16_t> played(second.samples.size());
    std::memcpy(played.data(), bytes.data() + first.samples.size() * 2, played.size() * 2);
    EXPECT_TRUE(played == EqualizeInProcess(second.samples, gains, 1024))
        << "the second file is not the reference equalized at the saved gains";
}
