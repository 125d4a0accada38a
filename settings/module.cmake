set(EQ_SETTINGS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Preferences.cpp
                        ${CMAKE_CURRENT_LIST_DIR}/SettingsFile.cpp)
