#pragma once

#include <zita-convolver.h>

#include <chrono>
#include <sched.h>
#include <thread>

/** Starting and stopping zita-convolver's level threads without its races. A level's thread
    marks itself running only once it gets going, and idle just before its last touch of the
    level; a level stopped before the first or freed right after the second is used by its thread
    after cleanup() freed it (glibc: "The futex facility returned an unexpected error code", or a
    crash inside Convlevel::process). Neither moment can be seen from outside, so each side waits a
    moment: far more than a thread needs to start or to return, and never inside what is counted. */
namespace zitaThreads
{
inline constexpr auto settle = std::chrono::milliseconds (30);

inline void start (Convproc& conv)
{
    conv.start_process (0, SCHED_OTHER);
    std::this_thread::sleep_for (settle);
}

inline void stop (Convproc& conv)
{
    conv.stop_process();

    while (! conv.check_stop())
        sched_yield();

    std::this_thread::sleep_for (settle);
    conv.cleanup();
}
} // namespace zitaThreads
