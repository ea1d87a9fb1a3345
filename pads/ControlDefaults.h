#pragma once

// Settings shared by the pad edit panel's controls.
namespace ControlDefaults
{
    // Velocity-sensitive dragging (juce::Slider::setVelocityModeParameters).
    constexpr double dragVelocitySensitivity = 0.15; // knobs and markers, mode held by a key
    constexpr double barVelocitySensitivity = 0.5;   // value bars, always in velocity mode
    constexpr int velocityThreshold = 1;
    constexpr double velocityOffset = 0.05;

    // Tolerance of juce::Path::contains in the controls' hit shapes.
    constexpr float hitTolerance = 1.0f;
}
