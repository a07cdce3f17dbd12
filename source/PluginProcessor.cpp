#include "PluginProcessor.h"
#include "NumberText.h"
#include "Parameters.h"
#include "PluginEditor.h"

#include <thread>

namespace
{
// The pre-delay at the top of its range and the flutter's deepest excursion on top of it.
double maxPreDelayAndFlutterSeconds()
{
    for (const auto& p : ParameterTable::continuous)
        if (juce::String (p.id) == "predelay")
            return p.maximum * 0.001 + maxFlutterDepthSeconds;

    return 0.0;
}

/** "space", handing a new choice to the processor from within setValue, before JUCE takes the
    parameter's listener lock to call its listeners. A change on the message thread builds the
    new engine right there; inside a listener callback, that lock would be held for the whole
    load, and a host's audio thread automating "space" meanwhile would wait on it. */
class SpaceParameter final : public juce::AudioParameterChoice
{
public:
    using AudioParameterChoice::AudioParameterChoice;

    void attach (TarnhollowAudioProcessor& target)
    {
        lastIndex = getIndex();
        owner = &target;
    }

    /** Returns once no call into the processor is under way; none starts afterwards. */
    void detach()
    {
        owner = nullptr;

        while (callsUnderWay.load() > 0)
            std::this_thread::yield();
    }

private:
    void valueChanged (int newIndex) override
    {
        ++callsUnderWay;

        // Like the value tree's listeners, only a different choice counts as a change.
        if (lastIndex.exchange (newIndex) != newIndex)
            if (auto* target = owner.load())
                target->spaceChanged ((float) newIndex);

        --callsUnderWay;
    }

    std::atomic<TarnhollowAudioProcessor*> owner { nullptr };
    std::atomic<int> callsUnderWay { 0 }, lastIndex { 0 };
};

SpaceParameter& spaceParameter (juce::AudioProcessorValueTreeState& parameters)
{
    return *static_cast<SpaceParameter*> (parameters.getParameter ("space"));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ParameterTable::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto addContinuous = [&layout] (const ContinuousParameter& p)
    {
        // A host may hand any text over (VST3's value-by-string); text that is not a number
        // gives the default rather than a NaN the host would send back as the value.
        auto fromText = [p] (const juce::String& text)
        {
            const auto value = readNumber (text);
            return std::isnan (value) ? p.defaultValue : (float) juce::jlimit ((double) p.minimum, (double) p.maximum, value);
        };

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { p.id, versionHint }, p.name,
            juce::NormalisableRange<float> (p.minimum, p.maximum, 0.0f, 1.0f, false), p.defaultValue,
            juce::AudioParameterFloatAttributes().withValueFromStringFunction (fromText)));
    };

    for (size_t i = 0; i < continuous.size(); ++i)
    {
        if ((int) i == spaceIndexInHostOrder)
            layout.add (std::make_unique<SpaceParameter> (
                juce::ParameterID { "space", versionHint }, "Space", TarnhollowAudioProcessor::spaceNames, 0));

        addContinuous (continuous[i]);
    }

    return layout;
}

//==================================================================================================
TarnhollowAudioProcessor::TarnhollowAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("PARAMS"), ParameterTable::createLayout()),
      handOver ([this] (int space) { return loadIRSync (space); }, SpaceCatalogue::numSpaces)
{
    for (auto [slot, id] : { std::pair { &values.reverb, "reverb" }, { &values.lofi, "lofi" }, { &values.input, "input" },
                             { &values.predelay, "predelay" }, { &values.length, "length" }, { &values.width, "width" },
                             { &values.preamp, "preamp" }, { &values.noise, "noise" }, { &values.flutter, "flutter" },
                             { &values.output, "output" }, { &values.space, "space" } })
        *slot = parameters.getRawParameterValue (id);

    spaceParameter (parameters).attach (*this);

    noteMessageThread();

    // Hosts may ask for the tail on any thread, the audio thread included: read it now.
    SpaceCatalogue::longestResponseSeconds();
}

TarnhollowAudioProcessor::~TarnhollowAudioProcessor()
{
    spaceParameter (parameters).detach();

    // No background build may touch the processor once destruction has begun. A build that
    // already started runs to its end; its engine dies with the hand-over.
    handOver.shutdown();
}

//==================================================================================================
const juce::String TarnhollowAudioProcessor::getName() const { return "Tarnhollow"; }

double TarnhollowAudioProcessor::getTailLengthSeconds() const
{
    // Hosts that stop processing (or stop an export) after the tail would cut the longest spaces'
    // ring-out; report what any space can ring for at full length, with the longest pre-delay and
    // flutter on top. Constant, so a host never has to be told that it changed.
    return SpaceCatalogue::longestResponseSeconds() + maxPreDelayAndFlutterSeconds();
}

bool TarnhollowAudioProcessor::acceptsMidi() const { return false; }
bool TarnhollowAudioProcessor::producesMidi() const { return false; }
bool TarnhollowAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* TarnhollowAudioProcessor::createEditor()
{
    return new TarnhollowAudioProcessorEditor (*this);
}

bool TarnhollowAudioProcessor::hasEditor() const { return true; }

int TarnhollowAudioProcessor::getNumPrograms() { return 1; }
int TarnhollowAudioProcessor::getCurrentProgram() { return 0; }
void TarnhollowAudioProcessor::setCurrentProgram (int) {}
// JUCE's VST3 wrapper publishes a program list as soon as there is one program, and validators
// reject a program without a name.
const juce::String TarnhollowAudioProcessor::getProgramName (int) { return "Default"; }
void TarnhollowAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TarnhollowAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();

    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void TarnhollowAudioProcessor::noteMessageThread()
{
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageThreadId = messageManager->getCurrentMessageThread();
}

//==================================================================================================
void TarnhollowAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == "space")
        spaceChanged (newValue);
}

void TarnhollowAudioProcessor::spaceChanged (float newValue)
{
    // Truncation toward zero: -0.5 is space 0, 29.9 is space 29. NaN fails both comparisons.
    if (! (newValue > -1.0f && newValue < (float) SpaceCatalogue::numSpaces))
        return;

    const int index = (int) newValue;

    // JUCE's own test takes a mutex, and this may be a host's audio thread: compare with the
    // message thread's ID as last seen off the audio thread instead.
    const auto messageThread = messageThreadId.load();
    const bool onMessageThread = messageThread != nullptr && juce::Thread::getCurrentThreadId() == messageThread;

    if (prepared.load() && onMessageThread)
    {
        if (auto engine = loadIRSync (index))
            handOver.install (std::move (engine));

        return;
    }

    // Automation from the audio thread, a host's own thread, a restore on a loading thread or a
    // change before preparation: the hand-over's service builds it in the background (or the next
    // prepareToPlay at once). A newer request replaces one nobody has taken yet.
    handOver.request (index);
}

//==================================================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarnhollowAudioProcessor();
}
