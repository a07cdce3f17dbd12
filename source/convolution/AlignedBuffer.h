#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace tarnhollow::convolution
{

/** Zeroed float storage aligned to 64 bytes: a cache line, and the widest alignment FFTW's SIMD
    code asks for, so plans made on one such buffer run on any other. */
class AlignedBuffer
{
public:
    static constexpr std::size_t alignment = 64;

    AlignedBuffer() = default;
    explicit AlignedBuffer (std::size_t numFloats) { allocate (numFloats); }

    void allocate (std::size_t numFloats)
    {
        // Buffers of megabytes (a long response's spectra) go on huge pages where the system
        // allows it: a few hundred faults fewer each, which is most of an engine's build time.
        constexpr std::size_t hugePage = 2u << 20;
        const bool huge = numFloats * sizeof (float) >= hugePage;
        const std::size_t granule = huge ? hugePage : alignment;
        auto bytes = ((numFloats * sizeof (float) + granule - 1) / granule) * granule;
        bytes = bytes == 0 ? alignment : bytes;

        auto* p = static_cast<float*> (std::aligned_alloc (granule, bytes));

        if (p == nullptr)
            throw std::bad_alloc();

#ifdef MADV_HUGEPAGE
        if (huge)
            madvise (p, bytes, MADV_HUGEPAGE);
#endif

        // Zeroed here, off the audio thread, which also touches every page before it is needed.
        std::memset (p, 0, bytes);
        storage.reset (p);
        count = numFloats;
    }

    void clear() noexcept
    {
        if (count > 0)
            std::memset (storage.get(), 0, count * sizeof (float));
    }

    float* data() noexcept { return storage.get(); }
    const float* data() const noexcept { return storage.get(); }
    std::size_t size() const noexcept { return count; }

private:
    struct Free
    {
        void operator() (float* p) const noexcept { std::free (p); }
    };

    std::unique_ptr<float, Free> storage;
    std::size_t count = 0;
};

} // namespace tarnhollow::convolution
