#pragma once

#include "framework/modulation/LockFreePtrVectorPool.h"
#include "framework/modulation/ModulationLinkModel.h"
#include "framework/singletons/DummyMutex.h"

#include <cstddef>
#include <memory>

namespace Tamber {

class ModulationLinksModel;
class ModulationSource;
class ModulationTarget;

// A live connection from one modulation source (a modulator's voice) to one
// modulation target (a module's voice), applying one shared link record. Links
// come from the instrument's pool and sit in two intrusive lists: the source's
// outgoing list and the target's incoming list (newest first).
//
// Set-up and unlink change lists that the audio thread walks: they run on the
// audio thread (voices starting and finishing) or on the UI thread while audio
// processing is held off (ProcessingSuspendGate); never concurrently with a pass.
class ModulationLink
{
public:
    /** The highest parameter count a target's per-pass tables cover; links to higher indices are refused. */
    static constexpr int maxParameters = 128;

    ModulationLink() noexcept = default;
    ModulationLink(const ModulationLink&) = delete;
    ModulationLink& operator=(const ModulationLink&) = delete;

    /** A link still in lists leaves them (without going back to any pool). */
    ~ModulationLink();

    /**
     * Connects this pooled link from source to target for the record at index of
     * links: shares the record, gives it a fresh link id and puts the link at the
     * head of both lists. Refused (false, nothing changed) when an end is missing,
     * the index is outside the list, or the record's parameter lies outside
     * 0..127, which the per-pass tables cannot hold.
     */
    bool setUp(ModulationSource* source, ModulationTarget* target, const ModulationLinksModel& links,
               std::size_t index);

    /**
     * Takes a link from the source's pool (never growing it) and sets it up; the
     * link goes back when it is refused. Null when the pool is empty or the link
     * is refused.
     */
    static ModulationLink* create(ModulationSource& source, ModulationTarget& target, const ModulationLinksModel& links,
                                  std::size_t index);

    /**
     * Takes the link out of its source's and target's lists, restores the
     * parameter when this was the last link modulating it, releases the record and
     * gives the link back to the source's pool.
     */
    static void unlink(ModulationLink* link);

    /** The record's curve applied to x (normally 0..1). */
    static float shapeValue(const ModulationLinkModel& record, float x) noexcept;

    /** Folds the source value into a parameter's multiplier and offset by the record's polarity. */
    void accumulate(float& multiplier, float& offset, float sourceValue) const noexcept;

    ModulationSource* source = nullptr;
    ModulationTarget* target = nullptr;
    std::shared_ptr<ModulationLinkModel> record;
    ModulationLink* nextInTarget = nullptr;
    ModulationLink* nextInSource = nullptr;

private:
    friend class ModulationTarget;

    // Leaves both lists; restoring the parameter needs a target that is still whole.
    void detach(bool restoreParameter);
};

/** The instrument's pool of modulation links. */
using ModulationLinkPool = LockFreePtrVectorPool<ModulationLink, DummyMutex>;

} // namespace Tamber
