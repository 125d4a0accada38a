/*
 * Instantiates a plug-in through lilv, reads its port symbols and default values, and ends the
 * instance in the order LV2 asks for.
 */
#include "PluginInstance.h"

#include <cmath>

PluginInstance::PluginInstance(const LilvPlugin* plugin, double rate,
                               const LV2_Feature* const* features)
    : plugin_(plugin), instance_(lilv_plugin_instantiate(plugin, rate, features)) {
    const uint32_t ports = lilv_plugin_get_num_ports(plugin_);
    // Sized once here and not resized again, so the addresses ConnectControl hands out stay valid.
    controls_.assign(ports, 0.0f);
    std::vector<float> defaults(ports);
    lilv_plugin_get_port_ranges_float(plugin_, nullptr, nullptr, defaults.data());
    for (uint32_t i = 0; i < ports; i++) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin_, i);
        symbols_.emplace_back(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)));
        // lilv reports a missing default as NaN; such a port keeps the 0 assigned above.
        if (!std::isnan(defaults[i]))
            controls_[i] = defaults[i];
    }
}

PluginInstance::~PluginInstance() {
    if (!instance_)
        return;
    // A plug-in that was activated must be deactivated before it is freed.
    if (active_)
        lilv_instance_deactivate(instance_);
    lilv_instance_free(instance_);
}

bool PluginInstance::Set(const std::string& symbol, float value) {
    for (std::size_t i = 0; i < symbols_.size(); i++)
        if (symbols_[i] == symbol) {
            controls_[i] = value;
            return true;
        }
    return false;
}

void PluginInstance::Activate() {
    if (active_)
        lilv_instance_deactivate(instance_);
    lilv_instance_activate(instance_);
    active_ = true;
}
