/*
 * Runs eqhost as a child process for the tests, and makes the audio they feed it and the result
 * they expect from it. A Launch says which program to start and with what in front of the
 * arguments; Spawn joins it with the arguments and the environment and gives back a pid. RunHost
 * waits for that pid and collects the status and the output, while StartHost leaves the waiting to
 * the caller, who passes the pid to WaitHost. EqualizeInProcess gets its result without eqhost, by
 * loading the image into the test itself.
 */
#include "HostHarness.h"

#include "AddOnImage.h"
#include "Spawn.h"
#include "TempDir.h"

#include <image.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The test's environment with extra added. Under the leak checker, eqhost is told
// to ignore what fontconfig keeps until exit; fontconfig keeps its cache in cache
// (unless extra says otherwise), whatever state the machine's caches are in.
std::vector<std::string> Environment(std::map<std::string, std::string> extra,
                                     const std::string& suppressions, const std::string& cache) {
    // emplace leaves an existing entry alone, which is how a value in extra wins over the cache
    // folder.
    extra.emplace("XDG_CACHE_HOME", cache);
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Options already in the environment are kept in front, joined by a colon: verbosity=1 becomes
    // verbosity=1:suppressions= and the path. With none set there is no leading colon.
    if (!extra.count("LSAN_OPTIONS"))
        extra["LSAN_OPTIONS"] = std::string(lsan && *lsan ? lsan : "") +
                                (lsan && *lsan ? ":" : "") + "suppressions=" + suppressions;
    std::vector<std::string> env;
    // Inherited variables that extra also names are left out, so each of those appears once, with
    // the value from extra.
    for (char** e = environ; *e; e++) {
        std::string entry(*e);
        if (!extra.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        env.push_back(name + "=" + value);
    return env;
}

// How eqhost is started: the program, the arguments before eqhost's own, and the
// leak checker's suppressions.
struct Launch {
    std::string program = EQHOST_PATH;
    std::vector<std::string> prefix = {EQHOST_PATH};
    std::string suppressions = EQ_HOST_LSAN_SUPPRESSIONS;
    std::string cache = OwnCache();

    // A cache folder for the eqhost runs of this test process as the user who runs it.
    static std::string OwnCache() {
        // Static, so every run shares one cache folder and fontconfig need not build its cache
        // anew each time.
        static TempDir folder;
        return folder.Path();
    }
};

// A folder that every user can reach, holding eqhost with the platform library and
// the image beside it (where it looks for them) and the suppressions; made once per
// test process, since the build folder may lie where kOtherUser cannot go.
const std::string& OtherUserCopy() {
    // Must stand before made, whose initializer copies into this folder.
    static TempDir folder;
    static const bool made = [] {
        fs::path eqhost(EQHOST_PATH), image(EQ_IMAGE_PATH);
        std::error_code error;
        for (const fs::path& file : {eqhost, eqhost.parent_path() / "libplatform.so", image,
                                     fs::path(EQ_HOST_LSAN_SUPPRESSIONS)})
            fs::copy_file(file, folder.File(file.filename()), error);
        EXPECT_FALSE(error) << "cannot copy the built files: " << error.message();
        // Lets the other user enter the folder and reach the copies.
        chmod(folder.Path().c_str(), 0755);
        // kOtherUser's own cache folder.
        fs::create_directories(folder.File("cache"), error);
        if (geteuid() == 0) {
            EXPECT_EQ(chown(folder.File("cache").c_str(), kOtherUser, kOtherGroup), 0);
        }
        return true;
    }();
    (void)made;
    return folder.Path();
}

// Without root there is no changing user, so the plain Launch is returned and eqhost runs as
// whoever runs the tests. A test that needs two different users has to check for that itself.
Launch AsOtherUser() {
    Launch launch;
    if (geteuid() != 0)
        return launch;
    std::string copy = OtherUserCopy() + "/" + fs::path(EQHOST_PATH).filename().string();
    launch.program = "/usr/bin/setpriv";
    // setpriv replaces itself with eqhost, so the pid stays the same and waiting and signals reach
    // eqhost. The "--" ends setpriv's own options; what follows the copy's path belongs to eqhost.
    launch.prefix = {launch.program,
                     "--reuid=" + std::to_string(kOtherUser),
                     "--regid=" + std::to_string(kOtherGroup),
                     "--clear-groups",
                     "--",
                     copy};
    // The copy keeps its file name, so the suppressions file in the source tree has to be called
    // lsan.supp.
    launch.suppressions = OtherUserCopy() + "/lsan.supp";
    launch.cache = OtherUserCopy() + "/cache";
    return launch;
}

// A failed start is recorded as a test failure and gives -1, which the waiting functions accept.
pid_t Spawn(const Launch& launch, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& extraEnv, const std::string& outPath,
            const std::string& errPath, const std::string& inPath = "/dev/null") {
    std::vector<std::string> argv = launch.prefix;
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = -1;
    int failed = SpawnWithFiles(argv, Environment(extraEnv, launch.suppressions, launch.cache),
                                inPath, outPath, errPath, &pid);
    EXPECT_EQ(failed, 0) << "cannot start " << launch.program;
    return failed ? -1 : pid;
}

// Waits for pid; SIGINT once it has run for interruptAfter.
int WaitOrInterrupt(pid_t pid, std::chrono::milliseconds interruptAfter) {
    // Needed because waitpid with -1 would wait for any child, perhaps one that another caller
    // still has to reap.
    if (pid < 0)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + interruptAfter;
    int status = 0;
    // With interruptAfter at 0 the loop is skipped and the waitpid at the end blocks for as long
    // as the run takes.
    while (interruptAfter.count() > 0) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return ExitStatus(status);
        if (done < 0)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            // The failure is recorded here, so the test fails even if eqhost then ends with the
            // status the test expects.
            ADD_FAILURE() << "eqhost still ran after " << interruptAfter.count()
                          << " ms; it gets SIGINT";
            kill(pid, SIGINT);
            // Goes on to the blocking waitpid, which reaps the process once the signal has ended
            // it.
            break;
        }
        usleep(2000);
    }
    return waitpid(pid, &status, 0) == pid ? ExitStatus(status) : -1;
}

} // namespace

int WaitHost(pid_t pid) {
    return WaitOrInterrupt(pid, std::chrono::milliseconds(0));
}

RunResult RunHost(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
    RunOptions options;
    options.env = env;
    return RunHost(args, options);
}

// The output goes to files and not pipes, so eqhost cannot block on a full pipe while this only
// waits. They are read after it has ended, and scratch has to live until then.
RunResult RunHost(const std::vector<std::string>& args, const RunOptions& options) {
    TempDir scratch;
    RunResult result;
    Launch launch = options.asOtherUser ? AsOtherUser() : Launch{};
    pid_t pid =
        Spawn(launch, args, options.env,
              options.stdoutPath.empty() ? scratch.File("out") : options.stdoutPath,
              scratch.File("err"), options.stdinPath.empty() ? "/dev/null" : options.stdinPath);
    result.status = WaitOrInterrupt(pid, options.interruptAfter);
    // When the caller names a file for standard output, out stays empty and the caller reads that
    // file.
    result.out = options.stdoutPath.empty() ? FileText(scratch.File("out")) : "";
    result.err = FileText(scratch.File("err"));
    return result;
}

pid_t StartHost(const std::vector<std::string>& args) {
    return Spawn(Launch{}, args, {}, "/dev/null", "/dev/null");
}

// interruptAfter has no effect here, since the caller does the waiting.
pid_t StartHost(const std::vector<std::string>& args, const RunOptions& options) {
    Launch launch = options.asOtherUser ? AsOtherUser() : Launch{};
    return Spawn(launch, args, options.env,
                 options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath, "/dev/null",
                 options.stdinPath.empty() ? "/dev/null" : options.stdinPath);
}

// Looks up to 20000 times with half a millisecond between, so it gives up after ten seconds or a
// little more and returns false.
bool WaitForEntry(const std::string& folder, const std::string& prefix) {
    for (int i = 0; i < 20000; i++) {
        for (const std::string& name : ListFolder(folder))
            if (name.rfind(prefix, 0) == 0)
                return true;
        usleep(500);
    }
    return false;
}

// For /t/out.wav this waits for a name in /t that starts with .out.wav.eqhost-.
bool WaitForTemporaryFile(const std::string& output) {
    fs::path path(output);
    return WaitForEntry(path.parent_path().string(), "." + path.filename().string() + ".eqhost-");
}

// Does nothing without root, which fits AsOtherUser: eqhost then runs as the user who already owns
// the files.
void GiveToOtherUser(const std::string& path) {
    if (geteuid() != 0)
        return;
    // lchown changes a link itself and not its target. The path is done separately because the
    // iteration below covers only what is inside it.
    EXPECT_EQ(lchown(path.c_str(), kOtherUser, kOtherGroup), 0) << path;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error))
        EXPECT_EQ(lchown(entry.path().c_str(), kOtherUser, kOtherGroup), 0) << entry.path();
}

// The samples are interleaved, so six of them in stereo make three frames. If the file cannot be
// opened, the ASSERT leaves only this function and the caller goes on.
void WriteAudio(const std::string& path, const Audio& audio) {
    SF_INFO info = {};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = audio.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    sf_count_t frames = static_cast<sf_count_t>(audio.samples.size()) / audio.channels;
    EXPECT_EQ(sf_writef_short(file, audio.samples.data(), frames), frames);
    sf_close(file);
}

// The samples come back as 16-bit integers whatever the file's format. False means that it could
// not be opened or held fewer frames than its header says.
bool ReadAudio(const std::string& path, Audio& audio) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    audio.samples.assign(static_cast<size_t>(info.frames * info.channels), 0);
    sf_count_t got = sf_readf_short(file, audio.samples.data(), info.frames);
    sf_close(file);
    return got == info.frames;
}

// The same seed gives the same samples again. Half the level goes to noise and a quarter to each
// of two tones, so the sum stays within 32767 for a level up to 1.
std::vector<int16_t> TestNoise(size_t frames, unsigned seed, double level) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<int16_t> out(frames * 2);
    for (size_t n = 0; n < frames; n++)
        for (int c = 0; c < 2; c++) {
            double t = static_cast<double>(n) / 44100;
            // The left channel has a 61 Hz tone and the right one 997 Hz, so swapped or mixed
            // channels show up as a difference; 7919 Hz is in both.
            double tones = std::sin(2 * std::numbers::pi * (c ? 997 : 61) * t) +
                           std::sin(2 * std::numbers::pi * 7919 * t);
            out[2 * n + c] = static_cast<int16_t>(
                std::lround(32767 * level * (0.5 * noise(rng) + 0.25 * tones)));
        }
    return out;
}

// A sine whose frequency grows evenly in octaves, the same in both channels: 20 Hz at the start,
// about 632 Hz halfway and 20 kHz at the end, as k is the logarithm of 1000.
std::vector<int16_t> Sweep(size_t frames, double level) {
    std::vector<int16_t> out(frames * 2);
    double seconds = static_cast<double>(frames) / 44100, k = std::log(1000.0);
    for (size_t n = 0; n < frames; n++) {
        double t = static_cast<double>(n) / 44100;
        // The integral of the rising frequency over time. Multiplying the current frequency by t
        // instead would make the pitch run ahead of the intended one.
        double phase = 2 * std::numbers::pi * 20 * seconds / k * (std::exp(t / seconds * k) - 1);
        out[2 * n] = out[2 * n + 1] =
            static_cast<int16_t>(std::lround(32767 * level * std::sin(phase)));
    }
    return out;
}

// Takes stereo samples at 44100 Hz and works on a copy of them. bufferFrames must be above 0, or
// the loop would never advance.
std::vector<int16_t> EqualizeInProcess(const std::vector<int16_t>& samples, const BandGains& gains,
                                       size_t bufferFrames) {
    // A folder of its own keeps the image away from the test's settings file. It is declared
    // before image and so outlives it.
    TempDir settings;
    WriteGainsFile(settings.Path(), gains);
    std::vector<int16_t> out = samples;
    AddOnImage image;
    EXPECT_GE(image.Id(), 0) << last_load_error();
    NewPluginFunc entry = image.Entry();
    EXPECT_NE(entry, nullptr);
    // An empty result makes the caller's comparison fail, where calling a null entry would crash
    // the test program.
    if (!entry)
        return {};
    PluginConstructorStruct record{0, settings.Path().c_str()};
    DSPPlugin* plugin = entry(&record);
    EXPECT_TRUE(plugin->Init(44100, 2, false));
    for (size_t at = 0; at < out.size() / 2; at += bufferFrames) {
        // The last buffer may be shorter: 6000 frames in buffers of 4096 go as 4096 and then 1904.
        // A frame is four bytes, two channels of 16 bits.
        size_t frames = std::min(bufferFrames, out.size() / 2 - at);
        plugin->Process(reinterpret_cast<char*>(&out[2 * at]), static_cast<int32_t>(frames * 4));
    }
    // Deleted while image is still in scope, because the plugin's code lives in the loaded image.
    delete plugin;
    return out;
}
