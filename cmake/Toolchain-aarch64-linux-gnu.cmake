# Cross-building for 64-bit ARM Linux (arm64: Raspberry Pi 3, 4 and 5 on a 64-bit system and the
# like) on a Debian x86-64 machine, with Debian's cross compiler and its multiarch :arm64
# libraries (bash scripts/setup-debian.sh arm64 installs both):
#
#   cmake -S . -B build-arm64 -G Ninja --toolchain cmake/Toolchain-aarch64-linux-gnu.cmake
#
# The arm64 programs (tests, and the generators that run after a link) run through qemu-aarch64;
# JUCE's own build tool, juceaide, is the host's.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARNHOLLOW_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TARNHOLLOW_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNHOLLOW_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARNHOLLOW_TARGET_TRIPLET})

# Multiarch: the arm64 libraries live beside the host's under /usr, in lib/aarch64-linux-gnu, and
# share /usr/include; the cross compiler searches both. Only programs are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# pkg-config reads the arm64 libraries' files only (JUCE asks it for FreeType, ALSA and the rest).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${TARNHOLLOW_TARGET_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# JUCE's modules are sources and its CMake package imports juceaide from the host's own folder:
# the host's package is the one to use. (Debian installs it under the host's multiarch folder,
# where a search for arm64 packages does not look.)
if(NOT JUCE_DIR)
    execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                    OUTPUT_VARIABLE tarnhollow_build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    file(GLOB tarnhollow_host_juce_dirs "/usr/lib/${tarnhollow_build_multiarch}/cmake/JUCE-*")
    if(tarnhollow_host_juce_dirs)
        list(GET tarnhollow_host_juce_dirs 0 tarnhollow_host_juce_dir)
        set(JUCE_DIR "${tarnhollow_host_juce_dir}" CACHE PATH "The build machine's JUCE package")
    endif()
endif()

# The arm64 test programs and generators run through the user-mode emulator. The :arm64 packages
# bring Debian's arm64 loader (/lib/ld-linux-aarch64.so.1), which finds the multiarch arm64
# libraries as on an arm64 machine, so the emulator needs no library prefix.
find_program(TARNHOLLOW_QEMU_AARCH64 qemu-aarch64)
if(TARNHOLLOW_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TARNHOLLOW_QEMU_AARCH64}")
endif()
