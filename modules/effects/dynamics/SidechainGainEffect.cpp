/*
 * Multiplies two channels by gains that another module computed, and manages the link to that
 * module across threads. A saved link arrives as a uid in setState and becomes a pointer in
 * cachePresetParameters. The UI thread changes the pointer first and then waits for the reader
 * count to reach zero, while a voice raises the count first and then loads the pointer.
 */
#include "modules/effects/dynamics/SidechainGainEffect.h"

#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"
#include "framework/json/JsonMembers.h"
#include "modules/effects/dynamics/SidechainCompressorEffect.h"
#include "platform/CpuPause.h"

#include <algorithm>
#include <cassert>

namespace Znt {

SidechainGainEffect::SidechainGainEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name)
{
}

SidechainGainEffect::~SidechainGainEffect()
{
    // The source holds raw pointers to its followers, so its list must not keep this one after
    // destruction.
    if (SidechainCompressorEffect* current = source.exchange(nullptr))
        current->removeFollower(this);
}

Tamber::IVoiceManager* SidechainGainEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

void SidechainGainEffect::start()
{
    ZntEffect::start();
    if (ModuleEvents* hub = getModuleEvents())
        subscribe(hub->moduleRemoved, [this](const std::string& uid) { onModuleRemoved(uid); });
}

void SidechainGainEffect::getState(picojson::value& out)
{
    ZntEffect::getState(out);
    const SidechainCompressorEffect* current = source.load();
    out.get<picojson::object>()["sidechainUid"] =
        picojson::value(current != nullptr ? current->getUID() : std::string());
}

void SidechainGainEffect::listStateMembers(StateMembers& members)
{
    ZntEffect::listStateMembers(members);
    members.namesModule("sidechainUid");
}

bool SidechainGainEffect::setState(picojson::value& in)
{
    const bool ok = ZntEffect::setState(in);
    // The old link goes even if the base state failed to load; the new uid is only stored, since
    // its module may not exist yet.
    link(nullptr);
    sourceUid = Tamber::Json::stringOr(in, "sidechainUid", std::string());
    return ok;
}

void SidechainGainEffect::cachePresetParameters(int pass)
{
    ZntEffect::cachePresetParameters(pass);
    if (pass == 1 && !sourceUid.empty())
        setSource(sourceUid);
}

void SidechainGainEffect::setSource(const std::string& uid)
{
    Tamber::InternalPluginRegistry* registry = instrument != nullptr ? instrument->getModuleRegistry() : nullptr;
    Tamber::InternalPlugin* found = registry != nullptr ? registry->get(uid, nullptr) : nullptr;
    if (found == nullptr)
        return;
    // Any other kind of module, a plain compressor included, has no gain buffer.
    link(dynamic_cast<SidechainCompressorEffect*>(found));
}

void SidechainGainEffect::sourceDestroyed(SidechainCompressorEffect* going) noexcept
{
    if (source.load() != going)
    {
        // The source's destructor loops until its follower list is empty, so even a stale entry
        // must be removed here or that loop would not end.
        going->removeFollower(this);
        return;
    }
    // Sequentially consistent order matters here: either the voice sees null, or this thread sees
    // its raised count. Weaker ordering could let both miss each other.
    source.store(nullptr);
    while (sourceUsers.load() != 0)
        Platform::cpuPause();
    going->removeFollower(this);
    sourceUid.clear();
}

void SidechainGainEffect::link(SidechainCompressorEffect* target)
{
    SidechainCompressorEffect* previous = source.load();
    if (previous == target)
        return;
    // Listed before the pointer is published, because the source's start suspends processing only
    // when it has followers. For the same reason the old source drops this module only after the
    // wait.
    if (target != nullptr)
        target->addFollower(this);
    source.store(target);
    while (sourceUsers.load() != 0)
        Platform::cpuPause();
    if (previous != nullptr)
        previous->removeFollower(this);
}

void SidechainGainEffect::onModuleRemoved(const std::string& uid)
{
    SidechainCompressorEffect* current = source.load();
    if (current == nullptr || uid != current->getUID())
        return;
    link(nullptr);
    sourceUid.clear();
}

bool SidechainGainEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && frames >= 0);
    const float mix = getWorkingValue(DryWet);
    int applied = 0;
    // Held while the source's gains are read: the UI thread does not let the source go before.
    owner->sourceUsers.fetch_add(1);
    if (const SidechainCompressorEffect* s = owner->source.load(); s != nullptr)
    {
        const float* gains = s->getGainBuffer();
        // If 64 frames meet a buffer of 48 gains, 48 are scaled and the last 16 pass unchanged.
        applied = std::min(frames, s->getGainBufferSize());
        for (int j = 0; j < applied; ++j)
        {
            // A gain of 0.5 at mix 0.5 gives 0.75; at mix 0 the factor is 1.
            const float g = (gains[j] - 1.0f) * mix + 1.0f;
            const int i = offset + j;
            outputs[0][i] = inputs[0][i] * g;
            outputs[1][i] = inputs[1][i] * g;
        }
    }
    owner->sourceUsers.fetch_sub(1);
    // Shared buffers already hold the remaining input, so only separate ones need the copy.
    // Without a source, applied is 0 and the whole block is copied.
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != inputs[c])
            std::copy_n(inputs[c] + offset + applied, frames - applied, outputs[c] + offset + applied);
    return true;
}

} // namespace Znt
