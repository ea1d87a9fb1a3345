/*
 * Sets up the shared base look. The constructor maps the palette onto JUCE colour ids. The
 * overrides draw buttons and label shapes with a 1-pixel outline and draw disabled controls at
 * half alpha. They also place popup menus inside the plug-in editor and slider value bubbles above
 * the slider, and draw the resize corner as a dotted triangle. drawLabelShape is the common helper
 * that the label looks of the subclasses call with their own font and colours.
 */
#include "ALookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

ALookAndFeel::ALookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, backgroundGrey);
    setColour (juce::TextButton::textColourOffId, lightGrey);
    setColour (juce::TextButton::textColourOnId, accent);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonOnColourId, controlGrey);
    setColour (juce::ComboBox::backgroundColourId, controlGrey);
    setColour (juce::ComboBox::buttonColourId, controlGrey);
    setColour (juce::ComboBox::textColourId, lightGrey);
    setColour (juce::PopupMenu::backgroundColourId, darkerGrey);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, backgroundGrey);
}

ALookAndFeel::~ALookAndFeel() = default;

void ALookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                         bool, bool)
{
    // The half-pixel inset and one-pixel shrink put a 1-pixel outline on whole pixels; jmax keeps
    // the size at zero for buttons under one pixel wide or high.
    const auto bounds = juce::Rectangle<float> (0.5f, 0.5f,
                                                (float) juce::jmax (button.getWidth() - 1, 0),
                                                (float) juce::jmax (button.getHeight() - 1, 0));

    const auto fill = button.isEnabled() ? backgroundColour : backgroundColour.withMultipliedAlpha (disabledAlpha);
    // A toggled-on button is outlined in its own textColourOnId colour, which the constructor sets
    // to the accent unless the button overrides it; an off button takes the ComboBox outline
    // colour.
    const auto outline = button.getToggleState() ? button.findColour (juce::TextButton::textColourOnId)
                                                 : button.findColour (juce::ComboBox::outlineColourId);

    const auto connectedLeft = button.isConnectedOnLeft();
    const auto connectedRight = button.isConnectedOnRight();

    // For a button joined to a neighbour, the rounding flags (top-left, top-right, bottom-left,
    // bottom-right) are true only on the free side. For example, a button connected on the left
    // only gets square left corners and rounded right ones.
    if (connectedLeft || connectedRight)
    {
        juce::Path path;
        path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                  cornerSize, cornerSize,
                                  ! connectedLeft, ! connectedRight, ! connectedLeft, ! connectedRight);

        g.setColour (fill);
        g.fillPath (path);
        g.setColour (outline);
        g.strokePath (path, juce::PathStrokeType (outlineThickness));
    }
    else
    {
        g.setColour (fill);
        g.fillRoundedRectangle (bounds, cornerSize);
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, cornerSize, outlineThickness);
    }
}

void ALookAndFeel::drawLabelShape (juce::Graphics& g, juce::Label& label, const juce::Font& font,
                                   juce::Colour textColour, juce::Colour outlineColour)
{
    // The background is filled even while the label is being edited, so the editor sits on the
    // label's own colour.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While editing, the label's text editor shows the text, so only the outline colour is chosen
    // here.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : disabledAlpha;
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (textColour.withMultipliedAlpha (alpha));
        g.setFont (font);
        // The line limit is the text area's height over the font height, but at least one. For
        // example, a 30-pixel area with a 14-pixel font allows 2 lines.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (outlineColour.withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (outlineColour);
    }

    g.drawRect (label.getLocalBounds(), (int) outlineThickness);
}

// Draws nothing, so text editors get no outline from this look.
void ALookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

juce::Component* ALookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // An explicit parent in the options wins. Otherwise the search walks up from the target to the
    // nearest AudioProcessorEditor ancestor. It returns nullptr when neither exists, which leaves
    // JUCE to show the menu in a window of its own.
    if (auto* parent = options.getParentComponent())
        return parent;

    if (auto* target = options.getTargetComponent())
        for (auto* c = target->getParentComponent(); c != nullptr; c = c->getParentComponent())
            if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (c))
                return editor;

    return nullptr;
}

int ALookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // Every slider's value bubble opens above the slider.
    return juce::BubbleComponent::above;
}

void ALookAndFeel::drawCornerResizer (juce::Graphics& g, int, int, bool, bool)
{
    // A dotted triangle in the bottom-right corner.
    static constexpr int dots[][2] { { 14, 8 }, { 11, 11 }, { 14, 11 }, { 8, 14 }, { 11, 14 }, { 14, 14 } };
    static constexpr int dotSize = 2;

    g.setColour (lightGrey);

    // Each pair is the top-left of a 2-by-2 square in component coordinates. The rows hold one,
    // two and three dots, giving a triangle that points to the bottom-right.
    for (const auto& dot : dots)
        g.drawRect (dot[0], dot[1], dotSize, dotSize, (int) outlineThickness);
}
