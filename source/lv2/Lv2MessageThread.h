#pragma once

#include "platform/OwnMessageThread.h"

namespace Lv2Shared
{
struct ThreadName
{
    static constexpr const char* messageThreadName = "Tarnhollow LV2";
};

/** The one message thread of the LV2 module, shared by its plug-in and UI instances. */
using MessageThread = tarnhollow::OwnMessageThread<ThreadName>;

using tarnhollow::onMessageThread;
} // namespace Lv2Shared
