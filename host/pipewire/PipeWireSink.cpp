/*
 * Puts a stereo 16-bit sink into the PipeWire graph: the capture stream passes what applications
 * play to the SinkBridge, and the playback stream takes frames from it to the target. Connect and
 * Disconnect hold the loop's lock and use Sync to turn the daemon's asynchronous answers into
 * ordered steps. Core, registry and metadata callbacks fill in the Graph on the loop's thread,
 * while the process callbacks run on the data thread and pass their figures out through atomics.
 * Teardown ends a connection but keeps the target and the former default for the next Connect.
 */
#include "PipeWireSink.h"

#include "AddOnRate.h"
#include "PipeWireLoop.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Serves as node name, as link group and as the default written to the metadata; Status also
// compares against it, so all of them must stay the same string.
constexpr const char* kNodeName = "eqhost.equalizer";
// Two channels of 16-bit samples, interleaved.
constexpr uint32_t kFrameBytes = 4;

// {"name":"NAME"} as the "default" metadata holds a sink.
std::string JsonName(const char* json) {
    // The metadata reports a removed property as a null value, which reads as no name.
    if (!json)
        return {};
    // The first iterator walks the text, the second the inside of the object.
    spa_json it[2];
    spa_json_init(&it[0], json, std::strlen(json));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0)
        return {};
    char key[64];
    while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
        char value[512];
        if (std::strcmp(key, "name") == 0) {
            if (spa_json_get_string(&it[1], value, sizeof value) > 0)
                return value;
            return {};
        }
        // Another key's value has to be stepped over, or it would be read as the next key: in
        // {"a":1,"name":"x"} the 1 is skipped and name comes next.
        const char* skip = nullptr;
        if (spa_json_next(&it[1], &skip) <= 0)
            break;
    }
    return {};
}

// The other way: the name a JSON string, its quotes, backslashes and control
// characters escaped, so that any name the daemon gave is given back as it was.
std::string NameJson(const std::string& name) {
    // The first call has no room to write and only measures. A name of a, a quote and b needs 6
    // characters with its escape and outer quotes, so the buffer gets 7 for the terminator and is
    // then cut back to 6.
    const int length = spa_json_encode_string(nullptr, 0, name.c_str());
    std::string quoted(static_cast<size_t>(length) + 1, '\0');
    spa_json_encode_string(quoted.data(), length + 1, name.c_str());
    quoted.resize(static_cast<size_t>(length));
    return "{ \"name\": " + quoted + " }";
}

} // namespace

// The state behind PipeWireSink. The handles from core to playback belong to one connection and
// are null without one; the loop and the command thread's fields outlast it.
struct PipeWireSink::Graph {
    // Lets the callbacks set the sink's gone flag; the PipeWireSink constructor fills it in before
    // any connection exists.
    PipeWireSink* owner = nullptr;
    SinkBridge& bridge;
    SinkOptions options;
    // The callbacks call this on the loop's thread, with the loop's lock held.
    std::function<void()> onChange;
    PipeWireLoop loop;

    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    pw_metadata* metadata = nullptr;
    spa_hook metadataListener{};
    pw_stream* capture = nullptr;
    spa_hook captureListener{};
    pw_stream* playback = nullptr;
    spa_hook playbackListener{};
    // Only the done event with this number ends a Sync, so a late answer to an earlier one is
    // ignored.
    int pending = -1; // the sync waited for
    bool synced = false;
    // The first core error since Connect began; while it is set, Sync gives up.
    std::string error;

    // Thread loop, under its lock.
    std::string defaultSink;       // default.audio.sink
    // Kept as the raw text, so that it can be written back unchanged.
    std::string configuredDefault; // default.configured.audio.sink, as JSON
    bool haveConfigured = false;
    // Keyed by id, because a removal names the node by its id alone.
    std::map<uint32_t, std::string> sinks; // node ids and names of the Audio/Sink nodes
    // The command's thread, kept over reconnects.
    std::string target; // where the playback stream goes
    // Stays true over a reconnect, so that the second Connect does not record this sink itself as
    // the default to give back.
    bool tookDefault = false;
    std::string oldConfigured; // what was configured before it was taken
    bool hadConfigured = false;

    // Data thread.
    std::atomic<spa_io_position*> position{nullptr};        // the playback stream's
    std::atomic<spa_io_position*> capturePosition{nullptr}; // and the capture stream's
    std::atomic<unsigned> rate{0}, quantum{0};
    uint64_t lastPlayback = 0, lastCapture = 0; // the graph's position at each last cycle
    std::atomic<uint64_t> late{0};              // cycles the graph did not run a stream

    // A stream's cycle at the graph's position: one that comes more than a quantum
    // after the last was not run in time by the graph (or the machine).
    void Cycle(spa_io_position* io, uint64_t& last) {
        if (!io)
            return;
        uint64_t now = io->clock.position;
        // With a duration of 1024 and the last cycle at 10240, position 11264 is on time and 12288
        // is late. A longer gap still adds just one, and the first cycle has nothing to be
        // compared with.
        if (last != 0 && now > last + io->clock.duration)
            late.fetch_add(1, std::memory_order_relaxed);
        last = now;
    }

    Graph(SinkBridge& frames, SinkOptions chosen, std::function<void()> changed)
        : bridge(frames), options(std::move(chosen)), onChange(std::move(changed)) {}

    void Note(spa_io_position* io) {
        if (!io)
            return;
        // The clock's rate is a fraction of a second, so its denominator is the graph's rate in
        // Hz.
        rate.store(io->clock.rate.denom, std::memory_order_relaxed);
        quantum.store(static_cast<unsigned>(io->clock.duration), std::memory_order_relaxed);
    }

    // Data thread: what applications played, into the bridge.
    static void OnCapture(void* data) {
        auto* g = static_cast<Graph*>(data);
        // Comes before the dequeue, so that the cycle is tracked even when there is no buffer to
        // read.
        g->Cycle(g->capturePosition.load(std::memory_order_relaxed), g->lastCapture);
        pw_buffer* b = pw_stream_dequeue_buffer(g->capture);
        if (!b)
            return;
        // Interleaved audio has all its channels in the first data block.
        spa_data& d = b->buffer->datas[0];
        if (d.data && d.chunk) {
            // The chunk is filled in by the other side of the buffer, so both values are held
            // within the mapped size: with maxsize 4096, offset 1024 and size 4096, 3072 bytes or
            // 768 frames are read.
            uint32_t offset = std::min(d.chunk->offset, d.maxsize);
            uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
            g->bridge.Capture(static_cast<const int16_t*>(SPA_PTROFF(d.data, offset, void)),
                              size / kFrameBytes);
        }
        // The buffer goes back even when nothing was read from it; a stream that keeps its buffers
        // runs out of them.
        pw_stream_queue_buffer(g->capture, b);
    }

    // Data thread: the equalized frames, to the target.
    static void OnPlayback(void* data) {
        auto* g = static_cast<Graph*>(data);
        spa_io_position* io = g->position.load(std::memory_order_relaxed);
        g->Note(io);
        g->Cycle(io, g->lastPlayback);
        pw_buffer* b = pw_stream_dequeue_buffer(g->playback);
        if (!b)
            return;
        spa_data& d = b->buffer->datas[0];
        if (d.data && d.chunk) {
            // The buffer's capacity is the upper limit and a request can only lower it: 8192 bytes
            // hold 2048 frames, and a request for 1024 yields 1024. A request of 0 means no
            // suggestion, so the whole buffer is filled.
            uint32_t frames = d.maxsize / kFrameBytes;
            if (b->requested)
                frames = std::min(frames, static_cast<uint32_t>(b->requested));
            g->bridge.Play(static_cast<int16_t*>(d.data), frames);
            // The reader goes by the chunk, so it must describe exactly the frames just written.
            d.chunk->offset = 0;
            d.chunk->stride = kFrameBytes;
            d.chunk->size = frames * kFrameBytes;
        }
        pw_stream_queue_buffer(g->playback, b);
    }

    // A null area means that the position is withdrawn; Note and Cycle then do nothing.
    static void OnPlaybackIo(void* data, uint32_t id, void* area, uint32_t) {
        if (id == SPA_IO_Position)
            static_cast<Graph*>(data)->position.store(static_cast<spa_io_position*>(area));
    }
    static void OnCaptureIo(void* data, uint32_t id, void* area, uint32_t) {
        if (id == SPA_IO_Position)
            static_cast<Graph*>(data)->capturePosition.store(static_cast<spa_io_position*>(area));
    }

    static void OnCoreDone(void* data, uint32_t id, int seq) {
        auto* g = static_cast<Graph*>(data);
        if (id == PW_ID_CORE && seq == g->pending) {
            g->synced = true;
            g->loop.Signal();
        }
    }

    static void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
        auto* g = static_cast<Graph*>(data);
        if (id == PW_ID_CORE && res == -EPIPE) {
            // A broken pipe on the core means the connection is lost. Setting gone ends a running
            // Sync and keeps Disconnect and Publish from talking to the daemon.
            g->owner->gone = true;
            g->onChange();
        } else if (id == PW_ID_CORE && g->error.empty()) {
            // res is a negative errno, hence the sign change. Later messages do not replace the
            // first.
            g->error = message ? message : std::strerror(-res);
        }
        // Wakes Sync for either kind of error, so that it need not sleep until its timeout.
        g->loop.Signal();
    }

    static int OnProperty(void* data, uint32_t subject, const char* key, const char*,
                          const char* value) {
        auto* g = static_cast<Graph*>(data);
        // Both defaults are stored under the core's id; properties of other subjects are not of
        // interest.
        if (subject != PW_ID_CORE || !key)
            return 0;
        if (std::strcmp(key, "default.audio.sink") == 0) {
            g->defaultSink = JsonName(value);
            g->onChange();
        } else if (std::strcmp(key, "default.configured.audio.sink") == 0) {
            // A null value means that the key was removed, which is different from a configured
            // value that is empty.
            g->haveConfigured = value != nullptr;
            g->configuredDefault = value ? value : "";
        }
        return 0;
    }

    static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        auto* g = static_cast<Graph*>(data);
        if (!props)
            return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && !g->metadata) {
            const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
            if (!name || std::strcmp(name, "default") != 0)
                return;
            // Binding makes the daemon send the stored properties to OnProperty, which is why
            // Connect needs a second Sync after the one that lists the globals.
            g->metadata = static_cast<pw_metadata*>(pw_registry_bind(
                g->registry, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            // Static because the listener keeps a pointer to the table instead of a copy.
            static const pw_metadata_events events = {
                .version = PW_VERSION_METADATA_EVENTS,
                .property = OnProperty,
            };
            pw_metadata_add_listener(g->metadata, &g->metadataListener, &events, g);
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* cls = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
            const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
            if (cls && name && std::strcmp(cls, "Audio/Sink") == 0)
                g->sinks[id] = name;
        }
    }

    static void OnGlobalRemove(void* data, uint32_t id) {
        auto* g = static_cast<Graph*>(data);
        auto it = g->sinks.find(id);
        if (it == g->sinks.end())
            return;
        // The name is compared before the erase below, which destroys it.
        if (it->second == g->target)
            g->onChange(); // the session manager moves the stream to the default
        g->sinks.erase(it);
    }

    // Under the loop's lock: waits until the daemon has answered everything asked so
    // far; false when it went away or did not answer in time.
    bool Sync() {
        synced = false;
        // The daemon handles requests in order, so its answer to this one follows the events of
        // those before. The lock held here keeps OnCoreDone from running until pending is set.
        pending = pw_core_sync(core, PW_ID_CORE, 0);
        // An error also signals the loop, so the conditions are tested again after each wake-up.
        while (!synced && !owner->gone && error.empty())
            if (!loop.Wait())
                return false;
        return synced;
    }

    pw_stream* MakeStream(const char* name, pw_properties* props, spa_hook* listener,
                          const pw_stream_events* events, spa_direction direction) {
        // The stream takes over props, so they are not freed here, even on failure.
        pw_stream* stream = pw_stream_new(core, name, props);
        if (!stream)
            return nullptr;
        pw_stream_add_listener(stream, listener, events, this);
        spa_audio_info_raw info{};
        // This is the one format offered, so PipeWire converts to and from it whenever the graph
        // runs at another rate or sample format.
        info.format = SPA_AUDIO_FORMAT_S16;
        info.rate = kAddOnRate;
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        uint8_t buffer[1024];
        spa_pod_builder builder{};
        spa_pod_builder_init(&builder, buffer, sizeof buffer);
        const spa_pod* params[1] = {
            spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
        // AUTOCONNECT leaves the linking to the session manager, MAP_BUFFERS makes the data
        // pointers usable in the process callbacks, and RT_PROCESS runs those on the data thread,
        // where they must not wait for the loop's lock.
        auto flags = static_cast<pw_stream_flags>(
            PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
        if (pw_stream_connect(stream, direction, PW_ID_ANY, flags, params, 1) < 0) {
            // Destroyed here, since the caller gets null and has no handle for Teardown.
            pw_stream_destroy(stream);
            return nullptr;
        }
        return stream;
    }

    bool MakeStreams() {
        char quality[8];
        std::snprintf(quality, sizeof quality, "%d", kResampleQuality);
        // The Audio/Sink class makes this input stream appear as a device that applications can
        // play to. The link group shared with the output tells the session manager that the two
        // belong together, so that it does not link the output back into its own sink.
        pw_properties* in = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_CLASS,
            "Audio/Sink", PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION, "Equalizer",
            PW_KEY_NODE_LINK_GROUP, kNodeName, "resample.quality", quality, nullptr);
        pw_properties* out =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter",
                              PW_KEY_MEDIA_ROLE, "DSP", PW_KEY_NODE_NAME, "eqhost.equalizer.output",
                              PW_KEY_NODE_DESCRIPTION, "Equalizer output", PW_KEY_NODE_LINK_GROUP,
                              kNodeName, "resample.quality", quality, nullptr);
        // Without a target the session manager chooses where the output goes.
        if (!target.empty())
            pw_properties_set(out, PW_KEY_TARGET_OBJECT, target.c_str());
        static const pw_stream_events captureEvents = {
            .version = PW_VERSION_STREAM_EVENTS,
            .io_changed = OnCaptureIo,
            .process = OnCapture,
        };
        static const pw_stream_events playbackEvents = {
            .version = PW_VERSION_STREAM_EVENTS,
            .io_changed = OnPlaybackIo,
            .process = OnPlayback,
        };
        capture = MakeStream("eqhost equalizer", in, &captureListener, &captureEvents,
                             SPA_DIRECTION_INPUT);
        playback = MakeStream("eqhost equalizer output", out, &playbackListener, &playbackEvents,
                              SPA_DIRECTION_OUTPUT);
        // If just one of them was made, it stays in its field and the caller's Teardown destroys
        // it.
        return capture && playback;
    }

    void SetConfiguredDefault(const char* json) {
        // Null JSON, passed with a null type, removes the key.
        pw_metadata_set_property(metadata, PW_ID_CORE, "default.configured.audio.sink",
                                 json ? "Spa:String:JSON" : nullptr, json);
    }

    void Teardown() {
        // The streams go first, since their callbacks use the rest of the Graph, and the core goes
        // last, since the proxies belong to it.
        if (capture)
            pw_stream_destroy(capture);
        if (playback)
            pw_stream_destroy(playback);
        capture = playback = nullptr;
        // The areas these pointed to went with the streams.
        position = nullptr;
        capturePosition = nullptr;
        lastPlayback = lastCapture = 0;
        if (metadata) {
            // Unhooked before the proxy is destroyed, so that the hook can be used again by the
            // next connection.
            spa_hook_remove(&metadataListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata));
            metadata = nullptr;
        }
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
            registry = nullptr;
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
            core = nullptr;
        }
        // Node ids are valid for one connection only; the next one lists the sinks anew.
        sinks.clear();
        defaultSink.clear();
        haveConfigured = false;
    }
};

PipeWireSink::PipeWireSink(SinkBridge& bridge, SinkOptions options, std::function<void()> onChange)
    : graph(std::make_unique<Graph>(bridge, std::move(options), std::move(onChange))) {
    graph->owner = this;
    // May be empty; the first Connect then fills it with the default sink of that moment, and
    // reconnects keep to it.
    graph->target = graph->options.target;
}

PipeWireSink::~PipeWireSink() {
    // Must come before the Graph is destroyed, because giving back the default needs its loop
    // still running.
    Disconnect();
}

// Expects the earlier connection to have been ended by Disconnect, since the handles are
// overwritten. Each failure after the core exists runs Teardown, so that core is null again and
// Connect can be retried.
bool PipeWireSink::Connect(std::string& error) {
    Graph& g = *graph;
    // Held throughout, so callbacks run only while Sync sleeps and the listeners below are in
    // place before the first event.
    PipeWireLoop::Lock lock(g.loop);
    gone = false;
    g.error.clear();
    g.core = pw_context_connect(g.loop.Context(),
                                pw_properties_new(PW_KEY_APP_NAME, "eqhost", nullptr), 0);
    if (!g.core) {
        error = std::string("no PipeWire daemon answers: ") + std::strerror(errno);
        return false;
    }
    static const pw_core_events coreEvents = {
        .version = PW_VERSION_CORE_EVENTS,
        .done = Graph::OnCoreDone,
        .error = Graph::OnCoreError,
    };
    pw_core_add_listener(g.core, &g.coreListener, &coreEvents, &g);
    g.registry = pw_core_get_registry(g.core, PW_VERSION_REGISTRY, 0);
    static const pw_registry_events registryEvents = {
        .version = PW_VERSION_REGISTRY_EVENTS,
        .global = Graph::OnGlobal,
        .global_remove = Graph::OnGlobalRemove,
    };
    pw_registry_add_listener(g.registry, &g.registryListener, &registryEvents, &g);
    // Twice: the globals, then what the metadata holds.
    if (!g.Sync() || !g.Sync()) {
        error = g.error.empty() ? "PipeWire did not answer" : "PipeWire: " + g.error;
        g.Teardown();
        return false;
    }
    // Where the audio goes: the default when the sink first started, else --target.
    if (g.target.empty())
        g.target = g.defaultSink;
    // The target has to be settled by now, because MakeStreams passes it on as a property of the
    // playback stream.
    if (!g.MakeStreams()) {
        error = "PipeWire would not make the sink's streams";
        g.Teardown();
        return false;
    }
    // Without the metadata the default stays as it is, and the sink still connects.
    if (g.options.makeDefault && g.metadata) {
        // What is given back: the configured default, else the default the session
        // manager had picked, made the configured one. Removing the key instead would
        // leave the pick to the session manager, which may pick this sink again from
        // its history.
        if (!g.tookDefault) {
            // False when there was neither a configured nor a picked default; Disconnect then
            // removes the key.
            g.hadConfigured = g.haveConfigured || !g.defaultSink.empty();
            g.oldConfigured = g.haveConfigured ? g.configuredDefault : NameJson(g.defaultSink);
        }
        // Written at every Connect, while the old value is recorded only at the first.
        g.SetConfiguredDefault(NameJson(kNodeName).c_str());
        g.tookDefault = true;
    }
    // Collects the daemon's verdict on the streams and the metadata: an error reported for the
    // core makes Connect fail.
    if (!g.Sync()) {
        error = g.error.empty() ? "PipeWire did not answer" : "PipeWire: " + g.error;
        g.Teardown();
        return false;
    }
    return true;
}

void PipeWireSink::Disconnect() {
    Graph& g = *graph;
    PipeWireLoop::Lock lock(g.loop);
    if (!g.core)
        return;
    // With the daemon gone there is nobody to give the default back to.
    if (g.tookDefault && g.metadata && !gone) {
        g.SetConfiguredDefault(g.hadConfigured ? g.oldConfigured.c_str() : nullptr);
        // Waits until the daemon has taken the change before the connection is closed.
        g.Sync();
    }
    g.Teardown();
}

SinkStatus PipeWireSink::Status() {
    Graph& g = *graph;
    SinkStatus s;
    {
        PipeWireLoop::Lock lock(g.loop);
        s.connected = g.core && !gone;
        s.target = g.target;
        // Gone from the graph: the session manager has moved the stream to the default.
        bool present = false;
        // The map is keyed by id, so the name has to be searched for.
        for (const auto& [id, name] : g.sinks)
            present = present || name == g.target;
        // This sink's own name is left out: as the default it is where applications play, not
        // where the output goes.
        if (s.connected && !present && !g.defaultSink.empty() && g.defaultSink != kNodeName)
            s.target = g.defaultSink;
    }
    // Atomics written by the data thread, so they are read without the lock.
    s.rate = g.rate.load();
    s.quantum = g.quantum.load();
    // Frames at the add-on's rate in milliseconds: 441 frames at 44100 Hz are 10 ms.
    s.latencyMs = 1000.0 * static_cast<double>(g.bridge.Delay()) / kAddOnRate;
    s.missed = g.bridge.Missed();
    s.late = g.late.load();
    return s;
}

void PipeWireSink::Publish(const SinkStatus& status) {
    Graph& g = *graph;
    PipeWireLoop::Lock lock(g.loop);
    // capture is null before Connect and after Teardown; there is then no node to carry the
    // figures.
    if (!g.capture || gone)
        return;
    // Properties are text. An unsigned takes at most 10 digits and a 64-bit count 20, so both fit
    // with their terminator.
    char rate[16], quantum[16], latency[32], missed[32], late[32];
    std::snprintf(rate, sizeof rate, "%u", status.rate);
    std::snprintf(quantum, sizeof quantum, "%u", status.quantum);
    std::snprintf(latency, sizeof latency, "%.1f", status.latencyMs);
    std::snprintf(missed, sizeof missed, "%llu", static_cast<unsigned long long>(status.missed));
    std::snprintf(late, sizeof late, "%llu", static_cast<unsigned long long>(status.late));
    // The items only point at the buffers and at status.target, which outlive the update below.
    const spa_dict_item items[] = {
        SPA_DICT_ITEM_INIT("eqhost.target", status.target.c_str()),
        SPA_DICT_ITEM_INIT("eqhost.rate", rate),
        SPA_DICT_ITEM_INIT("eqhost.quantum", quantum),
        SPA_DICT_ITEM_INIT("eqhost.latency-ms", latency),
        SPA_DICT_ITEM_INIT("eqhost.missed", missed),
        SPA_DICT_ITEM_INIT("eqhost.late-cycles", late),
    };
    const spa_dict dict = SPA_DICT_INIT_ARRAY(items);
    pw_stream_update_properties(g.capture, &dict);
}
