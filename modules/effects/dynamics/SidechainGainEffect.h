#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/effects/ZntEffect.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Znt {

class SidechainCompressorEffect;

// "@SidechainGain": multiplies its input by the gains of one "@SidechainCompressor"
// of the same instance (its source), scaled by "Dry/Wet": g = 1 + (gain - 1) × mix.
// It names the source by uid, saved as "sidechainUid", looked up when a state or
// preset is read and forgotten when the source is removed; without a source the
// audio passes unchanged. It has no parameters or settings of its own.
//
// Threads: state, look-ups and the removal event run on the UI thread; the voices
// read the source on the audio thread. The source pointer is atomic and the voices
// hold the module's reader count while they use the source's gains, so clearing the
// link waits until no render reads them: the source may be freed once it returns.
class SidechainGainEffect : public ModuleRow<SidechainGainEffect, ZntEffect, "@SidechainGain">
{
public:
    // One voice: both channels times the source's gains.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(SidechainGainEffect* module) : ZntPlugin::ZntVoice(module), owner(module) {}

        int getNumChannels() override { return 2; }
        /** Sample j of the call times (source gain j - 1) × mix + 1; unchanged without a source. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;

    private:
        SidechainGainEffect* owner;
    };

    SidechainGainEffect(InstrumentContext* instrument, const std::string& name);
    /** Unlinks from the source (never touches its gains). */
    ~SidechainGainEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;

    /** The framework's start, then the removal of the source is followed. */
    void start() override;
    /** The module state with "sidechainUid": the linked source's uid, else "". */
    void getState(picojson::value& out) override;
    /** "sidechainUid" names the source compressor: a uid no module has is damage. */
    void listStateMembers(StateMembers& members) override;
    /** The module state; the link is dropped and "sidechainUid" waits to be looked up. */
    bool setState(picojson::value& in) override;
    using ZntEffect::setState;
    /** Once every module of a preset exists (pass 1), the uid the state named is looked up. */
    void cachePresetParameters(int pass) override;
    /**
     * Links to the module of that uid when it is a sidechain compressor; another kind
     * of module leaves no source; an unknown uid changes nothing. The waiting uid stays.
     */
    void setSource(const std::string& uid);

    /** The linked source; null when none. */
    SidechainCompressorEffect* getSource() const noexcept { return source.load(); }
    /** The uid a state named, waiting to be looked up (kept after a look-up). */
    const std::string& getSourceUid() const noexcept { return sourceUid; }

    /** The source is going: the link is dropped like a removal (called by the source, UI thread). */
    void sourceDestroyed(SidechainCompressorEffect* going) noexcept;

private:
    // Links to target (null: no source), waiting until no render reads the old one.
    void link(SidechainCompressorEffect* target);
    void onModuleRemoved(const std::string& uid);

    std::atomic<SidechainCompressorEffect*> source{nullptr};
    std::string sourceUid;
    // Voices reading the source's gains (audio thread).
    std::atomic<std::int32_t> sourceUsers{0};
};

} // namespace Znt
