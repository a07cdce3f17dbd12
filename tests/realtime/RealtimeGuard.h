#pragma once

#include <string>

/** Marks the calling thread as a real-time thread while alive: any heap allocation, heap release,
    mutex lock, condition or semaphore wait, thread join or sleep made on it is recorded as a violation. The
    hooks interpose the C library's functions, so they see JUCE's and the standard library's calls
    as well as ours. */
struct ScopedRealtime
{
    ScopedRealtime();
    ~ScopedRealtime();
};

int realtimeViolations();
std::string firstRealtimeViolation();
void resetRealtimeViolations();
