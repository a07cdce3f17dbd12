#include "FftPlans.h"

#include "Kernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tarnhollow::convolution
{

namespace
{
// Whole transforms are planned by FFTW's estimate: it plans at once, and for the sizes the
// levels use whole (up to 2048 samples at a 64-sample head) its plans take no more instructions
// than measured ones (callgrind: 2914 against 3662 for a 128-sample pair, 46311 against 46931
// at 4096); measuring them cost half a second the first time a long response was loaded. The
// four-step batches need measured plans (estimated ones took half as many instructions again),
// but plans measured in each process follow the machine's load of the moment, and two renders of
// one project then differ in their last bits. So they were measured once and are carried as
// FFTW's wisdom (CarriedWisdom.cpp), from which every process plans the same (splitPlansOfSize).
//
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

const unsigned noBuffers = FFTW_NO_BUFFERING; // FFTW's buffered plans allocate while executing

/** Buffers with the sizes and the alignment of the engines' own, for plans that fit those. */
struct PlanningBuffers
{
    explicit PlanningBuffers (int size) : a ((std::size_t)size + 64), b ((std::size_t) (2 * size) + 64) {}
    AlignedBuffer a, b;
};

std::array<fftwf_plan*, 6> splitPlanSlots (TransformPlans& plans) noexcept
{
    return { &plans.columnPlans[0], &plans.columnPlans[1], &plans.rowPlans[0],
             &plans.rowPlans[1], &plans.rowPlans1[0], &plans.rowPlans1[1] };
}

/** The four-step shape of `size` and its plans with the given planner flags; false when FFTW gives
    no plan for one of them (with FFTW_WISDOM_ONLY: no wisdom for it here). */
bool planSplit (TransformPlans& plans, unsigned flags)
{
    const int size = plans.size;
    PlanningBuffers buffers (size);
    float* a = buffers.a.data();
    float* b = buffers.b.data();

    // FFTW's strided complex transforms across the columns cost 8 instructions a point up
    // to 128 columns and 20 at 256 (callgrind, --cost-model), and its real transforms
    // down the columns about 13 a point at any length: so at most 128 columns, and as few
    // columns per batch as keep a batch near 2048 samples.
    plans.columns = std::min (128, size / 128);
    plans.columnLength = size / plans.columns;
    plans.columnStride = (plans.rowsKept() + 3) & ~3; // whole SIMD vectors per column
    plans.columnBatch = std::max (2, 2048 / plans.columnLength);
    plans.rowBatch = frequenciesPerBatch;

    const int stride = plans.columnStride;
    int column[1] = {plans.columnLength};
    int row[1] = {plans.columns};

    plans.columnPlans[0] = fftwf_plan_many_dft_r2c (1, column, plans.columnBatch,
                                                    a, nullptr, 1, plans.columnLength,
                                                    asComplex (b), nullptr, 1, stride,
                                                    flags | noBuffers);
    plans.columnPlans[1] = fftwf_plan_many_dft_c2r (1, column, plans.columnBatch,
                                                    asComplex (b), nullptr, 1, stride,
                                                    a, nullptr, 1, plans.columnLength,
                                                    flags | noBuffers);

    const int signs[2] = {FFTW_FORWARD, FFTW_BACKWARD};
    for (int d = 0; d < 2; ++d)
    {
        plans.rowPlans[d] = fftwf_plan_many_dft (1, row, plans.rowBatch,
                                                 asComplex (b), nullptr, stride, 1,
                                                 asComplex (b), nullptr, stride, 1,
                                                 signs[d], flags | noBuffers);
        plans.rowPlans1[d] = fftwf_plan_many_dft (1, row, 1,
                                                  asComplex (b), nullptr, stride, 1,
                                                  asComplex (b), nullptr, stride, 1,
                                                  signs[d], flags | noBuffers);
    }

    const auto slots = splitPlanSlots (plans);
    return std::none_of (slots.begin(), slots.end(), [] (fftwf_plan* plan) { return *plan == nullptr; });
}

void destroySplitPlans (TransformPlans& plans) noexcept
{
    for (auto* plan : splitPlanSlots (plans))
    {
        if (*plan != nullptr)
            fftwf_destroy_plan (*plan);
        *plan = nullptr;
    }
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

/** The four-step plans of every size, made together on the first request for plans and kept
    until the planner is cleaned up; every TransformPlans of a size uses its size's (FFTW's plans
    may run on several threads at once). They are all made from the carried wisdom, or all by
    FFTW's estimate, never a mixture. Once they are made FFTW holds no wisdom but its own
    estimates again, so that the whole transforms planned later are FFTW's estimates whatever was
    planned before them: FFTW lets the wisdom it holds steer even its estimates, and measured plans
    of sub-problems made them slower. Every plan thus depends on its size alone. */
TransformPlans* splitPlansOfSize[largestSizeLog2 - smallestSizeLog2 + 1] {};
static_assert (std::is_trivially_destructible_v<decltype (splitPlansOfSize)>);

SplitPlanning chosenSplitPlanning = SplitPlanning::notYetChosen;

constexpr bool hasSplitPlans (int slot) noexcept { return (1 << (slot + smallestSizeLog2)) >= TransformPlans::splitThreshold; }

void destroyEverySplitPlan() noexcept
{
    for (auto*& plans : splitPlansOfSize)
    {
        if (plans != nullptr)
            destroySplitPlans (*plans);
        delete plans;
        plans = nullptr;
    }
}

/** The four-step plans of every size with the given flags; false, and none of them kept, when FFTW
    gives no plan for one of them. */
bool planEverySplitSize (unsigned flags)
{
    for (int slot = 0; slot < (int)std::size (splitPlansOfSize); ++slot)
    {
        if (! hasSplitPlans (slot))
            continue;

        auto& plans = splitPlansOfSize[slot];
        plans = new TransformPlans();
        plans->size = 1 << (slot + smallestSizeLog2);

        if (! planSplit (*plans, flags))
        {
            destroyEverySplitPlan();
            return false;
        }
    }

    return true;
}

/** The carried wisdom where FFTW here can plan every four-step size from it, else FFTW's estimate
    for all of them: FFTW refuses wisdom for another version or build of itself, and forgets all
    its wisdom as soon as one entry names a solver this processor cannot run (AVX code on a
    processor without AVX). */
SplitPlanning chooseSplitPlanning()
{
    fftwf_forget_wisdom();
    const bool carried = fftwf_import_wisdom_from_string (carriedFftwWisdom) != 0
                         && planEverySplitSize (FFTW_MEASURE | FFTW_WISDOM_ONLY);
    fftwf_forget_wisdom();

    if (carried)
        return SplitPlanning::carriedWisdom;

    if (! planEverySplitSize (FFTW_ESTIMATE))
        throw std::runtime_error ("FFTW could not plan a four-step transform");

    fftwf_forget_wisdom();
    return SplitPlanning::estimate;
}

SplitPlanning splitPlanningLocked()
{
    if (chosenSplitPlanning == SplitPlanning::notYetChosen)
        chosenSplitPlanning = chooseSplitPlanning();

    return chosenSplitPlanning;
}

void destroyPlans (TransformPlans* plans) noexcept
{
    for (auto* plan : { plans->wholeForward, plans->wholeBackward })
        if (plan != nullptr)
            fftwf_destroy_plan (plan);

    delete plans; // its four-step plans are its size's, kept for the next
}

struct PlansDeleter
{
    void operator() (TransformPlans* plans) const noexcept { destroyPlans (plans); }
};

TransformPlans* makePlans (int size)
{
    splitPlanningLocked();

    std::unique_ptr<TransformPlans, PlansDeleter> plans (new TransformPlans());
    plans->size = size;

    PlanningBuffers buffers (size);
    const unsigned wholeFlags = FFTW_ESTIMATE | noBuffers;
    plans->wholeForward = fftwf_plan_dft_r2c_1d (size, buffers.a.data(), asComplex (buffers.b.data()), wholeFlags);
    plans->wholeBackward = fftwf_plan_dft_c2r_1d (size, asComplex (buffers.b.data()), buffers.a.data(), wholeFlags);

    if (plans->wholeForward == nullptr || plans->wholeBackward == nullptr)
        throw std::runtime_error ("FFTW could not plan a transform");

    if (const auto* split = splitPlansOfSize[slotOf (size)])
    {
        plans->columns = split->columns;
        plans->columnLength = split->columnLength;
        plans->columnStride = split->columnStride;
        plans->columnBatch = split->columnBatch;
        plans->rowBatch = split->rowBatch;
        std::copy (std::begin (split->columnPlans), std::end (split->columnPlans), plans->columnPlans);
        std::copy (std::begin (split->rowPlans), std::end (split->rowPlans), plans->rowPlans);
        std::copy (std::begin (split->rowPlans1), std::end (split->rowPlans1), plans->rowPlans1);
        fillTwiddles (*plans);
    }

    return plans.release();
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

/** When the module is unloaded (or the program ends) with no plans held, the four-step plans,
    FFTW's planner and its accumulated wisdom go too, instead of staying behind as memory nobody
    can reach once the module is unmapped. With plans still held (a host quitting mid-stream),
    nothing is touched. */
struct PlannerAtUnload
{
    ~PlannerAtUnload()
    {
        const std::lock_guard<std::mutex> lock (plannerLock);

        if (sizesHeldLocked() == 0)
        {
            destroyEverySplitPlan();
            fftwf_cleanup();
            chosenSplitPlanning = SplitPlanning::notYetChosen;
        }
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
            entry.plans = makePlans (size);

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

SplitPlanning splitPlanning()
{
    const std::lock_guard<std::mutex> lock (plannerLock);
    return splitPlanningLocked();
}

std::string measureSplitWisdom()
{
    const std::lock_guard<std::mutex> lock (plannerLock);
    fftwf_forget_wisdom();

    for (int size = TransformPlans::splitThreshold; size <= (1 << largestSizeLog2); size *= 2)
    {
        TransformPlans probe;
        probe.size = size;
        const bool planned = planSplit (probe, FFTW_MEASURE);
        destroySplitPlans (probe);

        if (! planned)
            throw std::runtime_error ("FFTW could not plan a four-step transform");
    }

    std::unique_ptr<char, decltype (&std::free)> text (fftwf_export_wisdom_to_string(), &std::free);
    const std::string wisdom (text != nullptr ? text.get() : "");

    // FFTW holds no wisdom but its own estimates again (see splitPlansOfSize).
    fftwf_forget_wisdom();
    return wisdom;
}

} // namespace tarnhollow::convolution
