set(EQ_DSP_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/Coefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FilterBank.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KernelTable.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlainKernel.cpp)

# The vector kernels, on x86-64 only. Only the AVX2 file is built for AVX2; the kernel
# table calls it only on processors that have it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND EQ_DSP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Sse2Kernel.cpp
         ${CMAKE_CURRENT_LIST_DIR}/Avx2Kernel.cpp)
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Avx2Kernel.cpp
                                PROPERTIES COMPILE_OPTIONS -mavx2)
endif()
