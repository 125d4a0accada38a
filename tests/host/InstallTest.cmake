# Installs the build into a scratch prefix and runs the installed eqhost, which must
# find the installed image and platform library on its own; an LV2 host must find the
# installed bundle under lib/lv2. Nothing lands directly in the library folder (LIBDIR):
# the platform library is eqhost's own, and there the dynamic loader would offer it to
# every program.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=... -P InstallTest.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()
file(GLOB public LIST_DIRECTORIES false ${PREFIX}/${LIBDIR}/*)
if(public)
    file(REMOVE_RECURSE ${PREFIX})
    message(FATAL_ERROR "installed in the system's library folder: ${public}")
endif()
# response only reads the settings folder; it does not make one.
file(MAKE_DIRECTORY ${PREFIX}/settings)
execute_process(COMMAND ${PREFIX}/bin/eqhost response --settings-dir ${PREFIX}/settings
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
execute_process(COMMAND ${CMAKE_COMMAND} -E env LV2_PATH=${PREFIX}/lib/lv2
                        lv2info https://example.org/lv2/graphical-equalizer
                RESULT_VARIABLE lv2status OUTPUT_VARIABLE lv2out ERROR_VARIABLE lv2err)
file(REMOVE_RECURSE ${PREFIX})
set(binary "${PREFIX}/lib/lv2/graphical-equalizer.lv2/graphical-equalizer.so")
if(NOT lv2status EQUAL 0 OR NOT lv2out MATCHES "Binary: +file://${binary}" OR lv2err)
    message(FATAL_ERROR "installed bundle not found (${lv2status}): ${lv2out}${lv2err}")
endif()
if(NOT status EQUAL 0 OR NOT out MATCHES "1k +1000 +0 +1\\.4")
    message(FATAL_ERROR "installed eqhost failed (${status}): ${out}${err}")
endif()
