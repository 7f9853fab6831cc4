#pragma once

#include "platform/vst2/AudioEffectX.h"

#include <atomic>
#include <string>

namespace Znt {

// STAND-IN until the engine shell provides the product engine and its entry point:
// a pass-through VST2 effect, so the bundle, the hosting instance and the VST3 test
// host can be built and checked end to end. Stereo audio passes through one gain
// (unity at its default), MIDI passes back to the host, the gain is its state chunk
// and it bypasses itself. It goes away when the engine shell lands.
//
// Threads: processing and events on the audio thread; everything else on the host's
// message thread. The gain and the bypass switch are atomics.
class StandInEngine final : public AudioEffectX
{
public:
    /** Its single parameter. */
    enum Parameter : int32_t
    {
        gain, // output gain, 0 .. 2 linear over the normalised range; 0.5 is unity
        numParameters
    };

    explicit StandInEngine(audioMasterCallback host);

    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void processDoubleReplacing(double** inputs, double** outputs, int32_t frames) override;
    int32_t processEvents(VstEvents* events) override;

    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterName(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;

    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;

    bool setBypass(bool onOff) override;
    int32_t canDo(char* text) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override { return 1; }
    int32_t getPlugCategory() override { return kPlugCategEffect; }

private:
    template <typename Sample>
    void processSamples(Sample** inputs, Sample** outputs, int32_t frames) noexcept;

    std::atomic<float> gainValue{0.5f};
    std::atomic<bool> bypassed{false};
    std::string chunk;
};

/** Creates one stand-in engine and answers its record. */
AEffect* standInEntryPoint(audioMasterCallback host);

} // namespace Znt
