#pragma once

// Choke groups: a hit on a pad in a group fades out the sounding hits of the other
// pads in the same group (a closed hi-hat cutting the open one).
namespace ChokeGroups
{
    constexpr int none = 0;
    constexpr int count = 16; // groups 1 to 16

    constexpr bool isGroup (int group) noexcept { return group > none && group <= count; }
}
