# Compiles the add-on's sources, syntax only, against the platform headers as the real
# x86 kits shape them: int32 is long and uint32 unsigned long (int64 long long), and
# none of the stand-in's own headers or operations is used. Code that would not
# build unchanged on the real kits fails here although it builds against the stand-in.
#   cmake -DCXX=... -DSOURCE_DIR=... -DWORK_DIR=... -DSOURCES=a.cpp|b.cpp -DINCLUDES=dir|dir
#         -P RealKitTypes.cmake

set(headers ${WORK_DIR}/include)
file(REMOVE_RECURSE ${headers})
file(MAKE_DIRECTORY ${headers})
# The kits' headers only: the desktop and the test instrumentation, the stand-in's
# own, live apart from them (platform/desktop, platform/testing).
file(GLOB kit_headers ${SOURCE_DIR}/platform/include/*.h)
file(COPY ${kit_headers} DESTINATION ${headers})

file(READ ${SOURCE_DIR}/platform/include/SupportDefs.h defs)
foreach(pair "int32_t int32|long int32" "uint32_t uint32|unsigned long uint32"
             "int64_t int64|long long int64" "uint64_t uint64|unsigned long long uint64")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    string(FIND "${defs}" "typedef ${from};" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "SupportDefs.h has no 'typedef ${from};' to replace")
    endif()
    string(REPLACE "typedef ${from};" "typedef ${to};" defs "${defs}")
endforeach()
file(WRITE ${headers}/SupportDefs.h "${defs}")

string(REPLACE "|" ";" SOURCES "${SOURCES}")
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
list(TRANSFORM INCLUDES PREPEND -I)
set(failed "")

# The stand-in's own operations, which its headers declare beside the kits' ones for
# the loader, the hosts and the tests; the real kits have none of them.
set(stand_in_only "(^|[^A-Za-z0-9_])(find_image_by_address|last_load_error)[ \t]*\\(|desktop::|platform_testing::")
foreach(source ${SOURCES})
    file(STRINGS ${source} uses REGEX "${stand_in_only}")
    if(uses)
        message("${source}: calls what only the stand-in has: ${uses}")
        list(APPEND failed ${source})
    endif()
endforeach()

foreach(source ${SOURCES})
    set(extra "")
    if(source MATCHES "Avx512")
        set(extra -mavx2 -mfma -mavx512f -mavx512vl -mavx512dq)
    elseif(source MATCHES "Avx2")
        set(extra -mavx2)
    endif()
    execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -Wall -Wextra -Werror ${extra}
                            -I${headers} ${INCLUDES} ${source}
                    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
    if(NOT status EQUAL 0)
        message("${errors}")
        list(APPEND failed ${source})
    endif()
endforeach()
if(failed)
    message(FATAL_ERROR "would not build against the real kits' types: ${failed}")
endif()
