/*
 * Runs the life of one module voice around values_, its working copy of the parameters. start
 * loads the module's values into it, starts a child voice of the custom feedback effect and sends
 * the values to setParameter. Modulation then enters through setModulation, where
 * replaceWorkingValue lets only changed values go on to setParameter and to the module's published
 * copy. finish drops the links and gives the child voice back; the observer callbacks forget the
 * child when it ends first.
 */
#include "engine/modules/base/ZntVoice.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/effects/ZntEffect.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>

namespace Znt {

// A negative parameter count is raised to 0 before the cast, because as std::size_t it would
// become a huge size for the working copy.
ZntPlugin::ZntVoice::ZntVoice(ZntPlugin* owner)
    : Tamber::IVoiceWithFadeout(owner), Tamber::ModulationTarget(
                                            static_cast<std::size_t>(std::max(owner->getNumParameters(), 0))),
      module(owner)
{
}

ZntPlugin::ZntVoice::~ZntVoice() = default;

void ZntPlugin::ZntVoice::applyModulations()
{
    // Most voices have no link: the check spares them the call every tick.
    if (firstConnection() != nullptr)
        Tamber::ModulationTarget::applyModulations();
    if (childVoice != nullptr)
        childVoice->applyModulations();
}

void ZntPlugin::ZntVoice::applyModulationsOncePerTick()
{
    if (module->getProcessingLevel() != 0)
    {
        // Every note that holds this voice passes it; only the first pass of a tick counts.
        const std::uint32_t tick = module->getControlTickCount();
        // passTick alone cannot tell a voice restarted within the tick of its last pass from one
        // already served, so start clears passedSinceStart and the first pass after it runs.
        if (passedSinceStart && passTick == tick)
            return;
        passTick = tick;
        passedSinceStart = true;
    }
    applyModulations();
}

void ZntPlugin::ZntVoice::addConnection(Tamber::ModulationLink* link)
{
    module->voicesNeedPass.store(true, std::memory_order_relaxed);
    Tamber::ModulationTarget::addConnection(link);
}

void ZntPlugin::ZntVoice::start()
{
    passedSinceStart = false;
    // The working copy got its size at construction; the smaller count keeps both loops inside
    // values_ if the module reports another number now.
    const int count = std::min(module->getNumParameters(), static_cast<int>(values_.size()));
    for (int i = 0; i < count; ++i)
        values_[static_cast<std::size_t>(i)] = module->getParameter(i);

    Tamber::IVoiceWithFadeout::start();

    // A child left from an earlier start is given back first, since the assignment below would
    // lose its pointer.
    releaseChildVoice();
    if (ZntEffect* effect = module->customFeedbackPlugin)
        childVoice = static_cast<ZntVoice*>(effect->startVoice(note, velocity, channel, this));

    // -1 marks "unknown" for the concrete voice: every parameter reaches it once.
    for (int i = 0; i < count; ++i)
    {
        values_[static_cast<std::size_t>(i)] = -1.0f;
        const float value = module->getParameter(i);
        if (value == -1.0f)
            continue;
        values_[static_cast<std::size_t>(i)] = value;
        setParameter(i, value, -1.0f);
        publishModulatedValue(i, value);
    }

    clearState();
}

void ZntPlugin::ZntVoice::finish()
{
    // Links go first, so no modulation source can still write to this voice once it has been
    // handed back.
    removeAllConnections();
    Tamber::IVoiceWithFadeout::finish();
    releaseChildVoice();
}

// childVoice is a plain pointer to a voice that can end on its own; clearing it keeps
// applyModulations and releaseChildVoice off a voice that is gone.
void ZntPlugin::ZntVoice::observedVoiceDestroyed(Tamber::IVoice* voice)
{
    if (voice != nullptr && voice == childVoice)
        childVoice = nullptr;
}

void ZntPlugin::ZntVoice::observedVoiceFinished(Tamber::IVoice* voice)
{
    if (voice != nullptr && voice == childVoice)
        childVoice = nullptr;
}

float ZntPlugin::ZntVoice::getOwnerParameter(int index)
{
    return module->getParameter(index);
}

bool ZntPlugin::ZntVoice::isOwnerParameterBipolar(int index)
{
    return module->isParameterBipolar(index);
}

void ZntPlugin::ZntVoice::applyAllParameters()
{
    // Sends the working copy and not the module's values, so modulation in force survives. The
    // previous value of -1 is the same marker that start passes.
    clearState();
    for (std::size_t i = 0; i < values_.size(); ++i)
        setParameter(static_cast<int>(i), values_[i], -1.0f);
    clearState();
}

void ZntPlugin::ZntVoice::resetToFresh()
{
    endModulations();
    clearForReset();
}

void ZntPlugin::ZntVoice::applyInitialModulations()
{
    // The qualified call passes this voice's own links only; the class's override would go on to
    // the child voice.
    if (observer == nullptr)
        Tamber::ModulationTarget::applyModulations();
}

void ZntPlugin::ZntVoice::setModulation(int index, float value)
{
    float previous = 0.0f;
    if (!replaceWorkingValue(index, value, previous))
        return;
    setParameter(index, value, previous);
    publishModulatedValue(index, value);
}

void ZntPlugin::ZntVoice::setBypassed(bool bypassed)
{
    if (!bypassed || childVoice == nullptr || childVoice->module->isBypassed())
        return;
    // The child's own reaction to a bypass (clearing its tail) runs once, without
    // leaving it bypassed.
    childVoice->setBypassed(true);
    childVoice->setBypassed(false);
}

ZntPlugin::ZntVoice* ZntPlugin::ZntVoice::findVoiceOfModule(std::int64_t id)
{
    if (id == module->getSerialNumber())
        return this;
    return childVoice != nullptr ? childVoice->findVoiceOfModule(id) : nullptr;
}

void ZntPlugin::ZntVoice::setParameter(int, float, float) {}

float ZntPlugin::ZntVoice::getParameterValue(int index)
{
    return module->getParameter(index);
}

bool ZntPlugin::ZntVoice::isParameterBipolar(int index)
{
    return module->isParameterBipolar(index);
}

const Tamber::TuningScale& ZntPlugin::ZntVoice::getTuningScale() const
{
    return module->instrument != nullptr ? module->instrument->getTuningScale() : Tamber::TuningScale::defaultScale();
}

bool ZntPlugin::ZntVoice::replaceWorkingValue(int index, float value, float& previous) noexcept
{
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
        return false;
    float& slot = values_[static_cast<std::size_t>(index)];
    // With 0.25 stored, a new 0.5 returns true and reports 0.25 as previous; a second 0.5 returns
    // false and goes no further.
    if (slot == value)
        return false;
    previous = slot;
    slot = value;
    return true;
}

void ZntPlugin::ZntVoice::publishModulatedValue(int index, float value)
{
    VoiceManagerHolder::Reader manager(module);
    if (!manager)
        return;
    // With three notes held only the newest one writes, so the single module-wide value follows
    // one note and does not jump between them.
    if (manager->getNumActiveVoices() == 0 || manager->getLastActiveVoice() == this)
        module->setModulatedValue(index, value);
}

void ZntPlugin::ZntVoice::releaseChildVoice()
{
    // The member is cleared before the release, so an observer callback arriving during it finds
    // no child to match.
    ZntVoice* child = childVoice;
    childVoice = nullptr;
    if (child != nullptr)
        child->release();
}

} // namespace Znt
