# Installs the build into a scratch prefix and runs the installed eqhost, which must
# find the installed image and platform library on its own.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P InstallTest.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()
# response only reads the settings folder; it does not make one.
file(MAKE_DIRECTORY ${PREFIX}/settings)
execute_process(COMMAND ${PREFIX}/bin/eqhost response --settings-dir ${PREFIX}/settings
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${PREFIX})
if(NOT status EQUAL 0 OR NOT out MATCHES "1k +1000 +0 +1\\.4")
    message(FATAL_ERROR "installed eqhost failed (${status}): ${out}${err}")
endif()
