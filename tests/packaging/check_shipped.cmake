# Installs the shipped components into a scratch prefix and checks every binary in it.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -DCHECK=<check_dependencies.py> -DPYTHON=<python3>
#         -P check_shipped.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${PREFIX}")
set(ENV{TARNHOLLOW_INSTALL_LAYOUT} archive)
foreach(component vst3 lv2 clap standalone)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component ${component}
        RESULT_VARIABLE status
        OUTPUT_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake --install --component ${component} failed: ${status}")
    endif()
endforeach()
execute_process(COMMAND "${PYTHON}" "${CHECK}" "${PREFIX}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "a shipped binary needs more than a desktop has (above)")
endif()
file(REMOVE_RECURSE "${PREFIX}")
