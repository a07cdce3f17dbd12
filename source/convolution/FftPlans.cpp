#include "FftPlans.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

namespace tarnhollow::convolution
{

namespace
{
// Sizes up to this are planned by measurement (milliseconds each); larger whole transforms only
// run while a response is being transformed, where FFTW's estimate plans at once and is fast
// enough.
constexpr int largestMeasuredWholeSize = 8192;

// Batches of about a thousand points: a fraction of a 64-sample callback's work, and enough
// transforms side by side for FFTW to vectorise across them. Sixteen columns keep every batch
// on a 64-byte boundary.
constexpr int pointsPerRowBatch = 1024;
constexpr int columnsPerBatch = 16;
constexpr int largestRow = 1024;
constexpr int smallestColumn = 64;

bool isPowerOfTwo (int n) noexcept { return n > 0 && (n & (n - 1)) == 0; }

fftwf_complex* asComplex (float* p) noexcept { return reinterpret_cast<fftwf_complex*> (p); }

void fillTwiddles (TransformPlans& plans)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    const int rowsKept = plans.rows / 2 + 1;

    plans.twiddles.allocate ((std::size_t) (2 * rowsKept * plans.columns));

    for (int r = 0; r < rowsKept; ++r)
    {
        for (int c = 0; c < plans.columns; ++c)
        {
            // r * c reduced modulo the size before it becomes an angle keeps the largest
            // tables accurate to the last bit.
            const auto index = (long long) r * c % plans.size;
            const double angle = -twoPi * (double) index / (double) plans.size;
            const auto at = (std::size_t) (2 * (r * plans.columns + c));
            plans.twiddles.data()[at] = (float) std::cos (angle);
            plans.twiddles.data()[at + 1] = (float) std::sin (angle);
        }
    }
}

std::unique_ptr<TransformPlans> makePlans (int size)
{
    auto plans = std::make_unique<TransformPlans>();
    plans->size = size;

    AlignedBuffer a ((std::size_t) size + 64), b ((std::size_t) size + 2 * 1024 + 64);
    const unsigned wholeFlags = (size <= largestMeasuredWholeSize ? FFTW_MEASURE : FFTW_ESTIMATE) | FFTW_NO_BUFFERING;

    plans->wholeForward = fftwf_plan_dft_r2c_1d (size, a.data(), asComplex (b.data()), wholeFlags);
    plans->wholeBackward = fftwf_plan_dft_c2r_1d (size, asComplex (b.data()), a.data(), wholeFlags);

    if (plans->wholeForward == nullptr || plans->wholeBackward == nullptr)
        throw std::runtime_error ("FFTW could not plan a transform");

    if (size >= TransformPlans::splitThreshold)
    {
        plans->columns = std::min (size / smallestColumn, largestRow);
        plans->rows = size / plans->columns;
        plans->columnBatch = columnsPerBatch;
        plans->rowBatch = std::max (1, pointsPerRowBatch / plans->columns);

        const int q = plans->columns;
        int column[1] = { plans->rows };
        int row[1] = { q };

        plans->columnPlans[0] = fftwf_plan_many_dft_r2c (1, column, plans->columnBatch,
                                                         a.data(), nullptr, q, 1,
                                                         asComplex (b.data()), nullptr, q, 1, FFTW_MEASURE | FFTW_NO_BUFFERING);
        plans->columnPlans[1] = fftwf_plan_many_dft_c2r (1, column, plans->columnBatch,
                                                         asComplex (b.data()), nullptr, q, 1,
                                                         a.data(), nullptr, q, 1, FFTW_MEASURE | FFTW_NO_BUFFERING);

        const int signs[2] = { FFTW_FORWARD, FFTW_BACKWARD };
        for (int d = 0; d < 2; ++d)
        {
            plans->rowPlans[d] = fftwf_plan_many_dft (1, row, plans->rowBatch,
                                                      asComplex (b.data()), nullptr, 1, q,
                                                      asComplex (b.data()), nullptr, 1, q, signs[d], FFTW_MEASURE | FFTW_NO_BUFFERING);
            plans->rowPlans1[d] = fftwf_plan_many_dft (1, row, 1,
                                                       asComplex (b.data()), nullptr, 1, q,
                                                       asComplex (b.data()), nullptr, 1, q, signs[d], FFTW_MEASURE | FFTW_NO_BUFFERING);
        }

        for (auto* p : { plans->columnPlans[0], plans->columnPlans[1], plans->rowPlans[0],
                         plans->rowPlans[1], plans->rowPlans1[0], plans->rowPlans1[1] })
            if (p == nullptr)
                throw std::runtime_error ("FFTW could not plan a four-step transform");

        fillTwiddles (*plans);
    }

    return plans;
}
} // namespace

std::mutex& fftwPlannerLock()
{
    static std::mutex lock;
    return lock;
}

const TransformPlans& transformPlans (int size)
{
    if (! isPowerOfTwo (size) || size < 16 || size > 131072)
        throw std::invalid_argument ("transform sizes are powers of two from 16 to 131072");

    // Plans live as long as the process: a handful of sizes is all a session uses, and an engine
    // retired on another thread may still be running one when a plug-in instance goes away.
    static auto* cache = new std::map<int, std::unique_ptr<TransformPlans>>();

    const std::lock_guard<std::mutex> lock (fftwPlannerLock());
    auto& entry = (*cache)[size];

    if (entry == nullptr)
        entry = makePlans (size);

    return *entry;
}

} // namespace tarnhollow::convolution
