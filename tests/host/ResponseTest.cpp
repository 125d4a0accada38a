// eqhost response and --preamp auto: measured from the image's output.

#include "HostFixture.h"

#include <sndfile.h>

#include <sstream>

namespace {

// Checks the host's response and process commands by exit status, printed text and the files they
// write. Each test first sets the gains through a settings file where it needs them, then runs the
// command, because the run's output depends on that file. CSV output passes through ParseCsv into
// rows, and Find picks the row of one frequency for the numeric checks. Plots and audio are read
// back from disk.
struct CsvRow {
    double hz;
    std::string band;
    double response;
    // Kept as text because a response of zero is printed as "-inf", which the tests compare
    // literally.
    std::string db;
};

// Splits each line after the header at its commas. The third cell, the gain, is not kept, and
// std::stod throws if the frequency or response is not a number.
std::vector<CsvRow> ParseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');)
            cells.push_back(cell);
        // An empty cell between two commas still counts, but an empty last one yields no cell:
        // "1,,0,1," gives four, so that line is skipped.
        if (cells.size() == 5)
            rows.push_back({std::stod(cells[0]), cells[1], std::stod(cells[3]), cells[4]});
    }
    return rows;
}

// Returns the first row within 1e-6 Hz, or null when there is none. The pointer refers into rows,
// so it is valid only while that vector lives unchanged.
const CsvRow* Find(const std::vector<CsvRow>& rows, double hz) {
    for (const CsvRow& row : rows)
        if (std::abs(row.hz - hz) < 1e-6)
            return &row;
    return nullptr;
}

} // namespace

TEST_F(HostTest, ResponseWithAllGainsZeroHasItsKnownShape) {
    RunResult run = Host({"response", "--csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<CsvRow> rows = ParseCsv(run.out);
    // Keeps the loop over the rows below from passing on an almost empty list.
    ASSERT_GT(rows.size(), 100u);
    const CsvRow* dc = Find(rows, 0);
    const CsvRow* nyquist = Find(rows, 22050);
    const CsvRow* kilo = Find(rows, 1000);
    // ASSERT leaves the test here, before a null row could be dereferenced.
    ASSERT_TRUE(dc && nyquist && kilo);
    EXPECT_EQ(dc->response, 0.0);
    EXPECT_EQ(dc->db, "-inf");
    EXPECT_EQ(nyquist->response, 0.0);
    EXPECT_EQ(nyquist->db, "-inf");
    EXPECT_EQ(kilo->band, "1k");
    // Accepts 1.415 to 1.445; 1.43 is about +3.1 dB.
    EXPECT_NEAR(kilo->response, 1.43, 0.015);
    for (const CsvRow& row : rows)
        if (row.hz >= 31 && row.hz <= 16000) {
            EXPECT_GT(row.response, 0.77) << row.hz; // "about 0.78 to 1.45"
            EXPECT_LT(row.response, 1.47) << row.hz;
        }

    RunResult table = Host({"response"});
    ASSERT_EQ(table.status, 0);
    EXPECT_NE(table.out.find("-inf"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("16k"), std::string::npos) << table.out;
}

TEST_F(HostTest, ResponseFollowsTheGainsAndDrawsPlots) {
    // The sixth gain belongs to the 1k band; 125 Hz, checked below, lies three bands lower.
    WriteGainsFile(Settings(), {0, 0, 0, 0, 0, 99, 0, 0, 0, 0});
    RunResult run = Host({"response", "--csv", "--png", File("r.png"), "--svg", File("r.svg")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<CsvRow> rows = ParseCsv(run.out);
    const CsvRow* kilo = Find(rows, 1000);
    const CsvRow* low = Find(rows, 125);
    ASSERT_TRUE(kilo && low);
    EXPECT_GT(kilo->response, 2.2); // the band doubled, on top of its neighbours' share
    EXPECT_LT(low->response, 1.5);

    std::vector<unsigned char> png, svg;
    ASSERT_TRUE(ReadFileBytes(File("r.png"), png));
    // Also makes sure the eight signature bytes compared next exist.
    ASSERT_GT(png.size(), 1000u);
    EXPECT_EQ(std::vector<unsigned char>(png.begin(), png.begin() + 8),
              (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    ASSERT_TRUE(ReadFileBytes(File("r.svg"), svg));
    std::string document(svg.begin(), svg.end());
    EXPECT_NE(document.find("<svg"), std::string::npos);
    // Words are text, not glyph outlines; the band row reads as gains, the scale as dB.
    for (const char* text :
         {">frequency (Hz)</text>", ">1k</text>", ">+99</text>", ">gain</text>", ">0 dB</text>"})
        EXPECT_NE(document.find(text), std::string::npos) << text;
    EXPECT_EQ(document.find("<symbol"), std::string::npos);
    EXPECT_EQ(document.find("glyph"), std::string::npos);
}

TEST_F(HostTest, AutoPreampKeepsAFullScaleSweepBelowFullScale) {
    WriteGainsFile(Settings(), {99, 99, 99, 99, 99, 99, 99, 99, 99, 99});
    Audio in{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, Sweep(22050, 1.0)};
    WriteAudio(File("sweep.wav"), in);

    // The control run: the same input and gains must clip without the preamp, or the zero count
    // below would prove nothing.
    RunResult plain = Host({"process", File("sweep.wav"), "-o", File("plain.wav")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The leading space matters: without it, "10 samples clipped" would match as well.
    EXPECT_EQ(plain.out.find(" 0 samples clipped"), std::string::npos) << plain.out;

    RunResult run = Host({"process", File("sweep.wav"), "-o", File("out.wav"), "--preamp", "auto"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("preamp auto: -"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" 0 samples clipped"), std::string::npos) << run.out;
    Audio out;
    ASSERT_TRUE(ReadAudio(File("out.wav"), out));
    int peak = 0;
    for (int16_t s : out.samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Rules out both ends of the 16-bit range, since -32768 counts as a peak of 32768.
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 32767 / 2); // attenuated, not silenced
}

// --csv FILE writes the numbers into the file and prints the table, as --png FILE does;
// --csv - and --csv alone print them instead of the table.
TEST_F(HostTest, ResponseCsvGoesIntoAFileOrStandardOutput) {
    WriteGainsFile(Settings(), {0, 0, 0, 0, 0, 60, 0, 0, 0, 0});
    RunResult printed = Host({"response", "--csv"});
    ASSERT_EQ(printed.status, 0) << printed.err;
    // Searching backwards from position 0 can match only at the very start, so the header must
    // come first.
    ASSERT_EQ(printed.out.rfind("hz,band,gain,response,db\n", 0), 0u) << printed.out;
    RunResult dash = Host({"response", "--csv", "-"});
    ASSERT_EQ(dash.status, 0) << dash.err;
    EXPECT_EQ(dash.out, printed.out);

    RunResult file = Host({"response", "--csv", File("r.csv"), "--png", File("r.png")});
    ASSERT_EQ(file.status, 0) << file.err;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(ReadFileBytes(File("r.csv"), bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), printed.out);
    EXPECT_EQ(file.out, Host({"response"}).out) << "the table, as without --csv";
    EXPECT_TRUE(std::filesystem::exists(File("r.png")));

    // The folder "missing" was not created, so the file cannot be opened; the error must name the
    // path.
    RunResult nowhere = Host({"response", "--csv", File("missing/r.csv")});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("missing/r.csv"), std::string::npos) << nowhere.err;
}
