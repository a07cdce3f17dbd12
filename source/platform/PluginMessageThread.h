// JUCE's own message thread for plug-ins on Linux, which JUCE's VST3 client runs until a host gives
// the plug-in its run loop. JUCE 7 declares it as juce::MessageThread in
// juce_audio_plugin_client/utility, JUCE 8 as juce::detail::MessageThread in .../detail. Its header
// needs juce_gui_basics' X11 declarations: a file that includes this one defines
// JUCE_GUI_BASICS_INCLUDE_XHEADERS to 1 before any JUCE header.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_MAJOR_VERSION >= 8
 #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
#else
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

namespace tarnhollow
{
#if JUCE_MAJOR_VERSION >= 8
using JucePluginMessageThread = juce::detail::MessageThread;
#else
using JucePluginMessageThread = juce::MessageThread;
#endif

/** Calls use (thread) with JUCE's plug-in message thread when there is one; never makes one. */
template <typename Use>
void withJucePluginMessageThread (Use&& use)
{
#if JUCE_MAJOR_VERSION >= 8
    if (auto shared = juce::SharedResourcePointer<JucePluginMessageThread>::getSharedObjectWithoutCreating())
        use (shared->get());
#else
    // JUCE 7 cannot look without making one. In a VST3 module every JUCE object a host holds also
    // holds this thread, and JUCE is up only while one is held, so with JUCE up it is there.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        juce::SharedResourcePointer<JucePluginMessageThread> shared;
        use (shared.get());
    }
#endif
}
} // namespace tarnhollow
