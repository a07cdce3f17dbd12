#pragma once

#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

/** Starting and stopping zita-convolver's level threads without its races. A level's thread
    marks itself running only once it gets going, and idle just before its last touch of the
    level: a level stopped before the first never hears the stop (its thread then waits for work
    for ever, and cleanup() waits for it), and one freed right after the second is used by its
    thread after cleanup() freed it (glibc: "The futex facility returned an unexpected error code",
    or a crash inside Convlevel::process). Neither moment can be seen in zita, but both can in the
    kernel: a level thread's loop begins by sleeping on its trigger, and its thread is gone once it
    has returned. No fixed wait is enough on a busy machine (one of 30 ms once lost the start). */
namespace zitaThreads
{
/** This process's threads, by kernel ID. */
inline std::vector<int> threadIds()
{
    std::vector<int> ids;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (const auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ids.push_back (std::stoi (entry->d_name));

        closedir (dir);
    }

    return ids;
}

/** A thread's scheduler state ('R' running or ready, 'S' asleep, ...), or 0 once it has gone. */
inline char threadState (int id)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (id) + "/stat");
    std::string line;

    if (! std::getline (stat, line))
        return 0;

    const auto nameEnd = line.rfind (')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? 0 : line[nameEnd + 2];
}

class LevelThreads
{
public:
    void start (Convproc& conv)
    {
        const auto before = threadIds();
        conv.start_process (0, SCHED_OTHER);

        for (const auto id : threadIds())
            if (std::find (before.begin(), before.end(), id) == before.end())
                levels.push_back (id);

        // Asleep three looks in a row, so not merely between two steps of its start.
        for (int asleep = 0; asleep < 3; std::this_thread::sleep_for (std::chrono::milliseconds (2)))
            asleep = allIn ('S') ? asleep + 1 : 0;
    }

    void stop (Convproc& conv)
    {
        conv.stop_process();

        while (! allIn (0))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        while (! conv.check_stop())
            sched_yield();

        conv.cleanup();
        levels.clear();
    }

private:
    bool allIn (char state) const
    {
        return std::all_of (levels.begin(), levels.end(), [state] (int id) { return threadState (id) == state; });
    }

    std::vector<int> levels;
};
} // namespace zitaThreads
