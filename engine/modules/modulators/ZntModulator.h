#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "framework/events/Event.h"
#include "engine/project/parameters/ParameterTargets.h"
#include "framework/modulation/ModulationLinksModel.h"
#include "framework/modulation/ModulationSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

// The kind base of modules that produce control values: LFOs, envelopes, curves,
// macro controls and value arithmetic. Its voices are modulation sources; its
// links (saved with the module) say which output drives which parameter of which
// module. Links are created and removed through requests on the engine hub, which
// the instrument carries out by calling back here, so that whoever owns the link
// bookkeeping (undo, host parameters) sees every change.
//
// Threads: link operations, state, start and level changes run on the UI thread;
// while connections are made or unlinked there, audio processing is held off
// through the instrument. The voices run on the audio thread.
class ZntModulator : public ZntPlugin, public ModulatorLinks
{
public:
    // The parameters every modulator adds to the common ones.
    enum ModulatorParameter
    {
        ModAmount = 3,             // output level; bipolar for bipolar modulators
        Freeze = 4,                // above 0.5 the outputs hold their last values
        NumModulatorParameters = 7 // 5 and 6 are placeholders; a modulator's own begin at 7
    };

    // A voice of a modulator: a module voice and the source of the links that go
    // out of it.
    class ModulatorVoice : public ZntPlugin::ZntVoice, public Tamber::ModulationSource
    {
    public:
        explicit ModulatorVoice(ZntModulator* module);

        int getNumChannels() override { return 1; }
        /** A modulator writes no audio. */
        bool render(float**, float**, int, int) noexcept override { return true; }
        /** Active unless the module is bypassed, then the module-voice start. */
        void start() override;
        /** Unlinks and returns every outgoing connection, then the module-voice finish. */
        void finish() override;
        /** The module-voice reaction, then active follows the bypass. */
        void setBypassed(bool bypassed) override;
        /** The parameters take their modulated values, then (unless frozen) the outputs are computed. */
        void applyModulations() override;
        /** "Mod amount"; a bypassed modulator gives its neutral level (0.5 bipolar, 0 unipolar). */
        float getOutputLevel() override;
        /** The modulator's bipolar flag. */
        int getOutputKind() override;

        ZntModulator* getModulator() const noexcept { return modulator; }

    private:
        ZntModulator* modulator;
    };

    ZntModulator(InstrumentContext* instrument, const std::string& name);
    ~ZntModulator() override;

    // Module operations ---------------------------------------------------------------------

    /** The module start, then the hub subscriptions that keep links up to date. */
    void start() override;
    void stop() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 1; }
    int getNumParameters() override { return NumModulatorParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The module state plus "links", "o", "bp" and "customOutputs". */
    void getState(picojson::value& out) override;
    /** Removes the links, applies the module state, then keeps the saved links for pass 1 of the load. */
    bool setState(picojson::value& in) override;
    using ZntPlugin::setState;
    /** Adds "bp" as a switch, "customOutputs", and the links: older keys, what each must give and what it names. */
    void listStateMembers(StateMembers& members) override;
    /** Modulators run once per control block. */
    float getCpuCostPerVoice() override;
    /** The copy modulates the same targets. */
    ZntPlugin* duplicate() override;
    /** Links are torn down around the rebuild and made again for the new voices. */
    void rebuildVoices(bool notify, bool restart) override;
    /** Raises the hub's modulator-changed event. */
    void notifyChanged() override;
    /** Pass 1 rebuilds the links of a loaded state, once every target exists. */
    void cachePresetParameters(int pass) override;
    /** Sets the level and rebuilds the voices (no support check), then announces the new level. */
    void changeProcessingLevel(std::uint8_t level) override;

    // Outputs ------------------------------------------------------------------------------------

    virtual int getNumModulationOutputs() { return 1; }
    virtual std::string getModulationOutputName(int index);
    /** The value reported while the modulator has no voice. */
    virtual float getIdleOutputValue(int index);
    /** The first active voice's output value, else the idle value. */
    virtual float getModulatorOutput(int index);
    /** Envelopes answer true: a layer may take them as its layer envelope. */
    virtual bool isLayerEnvelopeCandidate() { return false; }
    /** True when saved names replace the built-in ones. */
    virtual bool hasCustomOutputNames() { return false; }
    /** Every link that names old targets new. */
    virtual void renameLinkTargets(const std::string& oldName, const std::string& newName);
    /** An effect rebuilt its voices: links to it are made again (or dropped, see onModulatorChanged). */
    virtual void onEffectChanged(ZntEffect* effect);
    /** A modulator rebuilt its voices: links to it are made again, or dropped when this per-voice modulator cannot
     * reach its new global voice. */
    virtual void onModulatorChanged(ZntModulator* modulator);

    /** The saved custom name of an output; empty when there is none. */
    std::string getOutputNameAt(int index) const;
    /** The custom name when there is one, else the built-in name. */
    std::string getOutputName(int output);
    /** How the first enabled, connected link of an output shows its target when the output takes value; empty when
     * none. */
    std::string describeLinkTargets(int output, float value);

    // Links ------------------------------------------------------------------------------------

    /** Adds a link (and its global connection when one applies); a null target does nothing. */
    void addModulationLink(ZntPlugin* target, int targetParameter, int sourceOutput);
    /** Adds a link copying a record, to the module its target name finds. */
    void addModulationLinkFromModel(Tamber::ModulationLinkModel* link);
    /** Unlinks the link's connections, announces and erases it. */
    void removeModulationLink(int index);
    /** Asks for the removal of every link, last first. */
    void removeAllLinks();
    /** Replaces the links by those of saved, each through a creation request. */
    void recreateLinks(const Tamber::ModulationLinksModel& saved);

    void enableLink(int index, bool on);
    void setLinkAmount(int index, float value);
    void setLinkCurveParameter(int index, float value);
    void setLinkCurve(int index, int curve);
    void setLinkMode(int index, int polarity);
    void setLinkMin(int index, float value);
    void setLinkMax(int index, float value);
    /** Sets a link's range and announces it (the script's "setLinkRange"). */
    void setLinkRange(int index, float minimum, float maximum);
    /** A host parameter mapped onto a link property changed; nothing in the base. */
    virtual void linkParameterChanged(int index) { (void)index; }

    // The script face ("createLink" and "removeLink"; the rest reads the links model).

    /** Requests a link to the module named targetName; the link count afterwards, -1 without such a module. */
    int scriptCreateLink(int output, const std::string& targetName, int parameter);
    /** Requests the removal of a link the scripts may remove. */
    void scriptRemoveLink(int index);
    /**
     * The members of the modulator class of a script context (which the engine links
     * below the module class): outputs and links ("getModulatorOutput", "numLinks", "createLink", "setLinkRange", ...).
     * False when the context cannot take it. UI thread, once per context.
     */
    static bool registerScriptClass(duk_context* ctx);

    /** The links, for the editor and the index-based accessors. */
    const Tamber::ModulationLinksModel& getLinks() const noexcept { return links; }

    // Host parameters drive link properties through these (UI thread).
    int getNumModulationLinks() override { return static_cast<int>(links.size()); }
    Tamber::ModulationLinkModel* getModulationLink(int index) override
    {
        return validLinkIndex(index) ? links.getLink(static_cast<std::size_t>(index)).get() : nullptr;
    }

    std::size_t getNumLinks() const noexcept { return links.size(); }
    bool isBipolar() const noexcept { return bipolar != 0; }
    void setBipolar(bool on) noexcept { bipolar = on ? 1u : 0u; }
    bool hasPendingLinks() const noexcept { return pendingLinks != nullptr; }

    /** The links model's change notice (the current link count), on the UI thread. */
    picoevents::Event<int> linksChanged;

protected:
    /** Posts the links-changed notice: at once on the UI thread, queued from others, skipped without listener. */
    void postLinksChanged();
    /** The first voice of the pool (active or not) as a modulator voice, or null. */
    ModulatorVoice* firstPoolVoice() const;

    Tamber::ModulationLinksModel links;
    std::unique_ptr<picojson::value> pendingLinks;
    std::uint32_t bipolar = 0;
    std::vector<std::string> customOutputNames;
    std::int32_t o = 0;

private:
    void addLink(ZntPlugin* target, int targetParameter, int sourceOutput, const Tamber::ModulationLinkModel* model);
    void connectGlobally(ZntPlugin* target, int targetParameter, std::size_t index);
    // True when a saved link names a parameter target has, an output of this module, a polarity and a curve.
    bool canAct(const Tamber::ModulationLinkModel& link, ZntPlugin& target);
    void onLinkedModuleChanged(ZntPlugin* module);
    bool validLinkIndex(int index) const noexcept
    {
        return index >= 0 && static_cast<std::size_t>(index) < links.size();
    }
};

} // namespace Znt
