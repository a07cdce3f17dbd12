#pragma once

#include <cstdio>
#include <unistd.h>

/** This process's resident memory in MiB, from /proc/self/statm; negative if unreadable. */
inline double residentMiB()
{
    long pages = 0, resident = 0;
    auto* statm = std::fopen ("/proc/self/statm", "r");

    if (statm == nullptr)
        return -1.0;

    const bool read = std::fscanf (statm, "%ld %ld", &pages, &resident) == 2;
    std::fclose (statm);
    return read ? (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0) : -1.0;
}
