#pragma once

#include <cstdio>
#include <cstring>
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

/** The kernel's split of resident memory, from /proc/self/status. File-backed pages (code, the
    embedded media) come and go as the kernel reclaims and faults them back, more so on a busy
    machine; anonymous pages are what the process made itself, which is where a leak shows. */
struct ResidentSplit
{
    double anonymousMiB = -1.0, fileMiB = -1.0;
    int threads = -1;
};

inline ResidentSplit residentSplit()
{
    ResidentSplit split;
    auto* status = std::fopen ("/proc/self/status", "r");

    if (status == nullptr)
        return split;

    char line[256];
    long kib = 0;
    int count = 0;

    while (std::fgets (line, sizeof (line), status) != nullptr)
    {
        if (std::sscanf (line, "RssAnon: %ld kB", &kib) == 1)
            split.anonymousMiB = (double) kib / 1024.0;
        else if (std::sscanf (line, "RssFile: %ld kB", &kib) == 1)
            split.fileMiB = (double) kib / 1024.0;
        else if (std::sscanf (line, "Threads: %d", &count) == 1)
            split.threads = count;
    }

    std::fclose (status);
    return split;
}
