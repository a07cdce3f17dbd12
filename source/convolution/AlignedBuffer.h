#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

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
        const auto bytes = ((numFloats * sizeof (float) + alignment - 1) / alignment) * alignment;
        auto* p = static_cast<float*> (std::aligned_alloc (alignment, bytes == 0 ? alignment : bytes));

        if (p == nullptr)
            throw std::bad_alloc();

        std::memset (p, 0, bytes == 0 ? alignment : bytes);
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
