/*
 * Turns four knob parameters into smoothed modulation outputs. A voice receives each knob value in
 * setParameter(), applies the linked-mode rules and hands it to that knob's smoother;
 * notifySource() then moves the outputs towards their targets once per control tick. The settings
 * object holds what the module and its voices share: control types, smoothing times, displays and
 * action scripts. A knob set above 0.5 also posts its script to the UI thread, where the text is
 * looked up by knob number. Knobs count from 0 in the code but from 1 in saved keys and names.
 */
#include "modules/modulators/ZntMacroControl.h"

#include "engine/modules/context/ModuleEvents.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace Znt {

namespace {

// Knob 0 with prefix "k" gives "k1". Saved states depend on these keys, so the + 1 must stay the
// same for reading and writing.
std::string key(const char* prefix, int knob)
{
    return fmt::format("{}{}", prefix, knob + 1);
}

// Runs on the UI thread: the knob's own script text goes to the hub as it is,
// nothing is added to it.
void runActionScript(void* module, void* knob)
{
    auto* macro = static_cast<ZntMacroControl*>(module);
    // The pointer argument carries the knob number itself and is never dereferenced;
    // postActionScript() packs it the same way.
    const auto index = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(knob));
    if (index >= static_cast<std::size_t>(ZntMacroControl::numKnobs))
        return;
    // A copy, so the text stays intact while it runs even if the knob's setting is replaced
    // meanwhile.
    std::string script = macro->macroSettings().knobs[index].actionScript;
    ModuleEvents* hub = macro->getModuleEvents();
    if (!script.empty() && hub != nullptr)
        hub->evaluateScript.fire(script);
}

} // namespace

// Settings -------------------------------------------------------------------------------------------------------

void ZntMacroControl::ZntMacroControlSettings::reset()
{
    knobs = {};
    linkedMode = false;
    disconnectKnob2InLinkedMode = true;
}

void ZntMacroControl::ZntMacroControlSettings::listStateMembers(StateMembers& members)
{
    for (int i = 0; i < numKnobs; ++i)
        OutputDisplay::listNames(members, i + 1);
}

void ZntMacroControl::ZntMacroControlSettings::getState(picojson::value& out)
{
    // Anything but an object is replaced by an empty one, since get<object>() needs that type. An
    // existing object keeps its other members, so state already written there survives.
    if (!out.is<picojson::object>())
        out = picojson::value(picojson::object{});
    auto& object = out.get<picojson::object>();
    for (int i = 0; i < numKnobs; ++i)
    {
        const Knob& knob = knobs[static_cast<std::size_t>(i)];
        object[key("k", i)] = picojson::value(knob.controlType);
        object[key("s", i)] = picojson::value(knob.actionScript);
        object[key("t", i)] = Tamber::jsonNumber(knob.smoothingTimeMs);
        knob.display.write(object, i + 1);
    }
    object["linkedMode"] = picojson::value(linkedMode);
    object["disconnectKnob2InLinkedMode"] = picojson::value(disconnectKnob2InLinkedMode);
}

bool ZntMacroControl::ZntMacroControlSettings::setState(picojson::value& in)
{
    // Resetting first keeps the previous state from showing through in members that the reads
    // below leave untouched.
    reset();
    using namespace Tamber::Json;
    for (int i = 0; i < numKnobs; ++i)
    {
        Knob& knob = knobs[static_cast<std::size_t>(i)];
        readInteger(in, key("k", i), knob.controlType);
        readString(in, key("s", i), knob.actionScript);
        readFloat(in, key("t", i), knob.smoothingTimeMs);
        knob.display.read(in, i + 1);
    }
    readBool(in, "linkedMode", linkedMode);
    readBool(in, "disconnectKnob2InLinkedMode", disconnectKnob2InLinkedMode);
    return true;
}

// Module -----------------------------------------------------------------------------------------------------------

ZntMacroControl::ZntMacroControl(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<ZntMacroControlSettings>());
}

ZntMacroControl::~ZntMacroControl() = default;

std::string ZntMacroControl::getModulationOutputName(int index)
{
    return index >= 0 && index < numKnobs ? fmt::format("V{}", index + 1) : std::string();
}

std::string ZntMacroControl::getParameterName(int index)
{
    // Asking for the output's name keeps parameter and output in step: parameter 8 is knob 1 and
    // takes the name of output 1, whatever it was renamed to.
    if (index >= Knob1 && index <= Knob4)
        return getOutputName(index - Knob1);
    return ZntModulator::getParameterName(index);
}

float ZntMacroControl::getParameterDefaultValue(int index)
{
    return index >= Knob1 ? 0.0f : ZntModulator::getParameterDefaultValue(index);
}

std::int64_t ZntMacroControl::getControlType(int knob) const noexcept
{
    // An unknown knob reports type 0, which counts as continuous and unipolar.
    return knob >= 0 && knob < numKnobs ? macroSettings().knobs[static_cast<std::size_t>(knob)].controlType : 0;
}

int ZntMacroControl::getControlSteps(int knob) const noexcept
{
    if (knob < 0 || knob >= numKnobs)
        return 100;
    const auto& steps = macroSettings().knobs[static_cast<std::size_t>(knob)].display.steps;
    // Counts the intervals between entries: five step texts give 4, a single one gives 0.
    return steps.empty() ? 100 : static_cast<int>(steps.size()) - 1;
}

float ZntMacroControl::getSmoothingTime(int knob) const noexcept
{
    return knob >= 0 && knob < numKnobs ? macroSettings().knobs[static_cast<std::size_t>(knob)].smoothingTimeMs : 0.0f;
}

bool ZntMacroControl::isParameterBipolar(int index)
{
    if (index >= Knob1 && index <= Knob4)
    {
        const std::int64_t type = getControlType(index - Knob1);
        return type == 3 || type == 5;
    }
    return ZntModulator::isParameterBipolar(index);
}

void ZntMacroControl::adjustParameterValue(int index, float& value)
{
    // The base adjusts first, so the switch threshold below judges the final value. Exactly 0.5
    // goes to 0, which agrees with setKnob(), where only values above 0.5 post the script.
    ZntModulator::adjustParameterValue(index, value);
    if (index >= Knob1 && index <= Knob4)
    {
        const std::int64_t type = getControlType(index - Knob1);
        if (type == 1 || type == 2)
            value = value <= 0.5f ? 0.0f : 1.0f;
    }
}

std::string ZntMacroControl::getParameterDisplay(int index, float value)
{
    if (index < Knob1 || index > Knob4)
        return ZntModulator::getParameterDisplay(index, value);
    const int knob = index - Knob1;
    // The display takes the knob counted from 0, unlike its read and write calls. An empty text
    // means it has nothing to show, and the base's display is used.
    std::string text = macroSettings().knobs[static_cast<std::size_t>(knob)].display.describe(*this, knob, value);
    if (!text.empty())
        return text;
    return ZntModulator::getParameterDisplay(index, value);
}

std::vector<std::int64_t> ZntMacroControl::getControlTypes() const
{
    std::vector<std::int64_t> types;
    for (int i = 0; i < numKnobs; ++i)
        types.push_back(getControlType(i));
    return types;
}

std::vector<std::int32_t> ZntMacroControl::getControlStepsList() const
{
    std::vector<std::int32_t> steps;
    for (int i = 0; i < numKnobs; ++i)
        steps.push_back(getControlSteps(i));
    return steps;
}

void ZntMacroControl::setControlTypes(const std::vector<std::int64_t>& types)
{
    auto& settings = static_cast<ZntMacroControlSettings&>(*getSettings());
    // Stops at the shorter of the two lists, so surplus types are ignored.
    for (std::size_t i = 0; i < types.size() && i < settings.knobs.size(); ++i)
        settings.knobs[i].controlType = types[i];
    notifyVoicesSettingsChanged();
}

void ZntMacroControl::postActionScript(int knob) noexcept
{
    if (knob < 0 || knob >= numKnobs || events == nullptr)
        return;
    // The audio thread sets knobs too: what crosses to the UI thread is the module and
    // the knob's number, never text (no allocation here, no script built from data).
    events->postToUiThread(&runActionScript, this, reinterpret_cast<void*>(static_cast<std::uintptr_t>(knob)));
}

// Voice -------------------------------------------------------------------------------------------------------------

void ZntMacroControl::Voice::setKnob(int knob, float x) noexcept
{
    auto& smoother = knobs[static_cast<std::size_t>(knob)];
    smoother.setTarget(x);
    // With a coefficient of 0 the output takes the value at once instead of waiting for the next
    // control tick.
    if (smoother.getCoefficient() == 0.0f)
        outputs[static_cast<std::size_t>(knob)] = x;
    // Tests the value being set, not a crossing: going from 0.6 to 0.8 posts the script again.
    // Values passed on by linked mode count too.
    if (x > 0.5f)
        macro->postActionScript(knob);
}

void ZntMacroControl::Voice::setParameter(int index, float x, float previous)
{
    ModulatorVoice::setParameter(index, x, previous);
    if (index < Knob1 || index > Knob4)
        return;
    const int knob = index - Knob1;
    if (macro->isLinkedMode())
    {
        // The incoming value counts when the first knob itself moves; otherwise its current output
        // decides, which may still be gliding towards its target.
        const float first = index == Knob1 ? x : outputs[0];
        if (first > 0.5f)
        {
            // While linked, the third knob's own changes are dropped here, so it moves only with
            // the second. With the setting off, it can still be set directly until the second knob
            // moves again.
            if (index == Knob3 && macro->isKnob2DisconnectedInLinkedMode())
                return;
            if (index == Knob2)
                setKnob(2, x); // the third knob follows the second
            else if (index == Knob1)
                setKnob(2, outputs[1]);
        }
    }
    setKnob(knob, x);
}

void ZntMacroControl::Voice::start()
{
    // Whatever reads the outputs during the base start sees idle values; settingsChanged() then
    // overwrites them with the smoothers' targets.
    for (int i = 0; i < numKnobs; ++i)
        outputs[static_cast<std::size_t>(i)] = macro->getIdleOutputValue(i);
    ModulatorVoice::start();
    settingsChanged();
}

void ZntMacroControl::Voice::settingsChanged()
{
    // Control ticks per second, the rate at which notifySource() steps the smoothers: 48000 Hz
    // with blocks of 32 samples would give 1500. Using the sample rate here would make the glides
    // far too slow.
    const float controlRate = macro->getSampleRate() * macro->getInverseControlBlockSize();
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& smoother = knobs[static_cast<std::size_t>(i)];
        smoother.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(macro->getSmoothingTime(i), controlRate));
        // Ends any glide in progress, so smoother and output agree under the new coefficient.
        smoother.snap();
        outputs[static_cast<std::size_t>(i)] = smoother.getTarget();
    }
}

void ZntMacroControl::Voice::notifySource()
{
    for (std::size_t i = 0; i < knobs.size(); ++i)
    {
        auto& smoother = knobs[i];
        if (smoother.isSettled())
        {
            outputs[i] = smoother.getTarget();
            continue;
        }
        // The tick that settles shows the stepped value; the target from the next one.
        const float v = smoother.step();
        smoother.settle();
        outputs[i] = v;
    }
}

} // namespace Znt
