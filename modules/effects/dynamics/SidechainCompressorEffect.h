#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "modules/effects/dynamics/CompressorEffect.h"

#include <string>
#include <vector>

namespace Znt {

class SidechainGainEffect;

// "@SidechainCompressor": the compressor's detector, gain computer, glides, make-up,
// curve and outputs run on the signal that controls the ducking (the key), which
// passes on unchanged; the gain the compressor would have applied goes, sample by
// sample, into a gain buffer that "@SidechainGain" modules apply to another signal.
// Parameters, settings and texts are the compressor's, except that the ratio reads
// as an inverse ratio upwards and the knee shows its unit.
//
// Threads: the gain buffer is written by this module's voices and read by the linked
// gain modules' voices, all on the audio thread, without a lock. Gain modules link
// and unlink on the UI thread; when this module goes, every gain module still linked
// lets go of it (and waits for its renders to leave the buffer) before it is freed.
class SidechainCompressorEffect : public ModuleRow<SidechainCompressorEffect, CompressorEffect, "@SidechainCompressor">
{
public:
    // A compressor voice whose gain goes into the module's gain buffer instead of its output.
    class Voice : public CompressorEffect::Voice
    {
    public:
        explicit Voice(SidechainCompressorEffect* module) : CompressorEffect::Voice(module), sidechain(module) {}

        /** Passes the key on; gain j of the call goes to buffer element j, whatever the offset. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;

    private:
        SidechainCompressorEffect* sidechain;
    };

    SidechainCompressorEffect(InstrumentContext* instrument, const std::string& name);
    /** Every gain module still linked lets go first. */
    ~SidechainCompressorEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;
    /** The compressor's start, then a gain buffer of one control block, all at unity. */
    void start() override;
    /** The compressor's texts; upwards the ratio shows as the inverse ratio, the knee with "dB". */
    std::string getParameterDisplay(int index, float value) override;

    /** The gains of the last rendered sub-block from element 0; unity after start. Audio thread. */
    const float* getGainBuffer() const noexcept { return gainBuffer.data(); }
    /** Elements of the gain buffer: the control block once started, 0 before. */
    int getGainBufferSize() const noexcept { return static_cast<int>(gainBuffer.size()); }

    /** A gain module now applies this module's gains (UI thread). */
    void addFollower(SidechainGainEffect* follower);
    /** A gain module no longer does (UI thread). */
    void removeFollower(SidechainGainEffect* follower) noexcept;

private:
    std::vector<float> gainBuffer;
    std::vector<SidechainGainEffect*> followers;
};

} // namespace Znt
