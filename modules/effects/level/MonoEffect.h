#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/effects/ZntEffect.h"

#include <string>

namespace Znt {

// "@Mono": folds, extracts or swaps the two channels: one side copied to both, the
// sum at -3 or -6 dB, the difference at +3 or +6 dB, or the sides exchanged. Each
// output blends from its own input to the processed signal by "Dry/Wet", read once
// per block without smoothing. No settings.
class MonoEffect : public ModuleKit<MonoEffect, ZntEffect, "@Mono">
{
public:
    // The module's own parameter, after those of every effect.
    enum Parameter
    {
        Mode = 5, // one of the seven modes, value × 6 rounded
        NumParameters = 6
    };

    // The modes of "Mode", in value order.
    enum FoldMode
    {
        LeftOnly = 0,  // "L": the left input on both sides
        RightOnly = 1, // "R": the right input on both sides
        SumMinus3 = 2, // "L+R (-3dB)"
        SumMinus6 = 3, // "L+R (-6dB)"
        DiffPlus3 = 4, // "L-R (+3dB)"
        DiffPlus6 = 5, // "L-R (+6dB)"
        Swapped = 6,   // "Swapped"
        NumModes = 7
    };

    // One voice: the selected fold of both channels.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(MonoEffect* module) : ZntPlugin::ZntVoice(module) {}

        int getNumChannels() override { return 2; }
        /** Writes both outputs by the mode; a mode outside the seven writes nothing. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Mode" selects the fold. */
        void setParameter(int index, float value, float previous) override;

        int getMode() const noexcept { return mode; }

    private:
        int mode = -1;
    };

    MonoEffect(InstrumentContext* instrument, const std::string& name);
    ~MonoEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int) override { return false; }
    /** "Mode" as its mode's name. */
    std::string getParameterDisplay(int index, float value) override;

    /** The mode a normalised "Mode" value selects: int(value × 6 + 0.5). */
    static int modeForValue(float value) noexcept;
    /** The display name of a mode; empty outside the seven. */
    static const std::string& modeName(int mode);
};

} // namespace Znt
