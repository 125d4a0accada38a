// One instance of an LV2 plug-in through lilv: instantiated, its control values held
// at the ports' defaults (0 where a port states none) for the ports it is told to
// connect to them, activated and run; deactivated and freed with the object.
#ifndef LV2_HOST_PLUGIN_INSTANCE_H
#define LV2_HOST_PLUGIN_INSTANCE_H

#include <lilv/lilv.h>

#include <cstdint>
#include <string>
#include <vector>

class PluginInstance {
public:
    // Instantiated at the rate with the features (null: none); ok() is false when the
    // plug-in refused.
    PluginInstance(const LilvPlugin* plugin, double rate,
                   const LV2_Feature* const* features = nullptr);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    bool ok() const { return instance_ != nullptr; }
    LilvInstance* raw() const { return instance_; }
    const LilvPlugin* plugin() const { return plugin_; }
    uint32_t Ports() const { return static_cast<uint32_t>(symbols_.size()); }
    const std::string& Symbol(uint32_t port) const { return symbols_[port]; }

    // The port's control value, which the plug-in reads once the port is connected to it.
    float& Control(uint32_t port) { return controls_[port]; }
    void ConnectControl(uint32_t port) { Connect(port, &controls_[port]); }
    // Sets the control value of the port of that symbol; false when there is none.
    bool Set(const std::string& symbol, float value);

    void Connect(uint32_t port, void* data) { lilv_instance_connect_port(instance_, port, data); }
    // Activates, deactivating first when active (a restart).
    void Activate();
    void Run(uint32_t frames) { lilv_instance_run(instance_, frames); }

private:
    const LilvPlugin* plugin_;
    LilvInstance* instance_;
    bool active_ = false;
    std::vector<float> controls_;
    std::vector<std::string> symbols_;
};

#endif
