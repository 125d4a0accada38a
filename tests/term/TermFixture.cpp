/*
 * Runs eqhost in a terminal that tests can type into and read, and works out from the screen and
 * from files in the scratch folder what it did. A start wraps eqhost in two shells, which leave
 * its process id and exit status as files; the waits and sleep counts read these, as eqhost is not
 * a direct child of the test process. The panel is found by its box characters and label row, not
 * at fixed positions. TearDown closes the terminal before it looks for sanitizer reports.
 */
#include "TermFixture.h"

#include "HostScratch.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

const std::vector<std::string> kLabels = {"31", "62", "125", "250", "500",
                                          "1k", "2k", "4k",  "8k",  "16k"};

namespace {

// The box's side borders become spaces first, so a row "│ 31 62 │" gives just the words "31" and
// "62".
std::vector<std::string> Words(const std::u32string& line) {
    std::u32string spaced = line;
    for (char32_t& c : spaced)
        if (c == U'│')
            c = U' ';
    std::istringstream in(Utf8(spaced));
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// std::stoi stops at the first character that is no digit, so the characters used are compared
// with the word's length: "1k" gives 1 with one of two used and is refused, which keeps a labels
// row from passing as values. An empty list passes; the caller checks the number of words first.
bool AllNumbers(const std::vector<std::string>& words, std::vector<int>* values) {
    values->clear();
    for (const std::string& w : words) {
        size_t used = 0;
        try {
            values->push_back(std::stoi(w, &used));
        } catch (const std::exception&) {
            return false;
        }
        if (used != w.size())
            return false;
    }
    return true;
}

// Adds to options already in the environment instead of replacing them. Unset and empty count
// alike, so no stray ':' leads the value.
std::string WithOption(const char* name, const std::string& extra) {
    const char* old = std::getenv(name);
    std::string value = old && *old ? std::string(old) + ":" + extra : extra;
    return std::string(name) + "=" + Quote(value);
}

} // namespace

// Clears the result first, so polling with one object keeps nothing from an earlier screen. The
// first row with the title text decides: without both top corners in it, the answer is false.
bool FindPanel(const Screen& screen, PanelOnScreen* p) {
    *p = PanelOnScreen();
    for (int row = 0; row < static_cast<int>(screen.size()); row++) {
        const std::u32string& line = screen[row];
        if (Utf8(line).find("Equalizer") == std::string::npos)
            continue;
        size_t left = line.find(U'┌'), right = line.find(U'┐');
        if (left == std::u32string::npos || right == std::u32string::npos)
            return false;
        p->top = row;
        p->left = static_cast<int>(left);
        p->right = static_cast<int>(right);
        break;
    }
    if (p->top < 0)
        return false;
    for (int row = p->top + 1; row < static_cast<int>(screen.size()); row++) {
        const std::u32string& line = screen[row];
        // Captured rows can be shorter than the box's left edge, so the length is checked before
        // the corner is looked up.
        if (static_cast<int>(line.size()) > p->left && line[p->left] == U'└') {
            p->bottom = row;
            break;
        }
        std::vector<std::string> words = Words(line);
        std::vector<int> values;
        if (words.size() == kLabels.size() && words == kLabels && p->labelsRow < 0) {
            p->labelsRow = row;
            p->labels = words;
        } else if (words.size() == kLabels.size() && AllNumbers(words, &values)) {
            p->valuesRow = row;
            p->values = values;
        }
    }
    // These rows lie below the top, so they are at least 1 when found and -1 when not; a
    // half-drawn panel is refused.
    return p->bottom > 0 && p->labelsRow > 0 && p->valuesRow > 0;
}

bool ValuesAre(const Screen& screen, const std::vector<int>& values) {
    PanelOnScreen panel;
    return FindPanel(screen, &panel) && panel.values == values;
}

void TermTest::SetUp() {
    if (!Tmux::Available())
        GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
    MakeHostScratch(dir);
}

// The task entry whose id equals the process id is the main thread, so other threads' waits do not
// count. Matching at the line's start leaves out "nonvoluntary_ctxt_switches:".
long VoluntarySwitches(pid_t pid) {
    std::string id = std::to_string(pid);
    std::ifstream status("/proc/" + id + "/task/" + id + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

pid_t TermTest::HostPid() {
    std::vector<unsigned char> bytes;
    ReadFileBytes(File("pid"), bytes);
    return std::atoi(std::string(bytes.begin(), bytes.end()).c_str());
}

long TermTest::SleepsOver(std::chrono::seconds span) {
    long before = VoluntarySwitches(HostPid());
    std::this_thread::sleep_for(span);
    long after = VoluntarySwitches(HostPid());
    return before < 0 || after < 0 ? -1 : after - before;
}

void TermTest::TearDown() {
    // Null when SetUp skipped the test or eqhost was never started.
    if (!tmux)
        return;
    tmux.reset(); // the terminal goes: an eqhost still running must end by itself
    if (WaitForExit(std::chrono::seconds(20)) < 0) {
        pid_t pid = HostPid();
        // kill with 0 would signal the test's own process group.
        if (pid > 0)
            kill(pid, SIGKILL);
        ADD_FAILURE() << "eqhost did not end when its terminal went away";
    }
    FailOnSanitizerReports(dir);
}

void TermTest::StartHostAsOtherUser(const std::vector<std::string>& args) {
    if (geteuid() != 0) {
        StartHost(args);
        return;
    }
    std::string copy = CopyHostForOtherUser(dir);
    StartProgram(args, 100, 40, Streams::Terminal,
                 "setpriv --reuid=65534 --regid=65534 --clear-groups -- " + Quote(copy));
}

void TermTest::StartHost(const std::vector<std::string>& args, int columns, int rows,
                         Streams streams) {
    StartProgram(args, columns, rows, streams, Quote(EQHOST_PATH));
}

// exec puts env, and then the program, in the inner shell's place, so the id from $$ stays
// eqhost's own. The status is written under another name and then renamed, so WaitForExit cannot
// read a file that exists but is still empty.
void TermTest::StartProgram(const std::vector<std::string>& args, int columns, int rows,
                            Streams streams, const std::string& program) {
    std::string log = "log_path=" + File("sanitizer") + "/eqhost";
    // Without DISPLAY: the terminal front end, whatever display the tests run under.
    std::string host = "echo $$ >" + Quote(File("pid")) +
                       "; exec env -u DISPLAY XDG_CACHE_HOME=" + Quote(File("cache")) + " " +
                       WithOption("ASAN_OPTIONS", log) + " " + WithOption("UBSAN_OPTIONS", log) +
                       " " +
                       WithOption("TSAN_OPTIONS",
                                  log + ":print_suppressions=0:suppressions=" + File("tsan.supp")) +
                       " " +
                       WithOption("LSAN_OPTIONS",
                                  log + ":print_suppressions=0:suppressions=" + File("lsan.supp")) +
                       " " + program;
    for (const std::string& a : args)
        host += " " + Quote(a);
    host += " --settings-dir " + Quote(Settings()) +
            (streams == Streams::Terminal ? " 2>" + Quote(File("stderr")) : " </dev/null");
    // The outer shell writes the exit status into a file, as tmux does not always learn
    // the status of a pane's process; it lets a Ctrl-C or a hang-up through to eqhost
    // and goes on. The inner one leaves eqhost's process id for the tear-down.
    std::string command = "trap : INT HUP; sh -c " + Quote(host) + "; echo $? >" +
                          Quote(File("status.tmp")) + " && mv " + Quote(File("status.tmp")) + " " +
                          Quote(File("status"));
    tmux = std::make_unique<Tmux>(File("tmux.socket"), columns, rows);
    ASSERT_TRUE(tmux->Start(command)) << "cannot start tmux";
}

void TermTest::WriteGains(const BandGains& gains) {
    WriteGainsFile(Settings(), gains);
}

std::vector<unsigned char> TermTest::GainsBytes() {
    return GainsFileBytes(Settings());
}

// The status file is the sign of the end. The shell reports a death by signal as 128 plus its
// number: SIGKILL, 9, gives 137. The file stays, so a later call, such as the one in TearDown,
// returns at once.
int TermTest::WaitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<unsigned char> bytes;
    while (!ReadFileBytes(File("status"), bytes)) {
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::atoi(std::string(bytes.begin(), bytes.end()).c_str());
}

// A timeout does not stop the test: it goes on with the layout as the last try left it, where -1
// marks parts not found.
PanelOnScreen TermTest::WaitForPanel() {
    Screen screen;
    PanelOnScreen panel;
    EXPECT_TRUE(tmux->WaitFor([&](const Screen& s) { return FindPanel(s, &panel); }, &screen))
        << "no panel on screen:\n"
        << Text(screen);
    return panel;
}
