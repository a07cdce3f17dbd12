# `cmake --install` of the VST3 component into a fresh prefix must carry the whole bundle, the
# module description that hosts read before loading anything included, byte for byte as built.
#   cmake -DBUILD_DIR=<build> -DBUNDLE=<built .vst3> -DPREFIX=<scratch folder> -P vst3_install.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(
    COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" --component vst3
    RESULT_VARIABLE status
    OUTPUT_QUIET)

if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install --component vst3 failed: ${status}")
endif()

get_filename_component(BUNDLE "${BUNDLE}" REALPATH)
get_filename_component(name "${BUNDLE}" NAME)
file(GLOB_RECURSE built RELATIVE "${BUNDLE}" "${BUNDLE}/*")

if(NOT "Contents/Resources/moduleinfo.json" IN_LIST built)
    message(FATAL_ERROR "the built bundle has no Contents/Resources/moduleinfo.json")
endif()

foreach(file IN LISTS built)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E compare_files "${BUNDLE}/${file}" "${PREFIX}/.vst3/${name}/${file}"
        RESULT_VARIABLE different)

    if(NOT different EQUAL 0)
        message(FATAL_ERROR "${PREFIX}/.vst3/${name}/${file} is missing or differs from the built bundle's")
    endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
