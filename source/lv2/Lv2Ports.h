#pragma once

#include <cstdint>

/** Port numbers of the LV2 plug-in: the eleven parameters as control inputs in the host's
    parameter order (their symbols are the parameter IDs), then the stereo audio ports, then the
    host's free-wheeling flag. */
namespace Lv2Ports
{
inline constexpr const char* pluginUri = "https://fenwrack.example/plugins/tarnhollow";
inline constexpr const char* binaryName = "Tarnhollow.so";

/** The plug-in's own editor as an X11 UI; it lives in the plug-in's binary (see Lv2Ui.cpp). */
inline constexpr const char* uiUri = "https://fenwrack.example/plugins/tarnhollow#ui";

inline constexpr std::uint32_t numControls = 11;
inline constexpr std::uint32_t firstAudioInput = numControls;
inline constexpr std::uint32_t firstAudioOutput = firstAudioInput + 2;
/** Set by the host while it renders faster than real time (an export): lv2:freeWheeling. After the
    audio ports, so the ports of earlier versions keep their numbers. */
inline constexpr std::uint32_t freewheelPort = firstAudioOutput + 2;
inline constexpr const char* freewheelSymbol = "freewheel";
inline constexpr std::uint32_t numPorts = freewheelPort + 1;

inline constexpr const char* audioSymbols[4] { "in_left", "in_right", "out_left", "out_right" };
inline constexpr const char* audioNames[4] { "In Left", "In Right", "Out Left", "Out Right" };

/** Block length assumed when the host says nothing about its buffers. */
inline constexpr int fallbackMaxBlock = 1024;
} // namespace Lv2Ports
