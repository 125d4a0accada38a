set(EQ_PLUGIN_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ImageLifetime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MyPlugin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NewPlugin.cpp)
