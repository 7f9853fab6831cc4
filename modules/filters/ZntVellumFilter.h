#pragma once

#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/kernels/VellumKernelBase.h"
#include "modules/filters/shared/FilterVoice.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Znt::Filter {

// The family of the Vellum filter modules ("@VLMFVA1", "@VLMFSVF", "@VLMFKorg35",
// "@VLMFTarrow", "@VLMFDiode"): virtual-analog filters whose cutoff is a note of the
// default tuning scale, with a resonance control on all but the one-pole, one switch
// on some, and a choice of output tap. No settings object; each voice runs one stereo
// kernel of its design, both channels in one vector pass, with the tap chosen once
// per block. What differs between the five is their Layout and their kernel.
class ZntVellumFilter : public ZntFilter
{
public:
    // The first parameter of every module of the family.
    enum CommonParameter
    {
        Cutoff = 5 // note value × 127 of the default tuning scale
    };

    // Where a module keeps its parameters: the indices of its own after "Cutoff" (-1
    // for none), and the names of its taps.
    struct Layout
    {
        int numParameters;
        int rez = -1;    // "Rez": Q = 9 v + 1
        int toggle = -1; // "Bass Comp" or "SEM"
        const char* toggleName = "";
        bool toggleIsSwitch = false; // "SEM" shows ON/OFF; "Bass Comp" a percentage
        int output = -1;             // "Output": the tap
        std::span<const char* const> taps;
    };

    // One filter voice over a kernel of the design.
    template <class Kernel>
    class Voice : public FilterVoice<>
    {
    public:
        explicit Voice(ZntVellumFilter* module) : FilterVoice<>(module), filter(module) {}

        /** Takes a changed cutoff or resonance, then filters the block at its tap, mixing by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Cutoff and Rez recompute the kernel at the next block; the switch and the tap act at once. */
        void setParameter(int index, float value, float previous) override;
        /** Silence in the kernel at the module's rate. */
        void clearState() override { kernel.reset(filter->getSampleRate()); }

        const Kernel& getKernel() const noexcept { return kernel; }
        std::int64_t getTap() const noexcept { return tap; }
        float getCutoff() const noexcept { return fc; }
        float getQ() const noexcept { return q; }

    private:
        void applyCoefficients() noexcept;

        ZntVellumFilter* filter;
        std::int64_t tap = 0;
        float fc = 100.0f;
        float q = 1.0f;
        bool coefficientsDirty = true;
        Kernel kernel;
    };

    ZntVellumFilter(InstrumentContext* instrument, const std::string& name, const Layout& layout);

    int getNumParameters() override { return layout.numParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    bool affectsResponse(int index) override { return index >= Cutoff && index < layout.numParameters; }

    /** The cutoff in Hz of a normalised Cutoff value: note value × 127 of the default scale. */
    static float cutoffToFrequency(float value);
    /** The tap an "Output" value selects (values beyond 0..1 select the nearest end). */
    std::int64_t tapOf(float value) const noexcept;
    const Layout& getLayout() const noexcept { return layout; }

protected:
    /** The response of a kernel at rest at the stored values (no Dry/Wet). */
    template <class Kernel>
    void fillImpulseResponse(std::vector<float>& buffer);

    /** Takes the cutoff, resonance and switch of stored or working values into a kernel. */
    template <class Kernel>
    static void setUpKernel(Kernel& kernel, float cutoff, float q, float toggle);

private:
    Layout layout;
};

// The module class of one kernel: its voices and its impulse response.
template <class Kernel>
class ZntVellumFilterOf : public ZntVellumFilter
{
public:
    using Voice = ZntVellumFilter::Voice<Kernel>;
    using ZntVellumFilter::ZntVellumFilter;

    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    void computeImpulseResponse(std::vector<float>& buffer) override { fillImpulseResponse<Kernel>(buffer); }
};

} // namespace Znt::Filter
