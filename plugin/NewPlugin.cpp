// The image's one exported entry.

#include "MyPlugin.h"

extern "C" __attribute__((visibility("default"))) DSPPlugin*
NewPlugin(PluginConstructorStruct* record) {
    record->addOnValue = 1;
    return new MyPlugin(record);
}
