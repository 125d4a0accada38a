# How the add-on image's code is compiled, stated once for every build that compiles it
# (the main build and the fuzz build).

# Float arithmetic exactly as written: a fused multiply-add would change output samples.
# Linked by the add-on's code and by every test that computes samples to compare.
add_library(eq_exact_float INTERFACE)
target_compile_options(eq_exact_float INTERFACE -ffp-contract=off)

# eq_addon_code(TARGET): a library of the image's code. Hidden visibility, so that only
# NewPlugin leaves the image; no unique symbols (g++ makes them, clang does not), which
# would keep the image mapped after unload_add_on; exact float arithmetic; the strict
# warning set.
function(eq_addon_code target)
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fno-gnu-unique>)
    target_link_libraries(${target} PRIVATE eq_exact_float)
    eq_strict_warnings(${target})
endfunction()
