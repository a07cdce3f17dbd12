#include "PluginEditor.h"
#include "NumberText.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "SpaceCatalogue.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// The artwork is drawn at twice the window's size; the photo frame is given in its pixels.
constexpr float artworkWidth = 1600.0f;
constexpr float artworkHeight = 1200.0f;
constexpr float frameLeft = 474.1f;
constexpr float frameTop = 349.1f;
constexpr float frameSize = 651.9f;
constexpr float frameCorner = 26.0f;

constexpr int editorWidth = 800;
constexpr int editorHeight = 600;

// Decoding a photo takes tens of milliseconds; space automation can change it far more often.
constexpr int photoIntervalMs = 25;

/** Binds a value label to its knob: the label shows every value the knob takes, and an edit
    typed into the label moves the knob (and through its attachment, the parameter). */
void linkLabelToSlider (juce::Label& label, juce::Slider& slider)
{
    label.setEditable (true, true, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, juce::Colours::white);

    auto showValue = [&label, &slider]
    {
        const auto value = slider.getValue();
        const auto text = slider.textFromValueFunction != nullptr
                              ? slider.textFromValueFunction (value)
                              : juce::String (value, 2) + slider.getTextValueSuffix();

        label.setText (text, juce::dontSendNotification);
    };

    showValue();
    slider.onValueChange = showValue;

    label.onTextChange = [&label, &slider, showValue]
    {
        slider.setValue (slider.getValueFromText (label.getText()), juce::sendNotificationSync);

        // When the knob does not move (the same value typed again, a number limited to the end
        // the knob already sits at, a text that is not a number) onValueChange stays silent, and
        // the typed text would remain; show the knob's value in the standard form instead.
        showValue();
    };
}

/** Replaces the text conversion that the knob's attachment installed: two decimals and a unit
    suffix for display, and a lenient reader for what the user types into the label. */
void installValueTextConversion (juce::Slider& slider, const juce::String& suffix)
{
    if (slider.getTextValueSuffix().isNotEmpty())
        slider.setTextValueSuffix ({});

    slider.textFromValueFunction = [suffix] (double value) { return juce::String (value, 2) + suffix; };

    slider.valueFromTextFunction = [suffix, &slider] (const juce::String& text)
    {
        const auto suffixStart = text.lastIndexOf (suffix);
        const auto number = suffixStart >= 0 ? text.substring (0, suffixStart) : text;
        const auto value = readNumber (number);

        // The number reader accepts "nan"; the slider would store it unlimited and hand it to the
        // parameter. Such a text leaves the knob where it is.
        return std::isnan (value) ? slider.getValue() : value;
    };
}
} // namespace

//==================================================================================================
TarnhollowAudioProcessorEditor::TarnhollowAudioProcessorEditor (TarnhollowAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::background_png, BinaryData::background_pngSize);

    initializeControls();
    setSize (editorWidth, editorHeight);

    startTimer (photoIntervalMs);
}

TarnhollowAudioProcessorEditor::~TarnhollowAudioProcessorEditor()
{
    stopTimer();

    // A host may close the editor while the selector's list is open; the list's window draws with
    // the selector's look-and-feel, which must not go before it.
    spaceSelector.hidePopup();

    for (auto* knob : { &reverbSlider, &lofiSlider, &inputSlider, &preDelaySlider, &lengthSlider,
                        &widthSlider, &preampSlider, &noiseSlider, &flutterSlider, &outputSlider })
        knob->setLookAndFeel (nullptr);

    spaceSelector.setLookAndFeel (nullptr);

    // Blocks until a callback running on another thread has returned; none starts afterwards.
    audioProcessor.parameters.removeParameterListener ("space", this);
}

//==================================================================================================
void TarnhollowAudioProcessorEditor::initializeControls()
{
    auto& state = audioProcessor.parameters;

    state.addParameterListener ("space", this);

    largeKnobLAF = std::make_unique<LargeKnobLookAndFeel>();
    outlineKnobLAF = std::make_unique<OutlineKnobLookAndFeel>();

    juce::Slider* const knobs[] = { &reverbSlider, &lofiSlider, &inputSlider, &preDelaySlider, &lengthSlider,
                                    &widthSlider, &preampSlider, &noiseSlider, &flutterSlider, &outputSlider };
    juce::Label* const labels[] = { &reverbLabel, &lofiLabel, &inputLabel, &preDelayLabel, &lengthLabel,
                                    &widthLabel, &preampLabel, &noiseLabel, &flutterLabel, &outputLabel };
    std::unique_ptr<SliderAttachment>* const attachments[] = {
        &reverbAttachment, &lofiAttachment, &inputAttachment, &preDelayAttachment, &lengthAttachment,
        &widthAttachment, &preampAttachment, &noiseAttachment, &flutterAttachment, &outputAttachment
    };
    const char* const suffixes[] = { " %", " %", " dB", " ms", " %", " %", " dB", " %", " %", " dB" };

    constexpr size_t numKnobs = std::size (knobs);
    constexpr size_t numLarge = 2;
    static_assert (numKnobs == ParameterTable::continuous.size());

    for (size_t i = 0; i < numKnobs; ++i)
        knobs[i]->setLookAndFeel (i < numLarge ? static_cast<juce::LookAndFeel*> (largeKnobLAF.get())
                                               : static_cast<juce::LookAndFeel*> (outlineKnobLAF.get()));

    auto setUpKnob = [this] (juce::Slider& knob)
    {
        addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    };

    auto attach = [&] (size_t i)
    {
        *attachments[i] = std::make_unique<SliderAttachment> (state, ParameterTable::continuous[i].id, *knobs[i]);
    };

    // The large knobs each get their attachment straight away; the small ones after all of them
    // are set up.
    for (size_t i = 0; i < numLarge; ++i)
    {
        setUpKnob (*knobs[i]);
        attach (i);
    }

    for (size_t i = numLarge; i < numKnobs; ++i)
        setUpKnob (*knobs[i]);

    for (size_t i = numLarge; i < numKnobs; ++i)
        attach (i);

    // After the attachments: each installs the parameter's own text conversion when created.
    for (size_t i = 0; i < numKnobs; ++i)
        installValueTextConversion (*knobs[i], suffixes[i]);

    for (auto* label : labels)
    {
        addAndMakeVisible (*label);
        label->setJustificationType (juce::Justification::centred);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
    }

    for (size_t i = 0; i < numKnobs; ++i)
        linkLabelToSlider (*labels[i], *knobs[i]);

    // Item ID = space index + 1: the attachment maps item positions proportionally onto the
    // choices of "space", so the list must be exactly the catalogue, in its order.
    spaceSelector.addItemList (TarnhollowAudioProcessor::spaceNames, 1);
    spaceSelector.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (spaceSelector);
    spaceAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "space", spaceSelector);

    const auto selectedId = (int) (state.getRawParameterValue ("space")->load() + 1.0f);
    spaceSelector.setSelectedId (selectedId, juce::dontSendNotification);
    updateSpaceImage (spaceSelector.getSelectedId() - 1);

    comboLAF = std::make_unique<RoundedComboBoxLAF>();
    spaceSelector.setLookAndFeel (comboLAF.get());
    spaceSelector.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFFFFFFFF));
    spaceSelector.setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    spaceSelector.setColour (juce::ComboBox::textColourId, juce::Colour (0xFF000000));

    setSize (editorWidth, editorHeight);

    controlsReady = true;
    resized();
}

//==================================================================================================
void TarnhollowAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.drawImage (backgroundImage, getLocalBounds().toFloat());

    if (! spaceImage.isValid())
        return;

    const auto sx = (float) getWidth() / artworkWidth;
    const auto sy = (float) getHeight() / artworkHeight;
    const juce::Rectangle<float> frame (frameLeft * sx, frameTop * sy, frameSize * sx, frameSize * sy);
    const auto corner = frameCorner * (sx + sy) / 2.0f;

    juce::Path rounded;
    rounded.addRoundedRectangle (frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(),
                                 corner, corner, true, true, true, true);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (rounded);
    g.drawImage (spaceImage, frame, juce::RectanglePlacement::stretchToFit);
}

void TarnhollowAudioProcessorEditor::resized()
{
    if (! controlsReady)
        return;

    reverbSlider.setBounds (44, 213, 200, 200);
    lofiSlider.setBounds (556, 213, 200, 200);
    reverbLabel.setBounds (reverbSlider.getX() + 40, 185, 120, 20);
    lofiLabel.setBounds (lofiSlider.getX() + 40, 185, 120, 20);

    struct SmallKnob { juce::Slider& knob; juce::Label& label; int x; };
    const SmallKnob smallKnobs[] = {
        { inputSlider, inputLabel, 67 },       { preDelaySlider, preDelayLabel, 145 },
        { lengthSlider, lengthLabel, 224 },    { widthSlider, widthLabel, 302 },
        { preampSlider, preampLabel, 459 },    { noiseSlider, noiseLabel, 538 },
        { flutterSlider, flutterLabel, 616 },  { outputSlider, outputLabel, 695 },
    };

    constexpr int smallKnobY = 524, smallKnobSize = 38;

    for (const auto& k : smallKnobs)
    {
        k.knob.setBounds (k.x, smallKnobY, smallKnobSize, smallKnobSize);
        k.label.setBounds (k.x + smallKnobSize / 2 - 34, smallKnobY - 18, 68, 18);
    }

    spaceSelector.setBounds (239, 111, 320, 44);
}

//==================================================================================================
void TarnhollowAudioProcessorEditor::updateSpaceImage (int spaceIndex)
{
    spaceImage = {};

    const auto resourceName = SpaceCatalogue::photoResourceName (spaceIndex);

    if (resourceName.isNotEmpty())
    {
        int size = 0;

        if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
            spaceImage = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    repaint();
}

void TarnhollowAudioProcessorEditor::comboBoxChanged (juce::ComboBox* comboBox)
{
    updateSpaceImage (comboBox->getSelectedId() - 1);
}

void TarnhollowAudioProcessorEditor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != "space")
        return;

    // Truncation toward zero; anything that is no space index (NaN included) clears the frame.
    const int index = (newValue > -1.0f && newValue < (float) SpaceCatalogue::numSpaces) ? (int) newValue : -1;

    // Any thread may be calling: touch no component here, and post nothing. A message posted per
    // change, each decoding a photo that outlasts many changes, kept the message loop draining
    // its queue for as long as the automation ran; the timer decodes at most once a tick, and
    // only the last choice of a burst.
    requestedPhoto.store (index);
}

void TarnhollowAudioProcessorEditor::timerCallback()
{
    const int index = requestedPhoto.exchange (noPhotoRequest);

    if (index != noPhotoRequest)
        updateSpaceImage (index);
}
