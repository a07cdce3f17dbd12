#pragma once

#include "platform/OwnMessageThread.h"

namespace tarnhollow::clap
{
struct ThreadName
{
    static constexpr const char* messageThreadName = "Tarnhollow CLAP";
};

/** The one JUCE message thread of the CLAP module, shared by its instances and their editors. */
using MessageThread = OwnMessageThread<ThreadName>;
} // namespace tarnhollow::clap
