// The equalizer as a PipeWire sink: a node "eqhost.equalizer" of class Audio/Sink that
// applications play into, and a playback stream from it to the target sink. Both are
// pw_streams, so that PipeWire's adapters convert whatever the graph runs at to the
// 44100 Hz, 16-bit stereo the add-on takes, and back; their callbacks run on
// PipeWire's data thread and hand the frames to a SinkBridge. The rest (the
// connection, the default sink in the "default" metadata) runs on a thread loop of its
// own; the methods here are called from one thread of the command's.
#ifndef EQHOST_PIPEWIRE_PIPEWIRE_SINK_H
#define EQHOST_PIPEWIRE_PIPEWIRE_SINK_H

#include "SinkBridge.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

struct SinkOptions {
    std::string target;       // the sink to play to; empty: the default at the start
    bool makeDefault = false; // the default sink while connected, the old one given back
};

struct SinkStatus {
    bool connected = false;
    std::string target;   // where the audio goes
    unsigned rate = 0;    // the graph's rate
    unsigned quantum = 0; // the graph's quantum, in frames at its rate
    double latencyMs = 0; // what the node adds: the frames waiting in it
    uint64_t missed = 0;  // deadlines missed: playback found the node's ring dry
    uint64_t late = 0;    // cycles in which the graph did not run one of its streams in time
};

class PipeWireSink {
public:
    // The resampler quality asked of the adapters (0 to 14; PipeWire's default is 4).
    static constexpr int kResampleQuality = 10;

    // onChange is called on PipeWire's thread loop when the daemon goes away or the
    // target changes: it must be quick (a wake).
    PipeWireSink(SinkBridge& bridge, SinkOptions options, std::function<void()> onChange);
    ~PipeWireSink();
    PipeWireSink(const PipeWireSink&) = delete;
    PipeWireSink& operator=(const PipeWireSink&) = delete;

    // Connects to the daemon and makes the node; false with the reason when the
    // daemon is not there or refuses.
    bool Connect(std::string& error);
    // Gives the default back (when it was taken and the daemon is still there), then
    // removes the node and closes the connection.
    void Disconnect();
    // The daemon went away since Connect.
    bool Gone() const { return gone.load(); }
    SinkStatus Status();
    // Shows the status on the node's properties (eqhost.*), for sink --status.
    void Publish(const SinkStatus& status);

private:
    struct Graph;
    std::unique_ptr<Graph> graph;
    std::atomic<bool> gone{false};
};

// Prints the status of a running sink, read from its node; false with the reason when
// the daemon or the node is not there.
bool PrintSinkStatus(std::string& error);

#endif
