# What gets installed, as components: vst3 (the module and its factory presets), lv2, clap and standalone
# (the application, its menu entry, its icon and its manual page). The demo, the release archive and the Debian package all install these same
# components and differ only in where each part goes, chosen when installing by the environment
# variable TARNHOLLOW_INSTALL_LAYOUT:
#   home     (default) with --prefix "$HOME": ~/.vst3, ~/.lv2, ~/.clap, ~/.local/bin, ~/.local/share/...
#   system   with --prefix /usr or /usr/local: lib/vst3, lib/lv2, lib/clap, bin, share/...
#   archive  everything side by side in the prefix, as the release archive holds it
# The VST3 presets go where VST3 hosts look for them on Linux: ~/.vst3/presets/<vendor>/<plug-in>,
# or share/vst3/presets/<vendor>/<plug-in> under /usr or /usr/local (vst3-presets/ in the archive).
install(CODE [[
    set(tarnhollow_layout "$ENV{TARNHOLLOW_INSTALL_LAYOUT}")
    if(tarnhollow_layout STREQUAL "" OR tarnhollow_layout STREQUAL "home")
        set(TARNHOLLOW_VST3_DIR ".vst3")
        set(TARNHOLLOW_VST3_PRESETS_DIR ".vst3/presets/Fenwrack/Tarnhollow")
        set(TARNHOLLOW_LV2_DIR ".lv2")
        set(TARNHOLLOW_CLAP_DIR ".clap")
        set(TARNHOLLOW_BIN_DIR ".local/bin")
        set(TARNHOLLOW_APPLICATIONS_DIR ".local/share/applications")
        set(TARNHOLLOW_ICON_DIR ".local/share/icons/hicolor/256x256/apps")
        set(TARNHOLLOW_MAN_DIR ".local/share/man/man1")
    elseif(tarnhollow_layout STREQUAL "system")
        set(TARNHOLLOW_VST3_DIR "lib/vst3")
        set(TARNHOLLOW_VST3_PRESETS_DIR "share/vst3/presets/Fenwrack/Tarnhollow")
        set(TARNHOLLOW_LV2_DIR "lib/lv2")
        set(TARNHOLLOW_CLAP_DIR "lib/clap")
        set(TARNHOLLOW_BIN_DIR "bin")
        set(TARNHOLLOW_APPLICATIONS_DIR "share/applications")
        set(TARNHOLLOW_ICON_DIR "share/icons/hicolor/256x256/apps")
        set(TARNHOLLOW_MAN_DIR "share/man/man1")
    elseif(tarnhollow_layout STREQUAL "archive")
        foreach(part VST3 LV2 CLAP BIN APPLICATIONS ICON MAN)
            set(TARNHOLLOW_${part}_DIR ".")
        endforeach()
        set(TARNHOLLOW_VST3_PRESETS_DIR "vst3-presets")
    else()
        message(FATAL_ERROR "TARNHOLLOW_INSTALL_LAYOUT is '${tarnhollow_layout}'; home, system or archive")
    endif()
]] ALL_COMPONENTS)

# The destinations are read when installing, not when configuring, hence the escaped variables.
install(DIRECTORY "${CMAKE_BINARY_DIR}/Tarnhollow_artefacts/$<CONFIG>/VST3/Tarnhollow.vst3"
        DESTINATION "\${TARNHOLLOW_VST3_DIR}" USE_SOURCE_PERMISSIONS COMPONENT vst3)
# Only the factory files: the folder is also where hosts save the user's own presets.
install(DIRECTORY "${TARNHOLLOW_VST3_PRESETS}/"
        DESTINATION "\${TARNHOLLOW_VST3_PRESETS_DIR}" COMPONENT vst3
        FILES_MATCHING PATTERN "*.vstpreset")
install(DIRECTORY "${TARNHOLLOW_LV2_BUNDLE}"
        DESTINATION "\${TARNHOLLOW_LV2_DIR}" USE_SOURCE_PERMISSIONS COMPONENT lv2)
# CLAP hosts look in ~/.clap and /usr/lib/clap (and CLAP_PATH), for files ending in .clap.
install(FILES "$<TARGET_FILE:Tarnhollow_CLAP>"
        DESTINATION "\${TARNHOLLOW_CLAP_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
        GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE COMPONENT clap)
install(PROGRAMS "$<TARGET_FILE:Tarnhollow_Standalone>"
        DESTINATION "\${TARNHOLLOW_BIN_DIR}" RENAME tarnhollow COMPONENT standalone)
install(FILES packaging/tarnhollow.desktop
        DESTINATION "\${TARNHOLLOW_APPLICATIONS_DIR}" COMPONENT standalone)
install(FILES packaging/tarnhollow.png
        DESTINATION "\${TARNHOLLOW_ICON_DIR}" COMPONENT standalone)
install(FILES packaging/tarnhollow.1
        DESTINATION "\${TARNHOLLOW_MAN_DIR}" COMPONENT standalone)
