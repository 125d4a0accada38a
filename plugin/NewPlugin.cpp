// The image's one exported entry.

#include "MyPlugin.h"

// The host finds it by name (the type it casts the symbol to is NewPluginFunc), so no
// header declares it; the declaration here gives it C linkage and default visibility.
extern "C" __attribute__((visibility("default"))) DSPPlugin*
NewPlugin(PluginConstructorStruct* record);

DSPPlugin* NewPlugin(PluginConstructorStruct* record) {
    record->addOnValue = 1;
    return new MyPlugin(record);
}
