#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "PartitionedConvolver.h"
#include "ServiceWake.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** The convolution engines of one processor and their way between threads: the engine that plays,
    the one fading out, the one a background build has finished, the recorded request for another,
    and the engines on their way out.

    Four things happen to engines, each on its own thread:
    - built: by the request service (a thread of this object) for a recorded request, or by the
      caller of install() (the message thread's immediate path, prepareToPlay);
    - handed over: the service leaves its engine in pendingConv; the audio thread picks it up and
      crossfades to it;
    - run: only by the audio thread, in process();
    - destroyed: never on the audio thread. Destroying an engine frees megabytes of spectra, so an
      outgoing engine is retired into a fixed set of slots that the service empties, and destroyed
      there.

    The audio thread touches only atomics and convLock (a spin lock held for pointer moves and for
    the engines' processing), never allocates, frees, joins or sleeps. */
class EngineHandOver
{
public:
    using Engine = tarnhollow::convolution::PartitionedConvolver;

    /** Builds the engine for one space; called on the request service's thread. Returns nothing when
        no engine can be built. */
    using Builder = std::function<std::unique_ptr<Engine> (int space)>;

    /** The largest space index a request may name, plus one. */
    explicit EngineHandOver (Builder buildEngine, int numSpaces);
    ~EngineHandOver();

    //==============================================================================================
    /** Host's thread, no processing meanwhile: makes `first` the playing engine at full weight and
        lets the service serve requests from now on. An empty `first` leaves no engine playing. */
    void prepare (std::unique_ptr<Engine> first, double sampleRate);

    /** Host's thread, no processing meanwhile: waits for a build under way, then drops every engine
        and stops serving requests (they are kept for the next prepare). Safe to call repeatedly. */
    void release();

    /** Stops the request service for good; the owner calls it before anything the builder uses
        is destroyed. Also done by the destructor. */
    void shutdown();

    //==============================================================================================
    /** Any thread, the audio thread included: records a request for a space, replacing one nobody
        has taken, and wakes the service, which builds it at once while prepared and hands it over
        with a crossfade. Lock-free. */
    void request (int space) noexcept;

    /** Audio thread, offline rendering only (nothing waits for it in real time): serves a recorded
        request right here, waiting for a build under way and building the latest request, so that
        the next process() picks it up. A change then lands in the block that asked for it, the same
        on every run, however fast the machine. Does nothing while no request is recorded. */
    void serveNow();

    /** Takes the recorded request (-1 if none), e.g. for prepareToPlay to build it at once. */
    int takeRequest() noexcept;

    /** Makes a freshly built engine the playing one, with the same short crossfade as a background
        change, so a click-free switch is heard from the next block on. It is the user's latest
        choice: a background engine waiting or still being built answers an older request and is
        discarded. Any thread but the audio thread. */
    void install (std::unique_ptr<Engine> engine);

    //==============================================================================================
    /** Audio thread: convolves channels 0..numChannels-1, samples 0..numSamples-1 of `input` into
        `wet` (the current engine, and an outgoing one crossfaded under it, using `scratch`). With
        no engine, `wet` is silent. Both buffers must hold the block; engines take any length. */
    void process (const float* const* input, int numChannels, int numSamples,
                  juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& scratch) noexcept;

    //==============================================================================================
    /** A consistent view of the hand-over's state, for tests, benchmarks and diagnostics. */
    struct Snapshot
    {
        const Engine* current = nullptr;
        const Engine* outgoing = nullptr;
        const Engine* pending = nullptr;
        bool crossfading = false;
        int retired = 0;
    };

    Snapshot snapshot() const;

    /** The recorded request, -1 if none. */
    int pendingRequest() const noexcept { return requestedSpace.load(); }

    /** True while the service builds an engine. */
    bool isLoading() const noexcept { return loadInProgress.load(); }

    /** Number of requests recorded so far. */
    std::uint32_t requestsRecorded() const noexcept { return requestsMade.load(); }

    /** Number of engines built by the service so far (including discarded ones). */
    std::uint32_t backgroundBuilds() const noexcept { return buildsDone.load(); }

    /** The longest the service sleeps without being woken; it then looks for engines to destroy
        and requests anyway. */
    static constexpr int requestPollMs = 50;

    /** The crossfade between an outgoing and an incoming engine. */
    static constexpr double crossfadeSeconds = 0.02;

    /** Engines waiting to be destroyed by the service. While all are taken, the audio thread keeps
        an outgoing engine (silent) in its slot and leaves a finished engine waiting: at most one
        engine arrives per build, and the service empties them before it builds the next. */
    static constexpr int retireSlots = 4;

private:
    void serviceLoop();
    void serveRequest();
    void buildRequestLocked(); ///< with buildMutex held
    void destroyRetired();
    void startService();

    /** Under convLock: installs `incoming` in the idle slot and starts a crossfade to it if an
        engine plays. Returns the engine that was in the idle slot (a fading one), for the caller to
        retire or destroy outside the lock. */
    std::unique_ptr<Engine> swapInNewConv (std::unique_ptr<Engine> incoming);

    /** Under convLock: moves an engine into a free retire slot; false (and the engine stays with
        the caller) when all are taken. */
    bool retire (std::unique_ptr<Engine>& engine) noexcept;
    bool hasFreeRetireSlot() const noexcept;

    /** Under convLock on the audio thread: takes a finished background engine, if any. */
    void pickUpPending() noexcept;

    const Builder buildEngine;
    const int numSpaces;

    mutable juce::SpinLock convLock;

    // Guarded by convLock.
    std::array<std::unique_ptr<Engine>, 2> convs;
    std::atomic<int> activeConv { 0 };
    juce::SmoothedValue<float> crossfade { 1.0f };
    double sampleRate = 44100.0;
    std::unique_ptr<Engine> pendingConv;
    std::atomic<bool> pendingReady { false };
    std::array<std::unique_ptr<Engine>, retireSlots> retired;
    std::atomic<int> numRetired { 0 };

    std::atomic<int> requestedSpace { -1 };
    std::atomic<bool> loadInProgress { false };
    std::atomic<bool> cancelLoad { false };
    std::atomic<std::uint32_t> buildsDone { 0 }, requestsMade { 0 };

    // Counts installs, so a background engine that finishes after one can tell it was overtaken.
    std::atomic<std::uint32_t> immediateSwitches { 0 };

    // Held by the service for a whole build and by release() while it drops the engines, so a
    // release never races a build; never taken on the audio thread.
    std::mutex buildMutex;
    bool serving = false; // guarded by buildMutex

    std::mutex serviceStartMutex;
    std::thread loaderThread;
    std::atomic<bool> quitting { false };
    ServiceWake wake;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineHandOver)
};
