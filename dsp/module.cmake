set(EQ_DSP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Coefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlainKernel.cpp)
