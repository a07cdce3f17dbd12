// FFTW behind JUCE's FFT, without allocating on the audio thread.
//
// Built with JUCE_DSP_USE_STATIC_FFTW, JUCE's FFT calls the seven FFTW functions declared below.
// It plans every transform in place on unaligned memory and runs it on the caller's arrays, and
// for such plans FFTW's real-data solvers allocate and free a buffer on every execution (one
// posix_memalign and one free per transform from 256 points up, on FFTW 3.3.10) - on the audio
// thread, inside the convolution engines. These definitions take the calls instead: each "plan"
// is a real FFTW plan made out of place on aligned scratch memory of its own, and each execution
// copies the caller's data in and the result out around FFTW's execution of that plan, which
// allocates nothing. The copies cost far less than the transforms they enable.
//
// The definitions have hidden visibility, so they bind only inside this plug-in; the real
// functions of the same names are reached through dlsym, and other code in the process keeps
// calling FFTW directly.

#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <cstring>
#include <mutex>

// FFTW functions this file does not stand in for: called directly, which also makes libfftw3f a
// load-time dependency of the plug-in.
extern "C"
{
void* fftwf_malloc (size_t);
void fftwf_free (void*);
void fftwf_execute (const void*);
}

namespace
{
/** The real FFTW functions that the definitions at the end of this file shadow. */
struct RealFftw
{
    using Plan = void*;
    Plan (*planC2c) (int, float*, float*, int, unsigned) = nullptr;
    Plan (*planR2c) (int, float*, float*, unsigned) = nullptr;
    Plan (*planC2r) (int, float*, float*, unsigned) = nullptr;
    void (*destroy) (Plan) = nullptr;

    static const RealFftw& get()
    {
        static const RealFftw instance;
        return instance;
    }

private:
    RealFftw()
    {
        // The plug-in links libfftw3f, so this only finds the copy already loaded.
        void* library = dlopen ("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            library = RTLD_DEFAULT;

        load (library, planC2c, "fftwf_plan_dft_1d");
        load (library, planR2c, "fftwf_plan_dft_r2c_1d");
        load (library, planC2r, "fftwf_plan_dft_c2r_1d");
        load (library, destroy, "fftwf_destroy_plan");
    }

    template <typename Function>
    static void load (void* library, Function& target, const char* name)
    {
        target = reinterpret_cast<Function> (dlsym (library, name));
        jassert (target != nullptr);
    }
};

// FFTW's planner is not thread-safe.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

enum class Kind { complexToComplex, realToComplex, complexToReal };

constexpr unsigned fftwEstimate = 1u << 6;

struct BridgePlan
{
    Kind kind;
    int size;
    size_t inBytes, outBytes;
    float* in = nullptr;
    float* out = nullptr;
    void* plan = nullptr;
};

BridgePlan* makePlan (Kind kind, int n, int sign)
{
    const auto& fftw = RealFftw::get();
    auto bridge = std::make_unique<BridgePlan>();
    bridge->kind = kind;
    bridge->size = n;

    const auto complexBytes = [] (int count) { return sizeof (float) * 2 * (size_t) count; };
    const auto realBytes = sizeof (float) * (size_t) n;

    switch (kind)
    {
        case Kind::complexToComplex: bridge->inBytes = complexBytes (n);         bridge->outBytes = complexBytes (n); break;
        case Kind::realToComplex:    bridge->inBytes = realBytes;                bridge->outBytes = complexBytes (n / 2 + 1); break;
        case Kind::complexToReal:    bridge->inBytes = complexBytes (n / 2 + 1); bridge->outBytes = realBytes; break;
    }

    const std::lock_guard<std::mutex> lock (plannerLock());

    bridge->in = static_cast<float*> (fftwf_malloc (bridge->inBytes));
    bridge->out = static_cast<float*> (fftwf_malloc (bridge->outBytes));

    if (bridge->in == nullptr || bridge->out == nullptr || fftw.planC2c == nullptr || fftw.planR2c == nullptr
        || fftw.planC2r == nullptr || fftw.destroy == nullptr)
    {
        fftwf_free (bridge->in);
        fftwf_free (bridge->out);
        return nullptr;
    }

    std::memset (bridge->in, 0, bridge->inBytes);

    switch (kind)
    {
        case Kind::complexToComplex: bridge->plan = fftw.planC2c (n, bridge->in, bridge->out, sign, fftwEstimate); break;
        case Kind::realToComplex:    bridge->plan = fftw.planR2c (n, bridge->in, bridge->out, fftwEstimate); break;
        case Kind::complexToReal:    bridge->plan = fftw.planC2r (n, bridge->in, bridge->out, fftwEstimate); break;
    }

    return bridge.release();
}

void run (void* handle, const void* input, void* output) noexcept
{
    auto* bridge = static_cast<BridgePlan*> (handle);
    if (bridge == nullptr || bridge->plan == nullptr)
        return;

    // The caller's input and output are usually one array; the plan's own two never overlap it.
    std::memcpy (bridge->in, input, bridge->inBytes);
    fftwf_execute (bridge->plan);
    std::memcpy (output, bridge->out, bridge->outBytes);
}
} // namespace

// JUCE calls these through prototypes of its own (its plan and complex types where these take
// void*); clang's check of the function type at each indirect call would stop a sanitized build
// at the first plan.
#if defined(__clang__)
 #define TARNHOLLOW_FFTW_BRIDGE extern "C" __attribute__ ((visibility ("hidden"), no_sanitize ("function")))
#else
 #define TARNHOLLOW_FFTW_BRIDGE extern "C" __attribute__ ((visibility ("hidden")))
#endif

TARNHOLLOW_FFTW_BRIDGE void* fftwf_plan_dft_1d (int n, void*, void*, int sign, int)
{
    return makePlan (Kind::complexToComplex, n, sign);
}

TARNHOLLOW_FFTW_BRIDGE void* fftwf_plan_dft_r2c_1d (int n, void*, void*, int)
{
    return makePlan (Kind::realToComplex, n, 0);
}

TARNHOLLOW_FFTW_BRIDGE void* fftwf_plan_dft_c2r_1d (int n, void*, void*, int)
{
    return makePlan (Kind::complexToReal, n, 0);
}

TARNHOLLOW_FFTW_BRIDGE void fftwf_destroy_plan (void* handle)
{
    auto* bridge = static_cast<BridgePlan*> (handle);
    if (bridge == nullptr)
        return;

    const auto& fftw = RealFftw::get();
    {
        const std::lock_guard<std::mutex> lock (plannerLock());
        if (bridge->plan != nullptr)
            fftw.destroy (bridge->plan);
    }

    fftwf_free (bridge->in);
    fftwf_free (bridge->out);
    delete bridge;
}

TARNHOLLOW_FFTW_BRIDGE void fftwf_execute_dft (void* plan, void* in, void* out) { run (plan, in, out); }
TARNHOLLOW_FFTW_BRIDGE void fftwf_execute_dft_r2c (void* plan, void* in, void* out) { run (plan, in, out); }
TARNHOLLOW_FFTW_BRIDGE void fftwf_execute_dft_c2r (void* plan, void* in, void* out) { run (plan, in, out); }
