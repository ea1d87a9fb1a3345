/*
 * Runs each host test once for every built plug-in file: VST3, VST2 and LV2. Each test instance
 * gets its file's path from GetParam() and loads it through its own PluginHost. The name is used
 * both to print the parameter and to name the test instances.
 */
#pragma once

#include <gtest/gtest.h>

#include "tools/host/PluginHost.h"

// The built plug-in files, loaded as a DAW loads them.
struct PluginFileParam
{
    const char* name;
    const char* path;
};

inline void PrintTo (const PluginFileParam& param, std::ostream* os)
{
    *os << param.name;
}

inline std::vector<PluginFileParam> builtPluginFiles()
{
    return { { "VST3", BATTERIX_VST3_FILE }, { "VST2", BATTERIX_VST2_FILE }, { "LV2", BATTERIX_LV2_FILE } };
}

class HostedPlugin : public ::testing::TestWithParam<PluginFileParam>
{
protected:
    // The failure is only recorded, and a null instance is still returned, so each caller asserts
    // on it itself before using it.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = host.load (juce::File (GetParam().path), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    PluginHost host;
};

inline std::string pluginFileName (const ::testing::TestParamInfo<PluginFileParam>& info)
{
    return info.param.name;
}
