// The gains file shared between eqhost processes: changes at the same moment both
// take effect, and a change that a running panel would undo at its end is refused.

#include "GainsLock.h"
#include "HostFixture.h"

#include <unistd.h>

namespace {

std::vector<unsigned char> GainsBytes(const std::string& folder) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(folder + "/DSPPlugin_Equalizer.preferences", bytes);
    return bytes;
}

} // namespace

TEST_F(HostTest, TwoGainsSetsAtTheSameMomentBothTakeEffect) {
    constexpr int kPairs = 100;
    int lost = 0;
    for (int i = 1; i <= kPairs; i++) {
        WriteGainsFile(Settings(), {});
        std::string value = std::to_string(i % 99 + 1);
        pid_t a = StartHost({"gains", "set", "31=" + value, "--settings-dir", Settings()});
        pid_t b = StartHost({"gains", "set", "16k=-" + value, "--settings-dir", Settings()});
        ASSERT_EQ(WaitHost(a), 0);
        ASSERT_EQ(WaitHost(b), 0);
        std::vector<unsigned char> bytes = GainsBytes(Settings());
        ASSERT_EQ(bytes.size(), 10u);
        auto gain = [](unsigned char byte) { return static_cast<int>(static_cast<int8_t>(byte)); };
        lost += gain(bytes[0]) != i % 99 + 1 || gain(bytes[9]) != -(i % 99 + 1);
    }
    EXPECT_EQ(lost, 0) << "changes lost in " << lost << " of " << kPairs << " pairs";
}

TEST_F(HostTest, AChangeWhileAPanelHasTheFolderIsRefusedNamingIt) {
    const BandGains stored = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WriteGainsFile(Settings(), stored);
    std::vector<unsigned char> before = GainsBytes(Settings());
    {
        GainsInUse inUse(Settings(), "eqhost panel");
        for (std::vector<std::string> change :
             {std::vector<std::string>{"set", "1k=5"}, {"reset"}, {"preset", "bass"}}) {
            change.insert(change.begin(), "gains");
            RunResult run = Host(change);
            EXPECT_EQ(run.status, 1) << change[1];
            EXPECT_NE(run.err.find(Settings() + " is in use by eqhost panel (process " +
                                   std::to_string(getpid()) + ")"),
                      std::string::npos)
                << run.err;
            EXPECT_EQ(GainsBytes(Settings()), before) << change[1];
        }
        RunResult shown = Host({"gains"}); // looking is fine
        EXPECT_EQ(shown.status, 0) << shown.err;
    }
    // Gone, and a note left by a process that died (not locked) counts for nothing.
    WriteFileBytes(Settings() + "/.eqhost-in-use", {'x', '\n'});
    RunResult run = Host({"gains", "set", "1k=5"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(GainsBytes(Settings())[5], 5);
}
