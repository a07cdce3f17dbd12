#include "FftPlans.h"

#include "Kernels.h"

#include <algorithm>
#include <dlfcn.h>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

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

std::mutex& fftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

namespace
{
/** Marks the shared library holding `symbol` as never to be unloaded, unless it is this module. */
void pinLibraryOf (const void* symbol)
{
    Dl_info library {}, self {};
    if (dladdr (symbol, &library) == 0 || library.dli_fname == nullptr
        || dladdr (reinterpret_cast<const void*> (&pinLibraryOf), &self) == 0 || self.dli_fbase == library.dli_fbase)
        return;

    dlopen (library.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // never closed
}

/** The thread-safety switch below installs hooks from FFTW's threads library into FFTW itself,
    both shared with anything else in the host's process. Were they unloaded with this module
    while another plug-in keeps FFTW, its next plan would call into unmapped code; and FFTW's
    planner would be left as memory nobody can reach. So both stay for the process's lifetime. */
void keepFftwLoaded()
{
    pinLibraryOf (reinterpret_cast<const void*> (&fftwf_execute));
    pinLibraryOf (reinterpret_cast<const void*> (&fftwf_make_planner_thread_safe));
}

/** Every size's plans, kept until the module is unloaded (or the program ends): a handful of
    sizes is all a session uses, and plug-in instances come and go far more often than that.
    By then every engine is gone (a processor joins the thread that destroys its engines), so the
    plans can go too, rather than stay behind as memory nobody can reach once the module's
    statics are unmapped. */
class PlanCache
{
public:
    ~PlanCache()
    {
        const std::lock_guard<std::mutex> lock (fftwPlannerLock());

        for (auto& entry : bySize)
        {
            auto& plans = *entry.second;
            for (auto* plan : { plans.wholeForward, plans.wholeBackward, plans.columnPlans[0], plans.columnPlans[1],
                                plans.rowPlans[0], plans.rowPlans[1], plans.rowPlans1[0], plans.rowPlans1[1] })
                if (plan != nullptr)
                    fftwf_destroy_plan (plan);
        }
    }

    std::map<int, std::unique_ptr<TransformPlans>> bySize;
};
} // namespace

const TransformPlans& transformPlans (int size)
{
    if (!isPowerOfTwo (size) || size < 16 || size > 131072)
        throw std::invalid_argument ("transform sizes are powers of two from 16 to 131072");

    // The lock is made first, so it outlives the cache that takes it in its destructor.
    const std::lock_guard<std::mutex> lock (fftwPlannerLock());
    static PlanCache planCache;
    auto* cache = &planCache.bySize;

    // Our lock keeps our own planning in order, but a host loads other plug-ins into the same
    // process, and any of them may plan with the same shared FFTW at the same moment. FFTW's own
    // switch puts its planner under a lock of its own for every caller in the process.
    static const bool plannerShared = [] { keepFftwLoaded(); fftwf_make_planner_thread_safe(); return true; }();
    (void) plannerShared;

    auto& entry = (*cache)[size];

    if (entry == nullptr)
        entry = makePlans (size);

    return *entry;
}

} // namespace tarnhollow::convolution
