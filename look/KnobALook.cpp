/*
 * Draws every rotary knob in fractions of its radius: a gradient-shaded body, a flat face carrying
 * the short label, a full track and, when enabled, a value arc. Before each draw, configureFor
 * matches the slider's name against a table to pick the label and whether the arc grows from the
 * top or from the start angle. This lets one instance serve all the knobs. A name missing from the
 * table keeps the label and mode of the knob drawn before it.
 */
#include "KnobALook.h"

#include "../engine/PadParameters.h"

namespace
{
    constexpr float bodyRadius = 0.74f;
    constexpr float faceRadius = 0.68f;
    constexpr float trackOuterRadius = 0.95f;
    constexpr float trackThicknessRatio = 0.15f;
    constexpr float labelHeightRatio = 0.25f;
    constexpr int labelSideInset = 3;
    constexpr float bodyBrighten = 0.3f;
    constexpr float bodyDarken = 1.0f;
    constexpr juce::uint8 disabledLabelAlpha = 0x80;

    struct KnobConfig
    {
        // This refers to the parameter id string rather than copying it; each table lives only for
        // one configureFor call.
        const juce::String& name;
        const char* label;
        bool bipolar;
    };
}

KnobALook::KnobALook() = default;
KnobALook::~KnobALook() = default;

void KnobALook::configureFor (const juce::String& sliderName)
{
    // The arc colour is reset to the accent on every draw, so a colour assigned from outside does
    // not last past the next paint.
    arcColour = accent;

    // Pan and pitch have their neutral value in the middle: their arc grows from the top.
    const KnobConfig configs[] {
        { ParamIds::volume, "Vol", false },
        { ParamIds::pan, "Pan", true },
        { ParamIds::pitch, "Pitch", true },
        { ParamIds::lowPass, "LP", false },
        { ParamIds::highPass, "HP", false },
        { ParamIds::velToAmp, "Vel", false },
    };

    for (const auto& config : configs)
    {
        if (sliderName == config.name)
        {
            knobLabel = config.label;
            bipolar = config.bipolar;
            return;
        }
    }
}

void KnobALook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float p,
                                  float s, float e, juce::Slider& slider)
{
    configureFor (slider.getName());

    const auto cx = (float) x + (float) width * 0.5f;
    const auto cy = (float) y + (float) height * 0.5f;
    // The radius comes from the smaller side so the knob fits areas that are not square. For
    // example, 60 by 80 gives r = 30, a body radius of 22.2, a face radius of 20.4 and an outer
    // track edge at 28.5.
    const auto size = (float) juce::jmin (width, height);
    const auto r = size * 0.5f;
    const auto centre = juce::Point<float> (cx, cy);

    const auto body = juce::Rectangle<float> (2.0f * bodyRadius * r, 2.0f * bodyRadius * r).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (knobColour.brighter (bodyBrighten), body.getTopLeft(),
                                             knobColour.darker (bodyDarken), body.getBottomRight(), false));
    g.fillEllipse (body);

    const auto face = juce::Rectangle<float> (2.0f * faceRadius * r, 2.0f * faceRadius * r).withCentre (centre);
    g.setColour (knobColour);
    g.fillEllipse (face);

    const auto enabled = slider.isEnabled();
    g.setColour (enabled ? lightGrey : lightGrey.withAlpha (disabledLabelAlpha));
    g.setFont (juce::Font (size * labelHeightRatio));
    g.drawFittedText (knobLabel, face.withTrimmedLeft ((float) labelSideInset)
                                     .withTrimmedRight ((float) labelSideInset)
                                     .toNearestInt(),
                      juce::Justification::centred, 1);

    // With r = 30 the thickness is 28.5 × 0.15 = 4.275 and arcRadius is 28.5 − 2.14 = 26.36.
    // Centring the stroke there puts its outer edge exactly on trackOuterRadius.
    const auto thickness = trackOuterRadius * r * trackThicknessRatio;
    const auto arcRadius = trackOuterRadius * r - thickness * 0.5f;
    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, s, e, true);
    g.setColour (knobColour);
    g.strokePath (track, stroke);

    // A disabled knob shows its track but no value arc.
    if (! enabled)
        return;

    // A bipolar arc runs from angle 0, the top, to (p − 0.5) of the sweep, so p = 0.5 draws an
    // empty arc and lower values go anticlockwise. A unipolar arc runs from the start angle to p
    // of the sweep.
    const auto from = bipolar ? 0.0f : s;
    const auto to = bipolar ? (p - 0.5f) * (e - s) : s + p * (e - s);

    juce::Path value;
    value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, from, to, true);
    g.setColour (arcColour);
    g.strokePath (value, stroke);
}
