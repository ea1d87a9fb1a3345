// VST 2 interface for JUCE's VST2 wrapper and VST2 hosting, taken from Debian's
// fst-dev (a clean-room re-creation, GPL-3+). Three things are mended here:
//  - fst declares the speaker arrangement with a flexible array, while JUCE sizes
//    its copies for the fixed array of 8 speakers the interface always had;
//  - fst's pin properties lack the 48 reserved bytes at their end, and JUCE writes
//    a terminating zero one byte past the short label: a host built on fst
//    would have its stack overwritten;
//  - fst leaves the pin flags at 0, so hosts would see mono pins instead of
//    stereo pairs.
// JUCE includes this file inside its own namespace, so everything declared here
// lands there.
#pragma once

#define kVstPinIsActive    fstUnknownPinIsActive
#define kVstPinUseSpeaker  fstUnknownPinUseSpeaker
#define kVstPinIsStereo    fstUnknownPinIsStereo
#define VstSpeakerArrangement fstFlexibleSpeakerArrangement
#define VstPinProperties      fstShortPinProperties

// fst marks the constants it has not confirmed as deprecated and warns about
// the origin of a few others; neither is ours to act on.
#define FST2VST 1
#define FST_DONT_DEPRECATE_UNKNOWN 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp"
#include <pluginterfaces/fst/fst.h>
#pragma GCC diagnostic pop

#undef kVstPinIsActive
#undef kVstPinUseSpeaker
#undef kVstPinIsStereo
#undef VstSpeakerArrangement
#undef VstPinProperties

enum
{
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

enum { kVstMaxSpeakersInArrangement = 8 };

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[kVstMaxSpeakersInArrangement];
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    int flags;
    int arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char reserved[48];
};
