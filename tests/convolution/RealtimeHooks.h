#pragma once

#include <cstdint>

namespace tarnhollow::testing
{

/** Counts heap calls (malloc family, so operator new too) and mutex locks made by the calling
    thread while a Watch is alive. The test program replaces glibc's entry points to see them. */
class RealtimeWatch
{
public:
    RealtimeWatch() noexcept;
    ~RealtimeWatch();

    std::uint64_t allocations() const noexcept;
    std::uint64_t frees() const noexcept;
    std::uint64_t locks() const noexcept;
};

} // namespace tarnhollow::testing
