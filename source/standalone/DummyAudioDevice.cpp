/*
 * Stands in for a stereo sound card: a worker thread calls the audio callback once per block
 * period with silent inputs and ignores the outputs. createDevice makes the device, open fixes
 * channels, rate and block size and allocates the buffer, start launches the worker, and stop
 * joins it. The settings are plain members because open stops the worker before it changes them;
 * only keepRunning is written while the worker reads it, so it is atomic.
 */
#include "DummyAudioDevice.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace
{
class DummyAudioDevice final : public juce::AudioIODevice
{
public:
    DummyAudioDevice() : juce::AudioIODevice (DummyAudioDeviceType::deviceName, DummyAudioDeviceType::typeName) {}

    // Joins the worker through stop; destroying a std::thread that is still joinable would end the
    // program.
    ~DummyAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return { "Output 1", "Output 2" }; }
    juce::StringArray getInputChannelNames() override { return { "Input 1", "Input 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 88200.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024, 2048 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
    {
        // Ends a running worker before the buffer it uses is resized. The old callback is told it
        // has stopped, and start must be called again.
        close();
        activeInputs = inputs;
        // Leaves at most bits 0 and 1. With bits 0 to 3 requested the highest is 3, so four bits
        // from bit 2 on are cleared.
        activeInputs.setRange (2, activeInputs.getHighestBit() + 1, false);
        activeOutputs = outputs;
        activeOutputs.setRange (2, activeOutputs.getHighestBit() + 1, false);
        // A rate or size of zero or less means no preference and gives 48000 Hz and 512 samples.
        sampleRate = rate > 0.0 ? rate : 48000.0;
        blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();

        // Every channel gets memory, active or not: a callback may be handed fewer pointers than
        // channels but never a null one.
        buffer.setSize (4, blockSize);
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        // A second start while running is ignored, even with another callback: stop has to come
        // first.
        if (! opened || newCallback == nullptr || running)
            return;

        callback = newCallback;
        // The callback prepares itself here, before the thread exists, so no block can reach it
        // unprepared.
        callback->audioDeviceAboutToStart (this);
        // Set before the thread is created, or its loop could end before the first block.
        keepRunning = true;
        running = true;
        worker = std::thread ([this] { run(); });
    }

    void stop() override
    {
        if (! running)
            return;

        keepRunning = false;
        // Waits for the block in progress and the sleep after it, so up to about one period. It
        // must not be called from the audio callback, since a thread cannot join itself. Once it
        // returns, no further block can overlap audioDeviceStopped.
        worker.join();
        running = false;

        if (auto* c = std::exchange (callback, nullptr))
            c->audioDeviceStopped();
    }

    bool isPlaying() override { return running; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        // In seconds: 512 samples at 48000 Hz give about 10.7 ms.
        const auto period = std::chrono::duration<double> (blockSize / sampleRate);
        auto next = clock::now();

        // Counts of active channels, not channel numbers. With only the second input active the
        // callback gets one pointer, to row 0, which makes no difference as every input row is
        // silent.
        const int numIns = activeInputs.countNumberOfSetBits();
        const int numOuts = activeOutputs.countNumberOfSetBits();

        while (keepRunning)
        {
            // Rows 0 and 1 are inputs, rows 2 and 3 outputs. Clearing each time removes what the
            // callback wrote in the last block, and fetching the write pointers again marks the
            // AudioBuffer as no longer clear, without which the next clear() would do nothing.
            buffer.clear();
            const float* const* ins = buffer.getArrayOfReadPointers();
            float* const* outs = buffer.getArrayOfWritePointers() + 2;

            callback->audioDeviceIOCallbackWithContext (ins, numIns, outs, numOuts, blockSize, {});

            // Counted from the last deadline and not from now, so the time the callback takes does
            // not add up to a drift.
            next += std::chrono::duration_cast<clock::duration> (period);

            // After a stall, start counting again from now rather than racing to catch up.
            if (next < clock::now())
                next = clock::now();

            std::this_thread::sleep_until (next);
        }
    }

    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool opened = false;
    bool running = false;

    juce::AudioBuffer<float> buffer;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> keepRunning { false };
    std::thread worker;
};
} // namespace

//==================================================================================================
DummyAudioDeviceType::DummyAudioDeviceType() : juce::AudioIODeviceType (typeName) {}

juce::StringArray DummyAudioDeviceType::getDeviceNames (bool) const { return { deviceName }; }
int DummyAudioDeviceType::getDefaultDeviceIndex (bool) const { return 0; }

int DummyAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    return device != nullptr && device->getName() == deviceName ? 0 : -1;
}

bool DummyAudioDeviceType::hasSeparateInputsAndOutputs() const { return false; }

juce::AudioIODevice* DummyAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    // Two empty names count as a request for this device. If neither name fits, the result is
    // nullptr; otherwise the caller owns the new device.
    const bool wanted = outputDeviceName == deviceName || inputDeviceName == deviceName
                        || (outputDeviceName.isEmpty() && inputDeviceName.isEmpty());
    return wanted ? new DummyAudioDevice() : nullptr;
}
