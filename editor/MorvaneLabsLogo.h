#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The maker's logo at the right end of the editor's header, in its own colours,
// fitted and centred in the component.
class MorvaneLabsLogo final : public juce::Component
{
public:
    MorvaneLabsLogo();
    ~MorvaneLabsLogo() override;

    void resized() override;

    const juce::Drawable* getDrawable() const noexcept { return logo.get(); }

private:
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneLabsLogo)
};
