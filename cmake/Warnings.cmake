# Warning set applied per target; EQ_WERROR turns them into errors (CI does).
option(EQ_WERROR "Treat warnings as errors" OFF)

function(eq_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Wcast-align -Wunused -Woverloaded-virtual)
    if(EQ_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    # g++ 12 at -O2 and above warns that std::string's operator+ with a short literal may
    # copy overlapping memory, a false alarm of its own (fixed in 13): it stays off there,
    # so that a release build with EQ_WERROR builds.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# The stricter set for the add-on's own code and the platform (and the host where it is
# clean): implicit narrowing and sign changes, C casts, missing overrides and external
# functions without a declaration are errors in CI.
function(eq_strict_warnings target)
    eq_warnings(${target})
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion -Wold-style-cast
                                             -Wsuggest-override -Wmissing-declarations)
endfunction()
