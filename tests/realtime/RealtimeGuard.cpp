#include "RealtimeGuard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
}

namespace
{
thread_local int realtimeDepth = 0;
std::atomic<int> violations { 0 };
std::atomic<const char*> firstViolation { nullptr };

} // namespace

// A place for a debugger's breakpoint: "break realtimeViolationTrap" shows who broke the rule.
extern "C" __attribute__ ((noinline)) void realtimeViolationTrap (const char* what)
{
    asm volatile ("" : : "r"(what) : "memory");
}

namespace
{
inline void check (const char* what) noexcept
{
    if (realtimeDepth > 0)
    {
        realtimeViolationTrap (what);
        const char* none = nullptr;
        firstViolation.compare_exchange_strong (none, what);
        violations.fetch_add (1);
    }
}

template <typename Fn>
Fn next (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

ScopedRealtime::ScopedRealtime() { ++realtimeDepth; }
ScopedRealtime::~ScopedRealtime() { --realtimeDepth; }

int realtimeViolations() { return violations.load(); }
std::string firstRealtimeViolation()
{
    auto* what = firstViolation.load();
    return what != nullptr ? what : "";
}
void resetRealtimeViolations()
{
    violations = 0;
    firstViolation = nullptr;
}

extern "C"
{
void* malloc (size_t size)
{
    check ("malloc");
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    check ("calloc");
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    check ("realloc");
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        check ("free");
    __libc_free (p);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    check ("posix_memalign");
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12;
}

void* aligned_alloc (size_t alignment, size_t size)
{
    check ("aligned_alloc");
    return __libc_memalign (alignment, size);
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    check ("pthread_mutex_lock");
    static auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    return real (m);
}

int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    check ("pthread_cond_wait");
    static auto real = next<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
    return real (c, m);
}

int pthread_join (pthread_t t, void** result)
{
    check ("pthread_join");
    static auto real = next<int (*) (pthread_t, void**)> ("pthread_join");
    return real (t, result);
}

int nanosleep (const struct timespec* req, struct timespec* rem)
{
    check ("nanosleep");
    static auto real = next<int (*) (const struct timespec*, struct timespec*)> ("nanosleep");
    return real (req, rem);
}

// Posting a semaphore is how the audio thread wakes a service; waiting on one would block it.
int sem_wait (sem_t* s)
{
    check ("sem_wait");
    static auto real = next<int (*) (sem_t*)> ("sem_wait");
    return real (s);
}

int sem_timedwait (sem_t* s, const struct timespec* until)
{
    check ("sem_timedwait");
    static auto real = next<int (*) (sem_t*, const struct timespec*)> ("sem_timedwait");
    return real (s, until);
}

int sem_clockwait (sem_t* s, clockid_t clock, const struct timespec* until)
{
    check ("sem_clockwait");
    static auto real = next<int (*) (sem_t*, clockid_t, const struct timespec*)> ("sem_clockwait");
    return real (s, clock, until);
}
}
