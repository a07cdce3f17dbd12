/*
 * Stacks the plug-in's editor under up to two notice bars and keeps the window just large enough
 * for them. The window owns both the host and the Content, which holds a reference to the host, so
 * the host is made first and destroyed last. A change of the mute value or of the device notice
 * runs update(), which shows or hides the bars; fitEditor() then sizes the Content, and the window
 * follows. The bars' buttons and the Options menu act on the host directly.
 */
#include "StandaloneWindow.h"

namespace tarnhollow
{
namespace
{
/** A one-line notice above the editor, with the button that does what it asks. */
class NoticeBar final : public juce::Component
{
public:
    static constexpr int height = 30;

    NoticeBar (const juce::String& buttonText, std::function<void()> onPress)
    {
        // Nothing behind an opaque component is drawn, so paint() has to cover the whole area: the
        // bottom pixel row first, then the rest.
        setOpaque (true);
        text.setColour (juce::Label::textColourId, juce::Colours::black);
        text.setMinimumHorizontalScale (0.8f);
        button.setButtonText (buttonText);
        button.onClick = std::move (onPress);
        addAndMakeVisible (text);
        addAndMakeVisible (button);
    }

    void setText (const juce::String& line) { text.setText (line, juce::dontSendNotification); }
    juce::String getText() const { return text.getText(); }

    void paint (juce::Graphics& g) override
    {
        auto area = getLocalBounds();
        g.setColour (juce::Colours::darkgoldenrod);
        g.fillRect (area.removeFromBottom (1));
        g.setColour (juce::Colours::lightgoldenrodyellow);
        g.fillRect (area);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (5);
        button.setBounds (area.removeFromRight (80));
        text.setBounds (area);
    }

private:
    juce::Label text;
    juce::TextButton button;
};
} // namespace

/** The notices stacked above the editor; the window follows the editor's size and theirs. */
class StandaloneWindow::Content final : public juce::Component,
                                        private juce::ComponentListener,
                                        private juce::Value::Listener
{
public:
    explicit Content (StandaloneHost& hostToUse)
        : host (hostToUse),
          muteNotice ("Unmute", [this] { host.inputMuted() = false; }),
          deviceNotice ("Settings...", [this] { host.showAudioSettings(); })
    {
        muteNotice.setText ("Input muted so speakers cannot feed back into it: with headphones on, press Unmute.");
        addChildComponent (muteNotice);
        addChildComponent (deviceNotice);

        auto& processor = host.getProcessor();
        editor.reset (processor.hasEditor() ? processor.createEditorIfNeeded() : new juce::GenericAudioProcessorEditor (processor));
        editor->addComponentListener (this);
        addAndMakeVisible (*editor);

        // referTo() shares the host's value, so the Unmute button's write to it reaches
        // valueChanged() here.
        muted.referTo (host.inputMuted());
        muted.addListener (this);
        host.onDeviceNoticeChanged = [this] { update(); };
        update();
    }

    ~Content() override
    {
        host.onDeviceNoticeChanged = nullptr;
        editor->removeComponentListener (this);
        // The processor has to forget the editor before it is deleted, or it would keep a dangling
        // pointer to it.
        host.getProcessor().editorBeingDeleted (editor.get());
        editor = nullptr;
    }

    void resized() override
    {
        auto area = getLocalBounds();

        for (auto* bar : { &muteNotice, &deviceNotice })
            if (bar->isVisible())
                bar->setBounds (area.removeFromTop (NoticeBar::height));

        // fitEditor() calls resized(), so an editor resize reported during this call must not
        // start fitEditor() again.
        const juce::ScopedValueSetter<bool> guard (layingOut, true);
        editor->setTopLeftPosition (area.getTopLeft());
    }

private:
    void update()
    {
        muteNotice.setVisible (host.hasFeedbackRisk() && (bool) muted.getValue());
        deviceNotice.setText (host.getDeviceNotice());
        deviceNotice.setVisible (host.getDeviceNotice().isNotEmpty());
        fitEditor();
    }

    void fitEditor()
    {
        const int notices = (muteNotice.isVisible() ? 1 : 0) + (deviceNotice.isVisible() ? 1 : 0);
        // This takes in a transform on the editor: 800 by 600 scaled by 1.5 counts as 1200 by 900,
        // and one visible bar makes the height 930.
        const auto editorArea = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (editorArea.getWidth(), editorArea.getHeight() + notices * NoticeBar::height);
        // setSize() does not lay out again when the size is unchanged, as when one bar replaces
        // the other, yet the newly shown bar needs its bounds.
        resized();
    }

    void valueChanged (juce::Value&) override { update(); }

    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (wasResized && ! layingOut)
            fitEditor();
    }

    StandaloneHost& host;
    NoticeBar muteNotice, deviceNotice;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value muted;
    bool layingOut = false;
};

StandaloneWindow::StandaloneWindow (const juce::String& title, juce::PropertySet& settingsToUse)
    : juce::DocumentWindow (title,
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton),
      settings (settingsToUse)
{
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);

    host = std::make_unique<StandaloneHost> (settings);

    // Called on Component by name because JUCE's windows expect children in their content
    // component, and this button belongs in the title bar.
    juce::Component::addAndMakeVisible (optionsButton);
    optionsButton.setTriggeredOnMouseDown (true);
    optionsButton.onClick = [this] { showOptionsMenu(); };

    // The Content sized itself in its constructor; true makes the window fit that size now and
    // follow later changes.
    setContentOwned (new Content (*host), true);
    setResizable (false, false);

    constexpr int unset = -100;
    const int x = settings.getIntValue ("windowX", unset);
    const int y = settings.getIntValue ("windowY", unset);

    if (x != unset && y != unset)
    {
        const auto limits = juce::Desktop::getInstance().getDisplays().getDisplayForRect ({ x, y, getWidth(), getHeight() })->userArea;
        // Keeps the whole window on the display: at 800 wide on an area from 0 to 1920, a saved x
        // of 1500 becomes 1120. For a window wider than the area, jmax keeps the upper limit from
        // falling below the lower, so its left edge stays visible.
        setTopLeftPosition (juce::jlimit (limits.getX(), juce::jmax (limits.getX(), limits.getRight() - getWidth()), x),
                            juce::jlimit (limits.getY(), juce::jmax (limits.getY(), limits.getBottom() - getHeight()), y));
    }
    else
    {
        centreWithSize (getWidth(), getHeight());
    }
}

StandaloneWindow::~StandaloneWindow()
{
    settings.setValue ("windowX", getX());
    settings.setValue ("windowY", getY());
    // The Content's destructor still uses the host and its processor, so it has to run before the
    // host goes.
    clearContentComponent();
    host = nullptr;
}

void StandaloneWindow::closeButtonPressed()
{
    host->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandaloneWindow::resized()
{
    juce::DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneWindow::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addItem ("Audio/MIDI Settings...", [this] { host->showAudioSettings(); });
    menu.addSeparator();
    menu.addItem ("Save current state...", [this] { host->askUserToSaveState(); });
    menu.addItem ("Load a saved state...", [this] { host->askUserToLoadState(); });
    menu.addSeparator();
    menu.addItem ("Reset to default state", [this] { host->resetToDefaultState(); });
    // Returns at once; the chosen item's callback runs later from the message loop.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
}
} // namespace tarnhollow
