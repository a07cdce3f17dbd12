# Self-contained binaries: the shipped modules and the standalone application carry FFTW, libpng,
# libjpeg, zlib, libstdc++ and libgcc inside them, with those libraries' symbols hidden. A host
# process may hold other copies of any of them (another plug-in's, a Flatpak runtime's, none at
# all), and a plug-in must neither need them nor bind to them, nor be bound by them.
#
# Debian's static archives are position-independent, so they link into shared modules as they are.
# What stays dynamic is what every desktop has and what must be the system's own: glibc,
# FreeType, Fontconfig, X11 and ALSA (tests/packaging checks exactly that).
#
# Sanitizer builds turn this off: their runtimes expect the shared libstdc++.

# For what ships. Test programs link the same archives but keep the shared C++ runtime.
function(tarnhollow_link_self_contained target)
    if(NOT TARNHOLLOW_STATIC_RUNTIME)
        return()
    endif()
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/source/platform/StaticLinkShims.c")
    target_link_options(${target} PRIVATE
        -static-libstdc++ -static-libgcc
        # Nothing from a linked archive is exported, so no host binds to our copies.
        "-Wl,--exclude-libs,ALL"
        # Only libraries something in the binary calls are recorded as needed.
        "-Wl,--as-needed"
        # Every symbol bound at load, and the tables that point at them read-only from then on: a
        # missing symbol fails the load rather than a call in the middle of a session.
        "-Wl,-z,relro,-z,now")
endfunction()

if(NOT TARNHOLLOW_STATIC_RUNTIME)
    return()
endif()

find_library(TARNHOLLOW_PNG_ARCHIVE NAMES libpng16.a REQUIRED)
find_library(TARNHOLLOW_JPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
find_library(TARNHOLLOW_ZLIB_ARCHIVE NAMES libz.a REQUIRED)

# Debian's JUCE decodes images with the system's libpng and libjpeg, and its zip and PNG code with
# the system's zlib; these are the targets through which every JUCE user links them. zlib comes
# after libpng, which needs it.
set_property(TARGET pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTY INTERFACE_LINK_LIBRARIES
    "${TARNHOLLOW_PNG_ARCHIVE}" "${TARNHOLLOW_JPEG_ARCHIVE}" "${TARNHOLLOW_ZLIB_ARCHIVE}" m)
get_target_property(juce_core_links juce_core INTERFACE_LINK_LIBRARIES)
list(TRANSFORM juce_core_links REPLACE "^z$" "${TARNHOLLOW_ZLIB_ARCHIVE}")
set_property(TARGET juce_core PROPERTY INTERFACE_LINK_LIBRARIES "${juce_core_links}")
