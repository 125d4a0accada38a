/*
 * Connects the sink on the constructing thread, then leaves it to Run's loop, which wakes on a
 * timeout or when the sink's change callback or Stop pulls the waker. The lock guards what Run
 * shares with callers: stop, ended, status and notice. Calls into the sink and the listener are
 * made without it, so a reader waits only for a short copy. The listener itself is read without
 * the lock, which is why it must be set before Start.
 */
#include "SinkKeeper.h"

#include "HostError.h"

#include <poll.h>

#include <cstdio>

namespace {
constexpr int kTickMs = 1000; // the status is shown anew
constexpr int kRetryMs = 500; // a daemon that went away is looked for again
} // namespace

SinkKeeper::SinkKeeper(SinkBridge& frames, SinkOptions options, bool waitForDaemon)
    : bridge(frames), reconnect(waitForDaemon),
      sink(frames, std::move(options), [this] { waker.Wake(); }) {
    std::string error;
    if (!sink.Connect(error))
        throw HostError(error);
    status = sink.Status();
}

// The thread is joined before the disconnect because Run calls into the sink too.
SinkKeeper::~SinkKeeper() {
    Stop();
    sink.Disconnect();
}

void SinkKeeper::SetListener(std::function<void()> l) {
    listener = std::move(l);
}

void SinkKeeper::Start() {
    thread = std::thread([this] { Run(); });
}

// The wake cuts the poll short instead of waiting out its timeout. The joinable check lets the
// destructor call this again, or without a Start. Calling it from the listener would make the
// thread join itself.
void SinkKeeper::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
    }
    waker.Wake();
    if (thread.joinable())
        thread.join();
}

SinkStatus SinkKeeper::Status() {
    std::lock_guard<std::mutex> guard(lock);
    return status;
}

std::string SinkKeeper::Notice() {
    std::lock_guard<std::mutex> guard(lock);
    return notice;
}

bool SinkKeeper::Ended() {
    std::lock_guard<std::mutex> guard(lock);
    return ended;
}

void SinkKeeper::Tell() {
    if (listener)
        listener();
}

void SinkKeeper::Run() {
    bool connected = true;
    for (;;) {
        pollfd fd{waker.fd, POLLIN, 0};
        poll(&fd, 1, connected ? kTickMs : kRetryMs);
        waker.Take();
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stop)
                return;
        }
        if (connected && sink.Gone()) {
            // The node goes first: Reset may only run once neither stream callback does.
            sink.Disconnect();
            bridge.Reset();
            connected = false;
            {
                std::lock_guard<std::mutex> guard(lock);
                status = SinkStatus();
                ended = !reconnect;
                notice = reconnect ? "PipeWire went away; waiting for it to come back"
                                   : "PipeWire went away";
            }
            Tell();
            if (!reconnect)
                return;
            continue;
        }
        if (!connected) {
            std::string error;
            if (!sink.Connect(error))
                continue;
            connected = true;
            std::lock_guard<std::mutex> guard(lock);
            notice = "PipeWire is back; the sink is in its graph again";
        }
        SinkStatus now = sink.Status();
        sink.Publish(now);
        bool changed = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Compared as printed, so that changes too small to show wake nobody: 23.21 and 23.24
            // ms both read 23.2. After a reconnect the stored status is still the empty one, so
            // the line differs and the listener hears of the new notice too.
            changed = StatusLine(now) != StatusLine(status);
            status = now;
        }
        if (changed)
            Tell();
    }
}

std::string StatusLine(const SinkStatus& s) {
    if (!s.connected)
        return "Not in PipeWire's graph";
    char line[512];
    // A very long target name is cut off at the buffer's end rather than overrunning it.
    std::snprintf(line, sizeof line,
                  "Equalizer -> %s  %u Hz  quantum %u  latency %.1f ms  missed %llu  late %llu",
                  s.target.empty() ? "the default sink" : s.target.c_str(), s.rate, s.quantum,
                  s.latencyMs, static_cast<unsigned long long>(s.missed),
                  static_cast<unsigned long long>(s.late));
    return line;
}
