// The VST3 compatibility interface (added in VST 3.7.5) and this plug-in's compatibility class,
// shared by the module's factory and the tool that writes moduleinfo.json on JUCE 7.0.5, and by the
// host tests on every JUCE.
#pragma once

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>

#include <cstdio>
#include <string>

namespace tarnhollow::vst3
{
/** JUCE 7.0.5 carries VST SDK 3.7.2, which predates this interface. A host finds it by its IID and
    calls it through its vtable, so only the IID and the method's place in the layout must match
    Steinberg's; it lives in our own namespace so that a later SDK's Steinberg::IPluginCompatibility
    cannot collide with it. The stream receives UTF-8 JSON.
*/
class IPluginCompatibility : public Steinberg::FUnknown
{
public:
    virtual Steinberg::tresult PLUGIN_API getCompatibilityJSON (Steinberg::IBStream* stream) = 0;
};

// INLINE_UID lays the four words out in the byte order Steinberg's own declaration gets on this
// platform, so the bytes a host compares are the published ones.
inline constexpr Steinberg::TUID pluginCompatibilityIid = INLINE_UID (0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);

inline constexpr const char* pluginCompatibilityClassCategory = "Plugin Compatibility Class";

/** Our compatibility class: the ID JUCE 8's wrapper gives the class it registers, made like those of
    the audio module and the controller, so every build of the module names it alike. The last two
    words are the manufacturer code 'Fnwk' and the plug-in code 'Thlw'. */
inline constexpr Steinberg::TUID compatibilityClassId = INLINE_UID (0xABCDEF01, 0xC0DEF00D, 0x466E776B, 0x54686C77);

/** A class ID as moduleinfo.json and the compatibility JSON write it: 32 upper-case hex digits,
    the bytes in the order a non-COM platform stores them.
*/
inline std::string uidToString (const Steinberg::TUID uid)
{
    std::string text;

    for (int i = 0; i < 16; ++i)
    {
        char digits[3];
        std::snprintf (digits, sizeof (digits), "%02X", (unsigned) (unsigned char) uid[i]);
        text += digits;
    }

    return text;
}
} // namespace tarnhollow::vst3
