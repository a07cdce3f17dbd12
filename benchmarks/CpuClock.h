#pragma once

#include <ctime>

/** CPU seconds consumed so far, by the calling thread (CLOCK_THREAD_CPUTIME_ID) or the whole
    process (CLOCK_PROCESS_CPUTIME_ID): what a callback costs, whatever else the machine runs. */
inline double cpuSeconds (clockid_t clock = CLOCK_THREAD_CPUTIME_ID)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
