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
    // files: how many inputs the work has; each announces its length once it is open,
    // so that no input is opened twice (a pipe can be read only once).
    Progress(bool enabled, size_t files);
    // Stops drawing and clears the bar.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Any thread: the seconds of audio of an input just opened, negative when unknown
    // (then the bar shows no share and no time left).
    void Announce(double seconds);
    // Any thread: seconds of audio finished since the last call.
    void Add(double seconds);
    // Any thread: prints one line to stream, above the bar.
    void Print(FILE* stream, const std::string& line);

private:
    void Run();
    void DrawLocked();
    void ClearLocked();

    bool enabled;
    size_t files;
    size_t announced = 0;
    double announcedSeconds = 0;
    bool unknown = false;
    double done = 0;
    bool drawn = false;
    bool stopping = false;
    std::chrono::steady_clock::time_point start;
    std::mutex lock;
    std::condition_variable wake;
    std::thread drawer;
};

#endif
