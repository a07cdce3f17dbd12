#pragma once

#include <cerrno>
#include <ctime>
#include <semaphore.h>

/** Wakes a background service from any thread, a host's audio thread included.

    A POSIX semaphore: posting is an atomic increment, plus a futex wake-up only when the service
    sleeps on it. It takes no lock, allocates nothing and never blocks the poster, where a condition
    variable's notify would take its mutex. Wakes posted while the service is busy add up, so one
    posted between its look for work and its next wait is never lost; the extra rounds they cause
    find nothing to do. */
class ServiceWake
{
public:
    ServiceWake() noexcept { sem_init (&semaphore, 0, 0); }
    ~ServiceWake() { sem_destroy (&semaphore); }

    ServiceWake (const ServiceWake&) = delete;
    ServiceWake& operator= (const ServiceWake&) = delete;

    void post() noexcept { sem_post (&semaphore); }

    /** Returns when posted or after `milliseconds`, whichever comes first. */
    void wait (int milliseconds) noexcept
    {
        timespec until {};
        // The monotonic clock: a change of the wall clock neither stretches nor cuts the wait.
        clock_gettime (CLOCK_MONOTONIC, &until);
        until.tv_sec += milliseconds / 1000;
        until.tv_nsec += (long) (milliseconds % 1000) * 1000000L;

        if (until.tv_nsec >= 1000000000L)
        {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }

        while (sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
        {
        }
    }

private:
    sem_t semaphore {};
};
