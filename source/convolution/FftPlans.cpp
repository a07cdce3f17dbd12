#include "FftPlans.h"

#include "Kernels.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace tarnhollow::convolution
{

namespace
{
// Whole transforms are planned by FFTW's estimate: it plans at once, and for the sizes the
// levels use whole (up to 2048 samples at a 64-sample head) its plans take no more instructions
// than measured ones (callgrind: 2914 against 3662 for a 128-sample pair, 46311 against 46931
// at 4096); measuring them cost half a second the first time a long response was loaded. The
// four-step batches are measured: estimated ones took half as many instructions again.
// Eight frequencies a batch across the columns: FFTW vectorises across them, and every batch
// starts on a 64-byte boundary.
constexpr int frequenciesPerBatch = 8;

bool isPowerOfTwo (int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }

fftwf_complex* asComplex (float* p) noexcept { return reinterpret_cast<fftwf_complex*> (p); }

void fillTwiddles (TransformPlans& plans)
{
    const double twoPi = 2.0 * std::acos (-1.0);

    plans.twiddles.allocate ((std::size_t) (2 * plans.splitBins()));

    for (int c = 0; c < plans.columns; ++c)
    {
        for (int r = 0; r < plans.rowsKept(); ++r)
        {
            // r * c reduced modulo the size before it becomes an angle keeps the largest
            // tables accurate to the last bit.
            const auto index = (long long)r * c % plans.size;
            const double angle = -twoPi * (double)index / (double)plans.size;
            const auto at = (std::size_t) (2 * (c * plans.columnStride + r));
            plans.twiddles.data()[at] = (float)std::cos (angle);
            plans.twiddles.data()[at + 1] = (float)std::sin (angle);
        }
    }
}

std::unique_ptr<TransformPlans> makePlans (int size)
{
    auto plans = std::make_unique<TransformPlans>();
    plans->size = size;

    AlignedBuffer a ((std::size_t)size + 64), b ((std::size_t) (2 * size) + 64);
    const unsigned noBuffers = FFTW_NO_BUFFERING; // FFTW's buffered plans allocate while executing
    const unsigned wholeFlags = FFTW_ESTIMATE | noBuffers;

    plans->wholeForward = fftwf_plan_dft_r2c_1d (size, a.data(), asComplex (b.data()), wholeFlags);
    plans->wholeBackward = fftwf_plan_dft_c2r_1d (size, asComplex (b.data()), a.data(), wholeFlags);

    if (plans->wholeForward == nullptr || plans->wholeBackward == nullptr)
        throw std::runtime_error ("FFTW could not plan a transform");

    if (size >= TransformPlans::splitThreshold)
    {
        // FFTW's strided complex transforms across the columns cost 8 instructions a point up
        // to 128 columns and 20 at 256 (callgrind, --cost-model), and its real transforms
        // down the columns about 13 a point at any length: so at most 128 columns, and as few
        // columns per batch as keep a batch near 2048 samples.
        plans->columns = std::min (128, size / 128);
        plans->columnLength = size / plans->columns;
        plans->columnStride = (plans->rowsKept() + 3) & ~3; // whole SIMD vectors per column
        plans->columnBatch = std::max (2, 2048 / plans->columnLength);
        plans->rowBatch = frequenciesPerBatch;

        const int stride = plans->columnStride;
        int column[1] = {plans->columnLength};
        int row[1] = {plans->columns};

        plans->columnPlans[0] = fftwf_plan_many_dft_r2c (1, column, plans->columnBatch,
                                                         a.data(), nullptr, 1, plans->columnLength,
                                                         asComplex (b.data()), nullptr, 1, stride,
                                                         FFTW_MEASURE | noBuffers);
        plans->columnPlans[1] = fftwf_plan_many_dft_c2r (1, column, plans->columnBatch,
                                                         asComplex (b.data()), nullptr, 1, stride,
                                                         a.data(), nullptr, 1, plans->columnLength,
                                                         FFTW_MEASURE | noBuffers);

        const int signs[2] = {FFTW_FORWARD, FFTW_BACKWARD};
        for (int d = 0; d < 2; ++d)
        {
            plans->rowPlans[d] = fftwf_plan_many_dft (1, row, plans->rowBatch,
                                                      asComplex (b.data()), nullptr, stride, 1,
                                                      asComplex (b.data()), nullptr, stride, 1,
                                                      signs[d], FFTW_MEASURE | noBuffers);
            plans->rowPlans1[d] = fftwf_plan_many_dft (1, row, 1,
                                                       asComplex (b.data()), nullptr, stride, 1,
                                                       asComplex (b.data()), nullptr, stride, 1,
                                                       signs[d], FFTW_MEASURE | noBuffers);
        }

        for (auto* p : {plans->columnPlans[0], plans->columnPlans[1], plans->rowPlans[0],
                        plans->rowPlans[1], plans->rowPlans1[0], plans->rowPlans1[1]})
            if (p == nullptr)
                throw std::runtime_error ("FFTW could not plan a four-step transform");

        fillTwiddles (*plans);
    }

    return plans;
}
} // namespace

void splitForwardColumns (const TransformPlans& plans, float* time, float* spectrum, int begin, int end) noexcept
{
    for (int c = begin; c < end; c += plans.columnBatch)
    {
        float* columns = spectrum + 2 * c * plans.columnStride;
        fftwf_execute_dft_r2c (plans.columnPlans[0], time + c * plans.columnLength, asComplex (columns));
        kernels::twiddle (columns, plans.twiddles.data() + 2 * c * plans.columnStride,
                          plans.columnBatch * plans.columnStride, false);
    }
}

void splitForwardRows (const TransformPlans& plans, float* spectrum, int begin, int end) noexcept
{
    for (int r = begin; r < end;)
    {
        const bool batch = end - r >= plans.rowBatch;
        auto* rows = asComplex (spectrum) + r;
        fftwf_execute_dft (batch ? plans.rowPlans[0] : plans.rowPlans1[0], rows, rows);
        r += batch ? plans.rowBatch : 1;
    }
}

void splitBackwardRows (const TransformPlans& plans, float* spectrum, int begin, int end) noexcept
{
    for (int r = begin; r < end;)
    {
        const bool batch = end - r >= plans.rowBatch;
        auto* rows = asComplex (spectrum) + r;
        fftwf_execute_dft (batch ? plans.rowPlans[1] : plans.rowPlans1[1], rows, rows);
        r += batch ? plans.rowBatch : 1;
    }
}

void splitBackwardColumns (const TransformPlans& plans, float* spectrum, float* time, int begin, int end) noexcept
{
    for (int c = begin; c < end; c += plans.columnBatch)
    {
        float* columns = spectrum + 2 * c * plans.columnStride;
        kernels::twiddle (columns, plans.twiddles.data() + 2 * c * plans.columnStride,
                          plans.columnBatch * plans.columnStride, true);
        fftwf_execute_dft_c2r (plans.columnPlans[1], asComplex (columns), time + c * plans.columnLength);
    }
}

namespace
{
// FFTW here is the plug-in's own copy, linked in and hidden: no other code in the host's process
// calls it, so this one lock keeps every planner call in order.
//
// The lock and the table below are constant-initialised and trivially destructible: no exit
// handler tears them down. A host may call exit() while its audio thread still runs an engine and
// a loading thread still plans; the plans those engines hold stay theirs, and the operating system
// takes them back with the process.
std::mutex plannerLock;
static_assert (std::is_trivially_destructible_v<std::mutex>, "the planner lock must outlive every exit handler");

constexpr int smallestSizeLog2 = 4, largestSizeLog2 = 17;

struct HeldPlans
{
    TransformPlans* plans;
    int holders;
};

HeldPlans held[largestSizeLog2 - smallestSizeLog2 + 1] {};
static_assert (std::is_trivially_destructible_v<decltype (held)>);

int slotOf (int size) noexcept
{
    int log2 = 0;
    while ((1 << log2) < size)
        ++log2;
    return log2 - smallestSizeLog2;
}

void destroyPlans (TransformPlans* plans) noexcept
{
    for (auto* plan : { plans->wholeForward, plans->wholeBackward, plans->columnPlans[0], plans->columnPlans[1],
                        plans->rowPlans[0], plans->rowPlans[1], plans->rowPlans1[0], plans->rowPlans1[1] })
        if (plan != nullptr)
            fftwf_destroy_plan (plan);

    delete plans;
}

void letGo (int slot) noexcept
{
    const std::lock_guard<std::mutex> lock (plannerLock);
    auto& entry = held[slot];

    if (--entry.holders == 0)
    {
        destroyPlans (entry.plans);
        entry.plans = nullptr;
    }
}

int sizesHeldLocked() noexcept
{
    int count = 0;
    for (const auto& entry : held)
        count += entry.holders > 0 ? 1 : 0;
    return count;
}

/** When the module is unloaded (or the program ends) with no plans held, FFTW's planner and its
    accumulated wisdom go too, instead of staying behind as memory nobody can reach once the
    module is unmapped. With plans still held (a host quitting mid-stream), nothing is touched. */
struct PlannerAtUnload
{
    ~PlannerAtUnload()
    {
        const std::lock_guard<std::mutex> lock (plannerLock);

        if (sizesHeldLocked() == 0)
            fftwf_cleanup();
    }
} plannerAtUnload;
} // namespace

std::shared_ptr<const TransformPlans> transformPlans (int size)
{
    if (!isPowerOfTwo (size) || size < (1 << smallestSizeLog2) || size > (1 << largestSizeLog2))
        throw std::invalid_argument ("transform sizes are powers of two from 16 to 131072");

    const int slot = slotOf (size);
    TransformPlans* plans = nullptr;

    {
        const std::lock_guard<std::mutex> lock (plannerLock);
        auto& entry = held[slot];

        if (entry.plans == nullptr)
            entry.plans = makePlans (size).release();

        ++entry.holders;
        plans = entry.plans;
    }

    // Should the hold itself fail to allocate, the deleter still runs and lets go.
    return std::shared_ptr<const TransformPlans> (plans, [slot] (const TransformPlans*) { letGo (slot); });
}

int transformSizesHeld()
{
    const std::lock_guard<std::mutex> lock (plannerLock);
    return sizesHeldLocked();
}

} // namespace tarnhollow::convolution
