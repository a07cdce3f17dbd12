// What stands between a host and JUCE's edit controller: the host's calls pass through unchanged,
// but nothing JUCE's controller says back to the host from inside one of them reaches the host
// before that call has returned.
//
// Why: JUCE's controller calls IComponentHandler::restartComponent synchronously from inside
// setComponentState (and, on its message thread, from inside any call that changes what the host
// shows). A host may hold one of its own locks around such a call and take the same lock in
// restartComponent; Ardour 7 does exactly that when it loads a preset, and its GUI thread then
// waits on itself for good. The VST3 rules let a controller tell the host later, so the guard keeps
// what arrives during a host call and delivers it on JUCE's message thread once the call is over.
//
// Threads: the host calls the controller on its UI thread (some hosts on any thread). Callbacks
// made outside a host call go through at once, on whatever thread JUCE makes them, as before.
#pragma once

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace tarnhollow::vst3
{
/** Wraps a controller just made by JUCE's factory. Takes over the caller's reference to it and
    returns one reference to the guard, which the host then holds in its place. */
Steinberg::Vst::IEditController* guardController (Steinberg::Vst::IEditController* juceController);

} // namespace tarnhollow::vst3
