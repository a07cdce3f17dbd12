# One static build of JUCE with VST3 hosting switched on, shared by the render tool, the host
# tests and the benchmarks, so that JUCE is compiled once for all of them rather than once each.
add_library(tarnhollow_host_juce STATIC)
target_link_libraries(tarnhollow_host_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        # Debian's JUCE decodes images with the system's libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_definitions(tarnhollow_host_juce PUBLIC
    ${TARNHOLLOW_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_compile_definitions(tarnhollow_host_juce INTERFACE
    $<TARGET_PROPERTY:tarnhollow_host_juce,COMPILE_DEFINITIONS>)
target_include_directories(tarnhollow_host_juce INTERFACE
    $<TARGET_PROPERTY:tarnhollow_host_juce,INCLUDE_DIRECTORIES>
    # platform/: what differs between the JUCE versions we build with, for the hosts' own loops.
    ${CMAKE_SOURCE_DIR}/source)
set_target_properties(tarnhollow_host_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    UNITY_BUILD OFF)
