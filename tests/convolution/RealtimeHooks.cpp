#include "RealtimeHooks.h"

#include <cerrno>
#include <cstddef>
#include <dlfcn.h>
#include <pthread.h>

// glibc's own implementations, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
thread_local bool watching = false;
thread_local std::uint64_t allocationCount = 0, freeCount = 0, lockCount = 0;

using MutexLock = int (*) (pthread_mutex_t*);

// Looked up before main, so the lookup's own allocations are never watched.
const MutexLock realMutexLock = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

inline void countAllocation() noexcept
{
    if (watching)
        ++allocationCount;
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (size_t n, size_t size)
    {
        countAllocation();
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        countAllocation();
        *out = __libc_memalign (alignment, size);
        return *out == nullptr && size != 0 ? ENOMEM : 0;
    }

    void free (void* p)
    {
        if (watching && p != nullptr)
            ++freeCount;
        __libc_free (p);
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        if (watching)
            ++lockCount;
        return realMutexLock (m);
    }
}

namespace tarnhollow::testing
{

RealtimeWatch::RealtimeWatch() noexcept
{
    allocationCount = freeCount = lockCount = 0;
    watching = true;
}

RealtimeWatch::~RealtimeWatch() { watching = false; }

std::uint64_t RealtimeWatch::allocations() const noexcept { return allocationCount; }
std::uint64_t RealtimeWatch::frees() const noexcept { return freeCount; }
std::uint64_t RealtimeWatch::locks() const noexcept { return lockCount; }

} // namespace tarnhollow::testing
