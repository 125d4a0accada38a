# EQ_SANITIZE=address,undefined or EQ_SANITIZE=thread instruments every target of the build.
set(EQ_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined or thread)")

if(EQ_SANITIZE)
    add_compile_options(-fsanitize=${EQ_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${EQ_SANITIZE})
    if(EQ_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
