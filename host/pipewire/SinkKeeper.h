// Keeps the sink in the graph for as long as it lives, on a thread of its own: shows
// its status on the node once a second, and when the daemon goes away takes the node
// down and waits for the daemon to come back (or ends, when told not to wait). The
// command's panel or wait loop learns of every change through the listener.
#ifndef EQHOST_PIPEWIRE_SINK_KEEPER_H
#define EQHOST_PIPEWIRE_SINK_KEEPER_H

#include "PipeWireSink.h"
#include "SinkBridge.h"
#include "Waker.h"

#include <functional>
#include <mutex>
#include <string>
#include <thread>

class SinkKeeper {
public:
    // Connects at once: throws HostError when no daemon answers.
    SinkKeeper(SinkBridge& bridge, SinkOptions options, bool reconnect);
    // Stops the thread, gives the default back and removes the node.
    ~SinkKeeper();
    SinkKeeper(const SinkKeeper&) = delete;
    SinkKeeper& operator=(const SinkKeeper&) = delete;

    // Called on the keeper's thread when the status or a notice changes; quick (a
    // wake). Set before Start.
    void SetListener(std::function<void()> listener);
    void Start();
    // Stops the thread; the node goes with the object.
    void Stop();

    // Any thread.
    SinkStatus Status();
    // The last thing that happened to the connection, or empty.
    std::string Notice();
    // The daemon went away and it was not to be waited for.
    bool Ended();

private:
    void Run();
    void Tell();

    SinkBridge& bridge;
    bool reconnect;
    Waker waker;
    PipeWireSink sink;
    std::function<void()> listener;
    std::thread thread;
    std::mutex lock;
    bool stop = false;
    bool ended = false;
    SinkStatus status;
    std::string notice;
};

// The status in one line: where the audio goes, the graph, the latency, the misses.
std::string StatusLine(const SinkStatus& status);

#endif
