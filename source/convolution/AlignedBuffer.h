#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace tarnhollow::convolution
{

/** Zeroed float storage aligned to 64 bytes: a cache line, and the widest alignment FFTW's SIMD
    code asks for, so plans made on one such buffer run on any other.

    Every page is touched when the buffer is made (off the audio thread), so the audio thread
    never meets a page fault in it. Buffers of megabytes (a long response's spectra) go on huge
    pages where the system allows: faulting in 4 KB pages one by one was most of the time it took
    to build an engine for the longest response (50 against 12 ms of CPU time here). */
class AlignedBuffer
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t numFloats) { allocate (numFloats); }
    ~AlignedBuffer() { release(); }

    AlignedBuffer (AlignedBuffer&& other) noexcept { swap (other); }
    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        AlignedBuffer old;
        swap (other);
        old.swap (other);
        return *this;
    }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    void allocate (std::size_t numFloats)
    {
        release();

        const auto wanted = numFloats * sizeof (float);
        const bool huge = wanted >= hugePage;
        const auto granule = huge ? hugePage : alignment;
        bytes = wanted < granule ? granule : (wanted + granule - 1) / granule * granule;

        storage = static_cast<float*> (std::aligned_alloc (granule, bytes));
        if (storage == nullptr)
            throw std::bad_alloc();

#if defined(MADV_HUGEPAGE) && defined(MADV_NOHUGEPAGE)
        // Faulted in as huge pages where the system has them, then closed to the kernel's
        // background merging, which could otherwise hold up the audio thread's accesses later.
        if (huge)
            madvise (storage, bytes, MADV_HUGEPAGE);
        std::memset (storage, 0, bytes);
        if (huge)
            madvise (storage, bytes, MADV_NOHUGEPAGE);
#else
        std::memset (storage, 0, bytes);
#endif

        count = numFloats;
    }

    void clear() noexcept
    {
        if (count > 0)
            std::memset (storage, 0, count * sizeof (float));
    }

    float* data() noexcept { return storage; }
    const float* data() const noexcept { return storage; }
    std::size_t size() const noexcept { return count; }

private:
    static constexpr std::size_t hugePage = 2u << 20;

    void release() noexcept
    {
        std::free (storage);
        storage = nullptr;
        count = bytes = 0;
    }

    void swap (AlignedBuffer& other) noexcept
    {
        std::swap (storage, other.storage);
        std::swap (count, other.count);
        std::swap (bytes, other.bytes);
    }

    float* storage = nullptr;
    std::size_t count = 0, bytes = 0;
};

} // namespace tarnhollow::convolution
