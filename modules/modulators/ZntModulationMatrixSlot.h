#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/utility/ZntUtility.h"
#include "framework/timer/DeferredUiCall.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

class ZntModulator;

// "@ModMatrixSlot", "Mod Matrix Slot": one row of a modulation matrix made of
// plain parameters. "Source" picks an output of a modulator and "Target" a
// parameter of any module, from the lists the product fixes in
// "modulationMatrixConfig.json"; the slot keeps exactly one link between them, and
// its other parameters set the link's mode, range, amount, switch, curve and curve
// amount. Whoever sets module parameters (host, scripts, editor) builds and edits
// the link.
//
// The slot names the modules it binds by uid and serial number and finds them
// again at every use, so a module removed without notice is never reached. Links
// are made and removed through the hub's requests, which the instrument carries out.
//
// Threads: parameter changes reach the slot wherever the module base hands them to
// its voice (the audio thread at the control tick, the UI thread during loads); the
// slot's work on links always runs on the UI thread: at once there, otherwise at the
// next main-timer tick.
class ZntModulationMatrixSlot : public ModuleKit<ZntModulationMatrixSlot, ZntUtility, "@ModMatrixSlot">
{
public:
    enum Parameter
    {
        Source = 3,        // which configured source: 0 none, then one position per entry
        Target = 4,        // which configured target, likewise
        Mode = 5,          // link polarity: "Scaled" … "Reverse Unipolar"
        Min = 6,           // link range minimum
        Max = 7,           // link range maximum
        Amount = 8,        // link amount
        Enabled = 9,       // link on above 0.5
        Shaper = 10,       // link curve: "Linear" … "Quantize75100"
        ShaperAmount = 11, // link curve amount
        NumParameters = 12
    };

    /** One configured choice: a module's uid and an output (sources) or parameter (targets); no uid names nothing. */
    struct Choice
    {
        std::string uid;
        std::int32_t index = 0;
    };

    class Voice : public ZntUtility::UtilityVoice
    {
    public:
        explicit Voice(ZntModulationMatrixSlot* module) : UtilityVoice(module), slot(module) {}

        /** Hands the change to the slot. */
        void setParameter(int index, float value, float previous) override;

    private:
        ZntModulationMatrixSlot* slot;
    };

    /** Reads the configuration from the project's main content. */
    ZntModulationMatrixSlot(InstrumentContext* instrument, const std::string& name);
    ~ZntModulationMatrixSlot() override;

    /** The module start, then the hub's link-removal notices keep the link number. */
    void start() override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** The module state and "linkNumber". */
    void getState(picojson::value& out) override;
    /** "linkNumber" (-1 when absent) and the module state, making and removing no link. */
    bool setState(picojson::value& in) override;
    using ZntUtility::setState;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    /** Binds source and target again from the parameters, making and removing no link. */
    void cachePresetParameters(int pass) override;

    /** A parameter change that reached the voice: Source and Target re-link, the others edit the link. */
    void handleParameterChange(int index, float value) noexcept;
    /** Resolves Source and Target and replaces the link when they changed (UI thread). */
    void updateLink();

    /** The choice (0 none, k entry k - 1) that value v selects among count entries. */
    static int choiceFor(float v, std::size_t count) noexcept;
    const std::vector<Choice>& getSources() const noexcept { return sources; }
    const std::vector<Choice>& getTargets() const noexcept { return targets; }
    std::int64_t getLinkNumber() const noexcept { return linkNumber; }
    /** The bound source modulator if it still lives, else null (UI thread). */
    ZntModulator* getSourceModulator() const;
    /** The bound target module if it still lives, else null (UI thread). */
    ZntPlugin* getTargetModule() const;
    Tamber::DeferredUiCall& getLinkWork() noexcept { return linkWork; }

private:
    // A module as the slot remembers it: its uid and its process-wide serial number.
    struct Bound
    {
        std::string uid;
        std::int64_t serial = 0;
        std::int32_t index = 0;
    };

    // What a choice resolved to; module null when nothing.
    struct Resolved
    {
        ZntPlugin* module = nullptr;
        std::int32_t index = 0;
    };

    void readConfiguration();
    Resolved resolveSource(float v) const;
    Resolved resolveTarget(float v) const;
    ZntPlugin* find(const Bound& bound) const;
    static bool sameAs(const Bound& bound, const Resolved& resolved) noexcept;
    void bind(const Resolved& source, const Resolved& target);
    void clearBinding() noexcept;
    /** linkNumber stays only while it names a link of the bound source to the bound target. */
    void checkLinkNumber();
    void applyLinkProperty(ZntModulator& modulator, int index, float value);
    void applyAllLinkProperties(ZntModulator& modulator);
    void runLinkWork();

    std::vector<Choice> sources;
    std::vector<Choice> targets;
    Bound source;
    Bound target;
    std::int64_t linkNumber = -1;
    std::atomic<bool> suppressLinkUpdates{false};

    // Work asked for off the UI thread: a re-link, and link properties by parameter.
    std::atomic<bool> relinkRequested{false};
    std::atomic<std::uint32_t> dirtyProperties{0};
    std::array<std::atomic<float>, NumParameters> requestedValues{};
    Tamber::DeferredUiCall linkWork;
};

} // namespace Znt
