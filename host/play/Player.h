// Plays a list of files through an ALSA device with a plug-in object in the path,
// in a thread of its own, which is the host's audio thread: it calls Init for each
// file and Process on each buffer just before the buffer goes to the device, so that
// a gain change is heard from the next buffer on. Files it cannot play are noted
// and skipped.
#ifndef EQHOST_PLAY_PLAYER_H
#define EQHOST_PLAY_PLAYER_H

#include "AlsaOutput.h"
#include "DSPPlugin.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Player {
public:
    struct Status {
        std::string file;
        size_t index = 0; // 0 before the first file
        size_t count = 0;
        double position = 0;   // seconds
        double duration = -1;  // seconds, -1 when unknown
        uint64_t clipped = 0;  // output samples at full scale in this file
        double loudnessDb = 0; // --match-loudness: the gain applied now
        bool paused = false;   // stopped for a pause, the position standing still
        bool playing = false;  // a file is open
        std::string notice;    // the last file skipped, and why
    };

    struct Outcome {
        std::string file;
        bool played = false; // to the end, or skipped by the user
        double seconds = 0;
        uint64_t clipped = 0;
        double loudnessDb = 0; // --match-loudness: the gain at the end
        std::string error;     // why it could not be played
    };

    // Frames per buffer: 1024 frames are 23 ms at 44100 Hz.
    static constexpr size_t kBufferFrames = 1024;

    // preampGain scales the decoded input, as process --preamp does; matchLoudness keeps
    // the output as loud as each file (LoudnessFollower).
    Player(DSPPlugin& plugin, AlsaOutput& output, std::vector<std::string> files,
           double preampGain = 1.0, bool matchLoudness = false);
    // Stops playing and waits for the thread.
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Called in the audio thread when a file starts or ends and when playing has
    // finished; set it before Start.
    void SetListener(std::function<void()> listener);
    // Called in the audio thread when the status shows something new within a file:
    // the position a tenth of a second on, the file's length known, a pause taking
    // hold or ending, a notice while it waits for its input. Quick, as the other; set
    // it before Start. Without it nothing tells of these.
    void SetProgressListener(std::function<void()> listener);
    void Start();
    // Any thread.
    void TogglePause();
    void Skip();
    void Stop();
    // Stops playing and waits until the thread has ended.
    void Finish();
    bool Finished();
    Status GetStatus();
    // After Finished: one outcome per file reached.
    std::vector<Outcome> Outcomes();
    // A device failure that ended playback, or empty.
    std::string Failure();

private:
    void Run();
    void PlayFile(const std::string& path, Outcome& outcome);
    // Opens path for reading; a FIFO without a writer yet is waited for in short
    // steps, so that a skip or the end of playback is taken at once. -1 when the file
    // is not to be read (the reason, if any, in outcome).
    int OpenInput(const std::string& path, Outcome& outcome);
    // Waits while paused; false when the file is to end (skip or stop).
    bool WaitWhilePaused();
    void TellProgress() const;

    DSPPlugin& plugin;
    AlsaOutput& output;
    std::vector<std::string> files;
    double preampGain;
    bool matchLoudness;
    std::thread thread;
    std::function<void()> listener;
    std::function<void()> progressListener;

    std::mutex lock;
    std::condition_variable wake;
    Status status;
    std::vector<Outcome> outcomes;
    std::string failure;
    bool paused = false;
    bool skip = false;
    bool stop = false;
    bool finished = false;
};

#endif
