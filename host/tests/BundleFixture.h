#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <string>

namespace BundleTest {

// The data folders of the bundle tests, made when a test program starts: one with
// the program's product packed into data.zntz (and its skin, when the program has
// one; the folder in use by default), one without any archive, one with a product
// whose parameter list is not the one the bundle was built with and, for a program
// that names them, one with the demo product, one with the demo product beside an
// expansion whose script loads a preset when the host asks (the folder's request
// expansion), and one with the demo product taking only presets of template version
// "1". $VANTOR_FX_DATA_DIR names the folder in use.
class DataFolders
{
public:
    /** Makes the folders and packs the product; a failure ends the set-up. */
    static void create();
    /** Removes the folders. */
    static void remove();
    /** Makes folder the data folder of the engines created next. */
    static void use(const juce::File& folder);

    inline static juce::File root;
    inline static juce::File product;
    inline static juce::File empty;
    /** A folder that was never made, and one whose archive (the product's) is cut short. */
    inline static juce::File missing;
    inline static juce::File truncated;
    inline static juce::File otherParameters;
    /** The demo product with its list as it is but other defaults, and eight programs. */
    inline static juce::File demoOfOtherDefaults;
    inline static juce::File demo;
    inline static juce::File demoWithPresetRequest;
    inline static juce::File demoOfVersionOne;
};

/** The bundle's binary, "Vantor FX.vst3/Contents/x86_64-linux/Vantor FX.so". */
juce::File bundleBinary();

/** The bundle folder "Vantor FX.vst3". */
juce::File bundleFolder();

/** What the process wrote on standard error (the engine's messages among it) while act ran. */
std::string printedWhile(const std::function<void()>& act);

/** The bundle's one effect through JUCE's VST3 hosting; null (with a failure) when it cannot be made. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle(juce::VST3PluginFormat& format, double sampleRate, int blockSize);

} // namespace BundleTest
