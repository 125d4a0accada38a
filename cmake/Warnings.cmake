# Warning set applied per target; EQ_WERROR turns them into errors (CI does).
option(EQ_WERROR "Treat warnings as errors" OFF)

function(eq_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                                             -Wcast-align -Wunused -Woverloaded-virtual)
    if(EQ_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
