# The platform library's sources, for its own build and for the fuzz build.
set(EQ_PLATFORM_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/app/Handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/app/Invoker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/app/Looper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/app/Message.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/app/Messenger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/app/Server.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/desktop/Desktop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Alert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Button.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Canvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Colors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Control.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Font.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Slider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/TextRender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/TextView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/View.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/interface/Window.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/kernel/Images.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/kernel/Semaphores.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/kernel/Time.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/support/Errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/testing/Instrumentation.cpp)
# The kits' headers, for every user; the desktop and the test instrumentation, for the
# stand-in's own users only (the front ends and the tests, never an add-on); the
# library's private headers, named from src/ (e.g. "app/Server.h").
set(EQ_PLATFORM_KIT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include)
set(EQ_PLATFORM_DESKTOP_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/desktop/include)
set(EQ_PLATFORM_TESTING_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/testing/include)
set(EQ_PLATFORM_PRIVATE_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/src)
