// A progress bar on stderr for long work: percentage, speed as a multiple of real
// time, time left. It draws only when enabled (stderr is a terminal and --quiet was
// not given) and only once the work has run for a moment.
#ifndef EQHOST_PROGRESS_H
#define EQHOST_PROGRESS_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class Progress {
public:
    // totalFrames < 0 when unknown; rate turns frames into seconds of audio.
    Progress(bool enabled, int64_t totalFrames, double rate);
    // Stops drawing and clears the bar.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Any thread: frames finished since the last call.
    void Add(int64_t frames);
    // Any thread: prints one line to stream, above the bar.
    void Print(FILE* stream, const std::string& line);

private:
    void Run();
    void DrawLocked();
    void ClearLocked();

    bool enabled;
    int64_t total;
    double rate;
    int64_t done = 0;
    bool drawn = false;
    bool stopping = false;
    std::chrono::steady_clock::time_point start;
    std::mutex lock;
    std::condition_variable wake;
    std::thread drawer;
};

#endif
