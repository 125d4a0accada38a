// eqhost sink --status: the running sink's node, found by its name in the registry and
// bound for its properties, where the sink shows its status (PipeWireSink::Publish).

#include "PipeWireLoop.h"
#include "PipeWireSink.h"

#include <pipewire/pipewire.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One lookup's connection, its proxies and what they reported; the callbacks get it as their data
// pointer. The loop is declared first so that it is destroyed last, after the destructor's body
// has closed the connection running on it.
struct Query {
    PipeWireLoop loop;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    pw_node* node = nullptr;
    spa_hook nodeListener{};
    int pending = -1;
    bool synced = false;
    bool failed = false;
    bool haveInfo = false;
    std::string target, rate, quantum, latency, missed, late;

    static void OnDone(void* data, uint32_t id, int seq) {
        auto* q = static_cast<Query*>(data);
        // Only the answer to the latest sync counts, told by its sequence number.
        if (id == PW_ID_CORE && seq == q->pending) {
            q->synced = true;
            q->loop.Signal();
        }
    }
    static void OnError(void* data, uint32_t id, int, int, const char*) {
        auto* q = static_cast<Query*>(data);
        // An error on the core itself ends the wait. Errors reported for other objects are passed
        // over, and the done event still decides.
        if (id == PW_ID_CORE) {
            q->failed = true;
            q->loop.Signal();
        }
    }
    // The property dictionary belongs to the event, so the values are copied into strings. A key
    // that is absent becomes an empty string, which PrintSinkStatus prints as "?" or, for the
    // target, as the default sink.
    static void OnInfo(void* data, const pw_node_info* info) {
        auto* q = static_cast<Query*>(data);
        if (!info->props)
            return;
        auto get = [info](const char* key) {
            const char* v = spa_dict_lookup(info->props, key);
            return std::string(v ? v : "");
        };
        q->target = get("eqhost.target");
        q->rate = get("eqhost.rate");
        q->quantum = get("eqhost.quantum");
        q->latency = get("eqhost.latency-ms");
        q->missed = get("eqhost.missed");
        q->late = get("eqhost.late-cycles");
        q->haveInfo = true;
    }
    static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        auto* q = static_cast<Query*>(data);
        // The first matching node is kept; a second one of the same name is ignored. Globals may
        // come without properties.
        if (q->node || !props || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0)
            return;
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        if (!name || std::strcmp(name, "eqhost.equalizer") != 0)
            return;
        q->node = static_cast<pw_node*>(
            pw_registry_bind(q->registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        // Static because the listener keeps a pointer to the table, not a copy, and events arrive
        // after this callback has returned. The two tables in PrintSinkStatus are static for the
        // same reason.
        static const pw_node_events events = {
            .version = PW_VERSION_NODE_EVENTS,
            .info = OnInfo,
        };
        pw_node_add_listener(q->node, &q->nodeListener, &events, q);
    }

    // One round trip to the daemon, which answers requests in order: when done arrives, the events
    // caused by earlier requests have been delivered. The first call thus covers the registry's
    // globals, during which OnGlobal binds the node; the second covers the info event that the
    // bind brings. The flag failed is not cleared, so after a core error later calls return false
    // without waiting.
    bool Sync() {
        synced = false;
        pending = pw_core_sync(core, PW_ID_CORE, 0);
        while (!synced && !failed)
            if (!loop.Wait())
                return false;
        return synced;
    }

    // Takes the lock again, as PrintSinkStatus has released its own by the time the Query goes.
    // Hooks come off before their proxies are destroyed, and the core goes last because
    // disconnecting it destroys the proxies still left on it. The null checks cover a lookup that
    // stopped early.
    ~Query() {
        PipeWireLoop::Lock lock(loop);
        if (node) {
            spa_hook_remove(&nodeListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(node));
        }
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
        }
    }
};

} // namespace

bool PrintSinkStatus(std::string& error) {
    Query q;
    {
        // Held from the connect through both syncs, so that the listeners are in place before
        // their events are handled.
        PipeWireLoop::Lock lock(q.loop);
        q.core = pw_context_connect(q.loop.Context(), nullptr, 0);
        if (!q.core) {
            error = std::string("no PipeWire daemon answers: ") + std::strerror(errno);
            return false;
        }
        static const pw_core_events coreEvents = {
            .version = PW_VERSION_CORE_EVENTS,
            .done = Query::OnDone,
            .error = Query::OnError,
        };
        pw_core_add_listener(q.core, &q.coreListener, &coreEvents, &q);
        q.registry = pw_core_get_registry(q.core, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events registryEvents = {
            .version = PW_VERSION_REGISTRY_EVENTS,
            .global = Query::OnGlobal,
        };
        pw_registry_add_listener(q.registry, &q.registryListener, &registryEvents, &q);
        // The globals, then the node's info.
        if (!q.Sync() || !q.Sync()) {
            error = "PipeWire did not answer";
            return false;
        }
        // Either no node had the name, or one was bound but sent no properties before the second
        // sync was answered.
        if (!q.node || !q.haveInfo) {
            error = "no equalizer sink is running (eqhost sink starts one)";
            return false;
        }
    }
    std::printf("Equalizer sink eqhost.equalizer\n"
                "  output to:   %s\n"
                "  graph:       %s Hz, quantum %s frames\n"
                "  latency:     %s ms through the node\n"
                "  missed:      %s deadlines\n"
                "  late:        %s cycles the graph did not run the node in time\n",
                q.target.empty() ? "(the default sink)" : q.target.c_str(),
                q.rate.empty() ? "?" : q.rate.c_str(), q.quantum.empty() ? "?" : q.quantum.c_str(),
                q.latency.empty() ? "?" : q.latency.c_str(),
                q.missed.empty() ? "?" : q.missed.c_str(), q.late.empty() ? "?" : q.late.c_str());
    return true;
}
