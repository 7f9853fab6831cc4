#pragma once

#include "tools/validate/ProductUnderTest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Validate {

/** How much a check does: the tests run small amounts, vantor-validate sweeps. */
struct CheckOptions
{
    std::uint32_t seed = 1;      ///< block sizes, parameter values and garbage follow it
    double seconds = 1.0;        ///< audio each instance processes in one run
    int instances = 4;           ///< instances alive at once in the many-instances check
    double sampleRate = 44100.0; ///< the rate the instances are made at
    int maximumBlockSize = 512;  ///< the largest block a host announces
};

/** What a check found wrong, one text each; empty when the plug-in passed. */
using Findings = std::vector<std::string>;

// What hosts do to a plug-in, each as one check over fresh instances of the product
// with a preset loaded. Every output block must be finite and within +36 dB.
//
// Threads: each check is called on JUCE's message thread; some process or automate on
// threads of their own.

/** Blocks of random sizes (1, odd sizes and the largest among them): two instances fed alike play alike. */
Findings checkRandomBlockSizes(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options);

/** The sample rate changed between blocks (release, prepare at another rate): the product keeps playing. */
Findings checkSampleRateChanges(const ProductUnderTest& product, const std::string& preset,
                                const CheckOptions& options);

/** Every parameter automated from another thread while the audio thread plays: each ends at its last value. */
Findings checkAutomationFromAnotherThread(const ProductUnderTest& product, const std::string& preset,
                                          const CheckOptions& options);

/** A state saved with moved parameters and restored into a new instance: same state, same values, same sound. */
Findings checkStateAcrossInstances(const ProductUnderTest& product, const std::string& preset,
                                   const CheckOptions& options);

/**
 * A state saved over moved parameters, every parameter then moved again in a random
 * order from several threads while blocks play, the state restored: every engine
 * parameter reads the value it was saved with right after the restore, after a program
 * change and after blocks, one that no module of the preset takes as well. After the
 * preset load such a parameter is at its default.
 */
Findings checkStateRestoredOverMovedParameters(const ProductUnderTest& product, const std::string& preset,
                                               const CheckOptions& options);

/**
 * The independent validator's state restoration, run after what a shuffled suite may
 * have done before it (the parameters moved, blocks played, the state read back, a
 * program change, in an order the seed picks): the state saved, one automatable
 * parameter moved to a random value, the state restored; every parameter but bypass,
 * read back in a random order, reads exactly the value it had when the state was saved.
 * Each finding names the seed.
 */
Findings checkStateRestoration(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options);

/**
 * A preset loaded from inside the plug-in, as its editor's preset chooser loads one: the
 * instance reads the archive beside an expansion whose script loads preset when the
 * host sets the last engine parameter to 1 (PresetRequestExpansion), over another preset
 * the host loaded first. Every engine parameter the load changed must reach the host
 * with its new value, as an edit (between the ends of a gesture), none it left alone,
 * and the host must hear that the plug-in's state changed; the host's values are then
 * those of the state it saves beside them.
 */
Findings checkPresetLoadedFromInside(const ProductUnderTest& product, const std::string& preset,
                                     const CheckOptions& options);

/** Processing on a thread other than the creating one sounds as on the creating thread. */
Findings checkProcessingOffTheCreatingThread(const ProductUnderTest& product, const std::string& preset,
                                             const CheckOptions& options);

/**
 * options.instances instances at once, with presets taken in turn from presets starting
 * at preset, each on a thread of its own: each sounds as its preset does alone.
 */
Findings checkManyInstances(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options);

/**
 * A session saved where the data is, opened and saved where it is not, opened with the
 * data back: the state, saved over moved parameters, given to an instance made without
 * the data comes back from it byte for byte, and from a second such instance made from
 * that; an instance with the data then loads it as it was saved, every value with it.
 */
Findings checkStateKeptWithoutData(const ProductUnderTest& product, const std::string& preset,
                                   const CheckOptions& options);

/**
 * The parameters a host keys automation and saved values by: an instance made without the
 * data announces the same list as one with it (names, ids, automation, the bypass at the
 * same index); given the preset's state and the host's writes, it keeps every value and
 * gives the writes back, so that an instance with the data back plays them, not bypassed.
 */
Findings checkParametersWithoutData(const ProductUnderTest& product, const std::string& preset,
                                    const CheckOptions& options);

/**
 * Damaged and foreign states restored: each is refused and the sound kept. A host state
 * the host itself cannot read leaves the previous state as it was; a component state the
 * plug-in cannot read is kept by it and given back as it came, until another state.
 */
Findings checkGarbageState(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options);

/** One check by name. */
struct Check
{
    const char* name;
    Findings (*run)(const ProductUnderTest&, const std::string&, const CheckOptions&);
};

/** Every check, in the order vantor-validate runs them. */
const std::vector<Check>& allChecks();

} // namespace Validate
