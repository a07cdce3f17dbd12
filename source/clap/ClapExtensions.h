// Ours, not CLAP's: the two CLAP extensions the plug-in offers that Debian's CLAP 1.1.1 headers
// (dpf-source) do not carry, declared here as CLAP's documentation publishes them. Each is a
// table of function pointers found by its string ID through clap_plugin.get_extension; CLAP keeps
// them unchanged within 1.x, so hosts built on later 1.x headers find the same tables.
//
// Should Debian's headers ever bring clap/ext/tail.h and clap/ext/render.h, these give way to them.
#pragma once

#include <clap/plugin.h>

#include <cstdint>

namespace tarnhollow::clap
{
/** "clap.tail": how long the plug-in goes on sounding once its input falls silent. */
inline constexpr const char extTail[] = "clap.tail";

struct PluginTail
{
    // In samples; INT32_MAX or more means it never ends. [main-thread, audio-thread]
    std::uint32_t (*get) (const clap_plugin_t* plugin);
};

/** "clap.render": whether the host renders in real time or offline (an export, a bounce). */
inline constexpr const char extRender[] = "clap.render";

enum RenderMode : std::int32_t
{
    renderRealtime = 0,
    // No real-time pressure: the host waits for every block.
    renderOffline = 1,
};

struct PluginRender
{
    // True only for a plug-in that must run in real time (a hardware proxy). [main-thread]
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    // True when the mode could be applied. [main-thread]
    bool (*set) (const clap_plugin_t* plugin, std::int32_t mode);
};
} // namespace tarnhollow::clap
