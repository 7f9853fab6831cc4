// The patch's assignments: source chains, relative slot chains, MIDI learn, editing
// and source names.
#include <algorithm>
#include <cstring>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7PatchChains.h"

namespace Fenn::Q7M {

namespace {

// Keeps the patch's assignments in one flat array of chain heads, grouped by source kind, and
// turns a source's move into parameter writes on the patch or its parts. An assignment hangs on
// its source's chain through next, and in Relative mode also on its target slot's chain through
// link, so its offset can be summed there. Readers walk the chains inside a ChainReader; edits
// unlink an assignment, put it on the retired list, and freeRetired deletes it later when no
// reader is inside. A MIDI learn passes from startLearn to controllerChanged to completeLearn,
// each step taking the object over by an atomic exchange.
constexpr std::int32_t sourceOffsets[Q7Patch::NumSourceKinds] = {0, 132, 138, 170, 186};
constexpr const char* knobNumbers[6] = {"1", "2", "3", "4", "5", "6"};

} // namespace

// --- Sources

std::atomic<Q7Assignment*>* Q7Patch::sourceHead(std::int32_t kind, std::int32_t index) noexcept
{
    if (kind < 0 || kind >= NumSourceKinds || index < 0 || index >= sourceCounts[kind])
        return nullptr;
    return &sources[sourceOffsets[kind] + index];
}

// Names exist for the kinds from SourceController to SourceKeyswitch; another kind gives null,
// which callers must check. The offsets are those of the chain heads, so kind 1, index 2 has both
// its head and its name at 132 + 2 = 134.
std::unique_ptr<char[]>* Q7Patch::sourceNameSlot(std::int32_t kind, std::int32_t index) noexcept
{
    if (kind < SourceController || kind > SourceKeyswitch || index < 0 || index >= sourceCounts[kind])
        return nullptr;
    return &sourceNames[sourceOffsets[kind] + index];
}

// Returns the first of the kind's consecutive heads, to be indexed from 0 to count - 1. An unknown
// kind sets the count to 0, so a caller's loop ends at once; count itself may be null.
const std::atomic<Q7Assignment*>* Q7Patch::getSourceList(std::int32_t kind, std::int32_t* count) const noexcept
{
    if (kind < 0 || kind >= NumSourceKinds)
    {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = sourceCounts[kind];
    return &sources[sourceOffsets[kind]];
}

// The head is read without a ChainReader, so a caller that walks the chain on a thread racing the
// edits must hold its own before calling.
Q7Assignment* Q7Patch::getSourceAssignments(std::int32_t kind, std::int32_t index) const noexcept
{
    if (kind < 0 || kind >= NumSourceKinds || index < 0 || index >= sourceCounts[kind])
        return nullptr;
    return sources[sourceOffsets[kind] + index].load();
}

const char* Q7Patch::getSourceName(std::int32_t kind, std::int32_t index) const noexcept
{
    if (kind < SourceController || kind > SourceKeyswitch || index < 0 || index >= sourceCounts[kind])
        return nullptr;
    const char* name = sourceNames[sourceOffsets[kind] + index].get();
    // A knob without a name of its own shows its number, so index 0 gives "1". Other kinds return
    // null here.
    if (name == nullptr && kind == SourceSmartKnob)
        return knobNumbers[index];
    return name;
}

// The old text is freed on assignment, so a pointer got earlier from getSourceName for this source
// is no longer valid.
void Q7Patch::setSourceName(std::int32_t kind, std::int32_t index, const char* text)
{
    std::unique_ptr<char[]>* slot = sourceNameSlot(kind, index);
    if (slot == nullptr)
        return;
    *slot = kxCopyText(text);
    // A keyswitch counts as used while it has a name or an assignment, so losing its name may
    // leave the current one unused.
    if (kind == SourceKeyswitch && !*slot && index == shared.currentKeyswitch)
        resetCurrentKeyswitchIfUnused();
}

void Q7Patch::resetCurrentKeyswitchIfUnused()
{
    const std::int32_t current = shared.currentKeyswitch;
    if (current < 0 || current >= sourceCounts[SourceKeyswitch])
        return;
    // Both the chain and the name must be gone before the parameter falls back to 0, its default
    // in the descriptor table.
    if (getSourceAssignments(SourceKeyswitch, current) == nullptr &&
        !sourceNames[sourceOffsets[SourceKeyswitch] + current])
        setParameter(CurrentKeyswitch, 0.0f);
}

// --- Applying

Q7PartParameterSlot* Q7Patch::slotOfTarget(const Q7Assignment* assignment) noexcept
{
    Q7PartEntry* target = assignment->getDestination();
    if (target == nullptr)
        return nullptr;
    std::int32_t p = assignment->getParameter();
    if (target == &ownEntry)
    {
        // The patch's own slots are indexed by its parameter numbers, so the part codes for mute
        // and solo are translated first. Other entries resolve these codes in slotFor.
        if (p == kxPartMuteCode)
            p = Mute;
        else if (p == kxPartSoloCode)
            p = Solo;
        // Own parameters beyond the main ones have no slot; null tells the callers that there is
        // no base value to re-send and no relative chain to join.
        return p >= 0 && p < numMainParameters ? &ownEntry.slots[p] : nullptr;
    }
    return target->slotFor(p);
}

// The slot keeps the base value without relative offsets, so sending it again makes
// setPartParameter add up the chain afresh. With a base of 0.5 and offsets of 0.2 the target gets
// 0.7; once that assignment is unlinked, the same call brings it back to 0.5.
void Q7Patch::reapplyTarget(Q7Assignment* assignment)
{
    if (Q7PartParameterSlot* slot = slotOfTarget(assignment))
        setPartParameter(assignment->getDestination(), assignment->getParameter(),
                         slot->value.load(std::memory_order_relaxed));
}

void Q7Patch::applyOne(Q7Assignment* a, float x)
{
    // Runs for Relative mode too, but there the result is dropped: the target gets its base plus
    // the sum of all its relative assignments, not one assignment's value. In the other modes
    // noValue means that this move sets nothing.
    const float out = a->apply(x);
    if (a->getMode() == Q7Assignment::Relative)
        reapplyTarget(a);
    else if (out != Q7Assignment::noValue)
        setPartParameter(a->getDestination(), a->getParameter(), out);
}

void Q7Patch::applyAssignments(Q7Assignment* head, float x)
{
    {
        ChainReader reader(*this);
        for (Q7Assignment* a = head; a; a = a->next.load())
            applyOne(a, x);
    }
    // Outside the inner scope, so this call's reader has left before the parent is asked. The
    // request goes out even when head is null.
    if (parent)
        parent->requestParameterChange(this, -1, 0.0f);
}

// The reader opened in applyAssignments nests inside this one; the count simply goes up twice and
// down twice.
void Q7Patch::applySourceAssignments(std::int32_t kind, std::int32_t index, float x)
{
    // The reader is in before the head is read, so what it reads stays alive.
    ChainReader reader(*this);
    if (Q7Assignment* head = getSourceAssignments(kind, index))
        applyAssignments(head, x);
}

bool Q7Patch::controllerChanged(std::int32_t cc, float x)
{
    if (cc < 0 || cc >= sourceCounts[SourceController])
        return false;
    // A learn is taken over here and installed by idle: installing removes and frees
    // assignments, which this thread (often the audio thread) must not do.
    if (pendingLearn.load() != nullptr && learnedAssignment.load() == nullptr)
    {
        // The exchange decides who owns the learn: if startLearn or cancelLearn took it since the
        // check above, null comes back and nothing happens. A learn still waiting for idle keeps a
        // newer one pending, so it is not overwritten.
        if (PendingLearn* learn = pendingLearn.exchange(nullptr))
        {
            learn->cc = cc;
            // Release pairs with the acquire in completeLearn, so the cc written above is visible
            // to the thread that installs it.
            learnedAssignment.store(learn, std::memory_order_release);
        }
    }
    bool consumed = false;
    {
        ChainReader reader(*this);
        if (Q7Assignment* head = getSourceAssignments(SourceController, cc))
        {
            applyAssignments(head, x);
            // True tells the caller that the controller was used up by its assignments; sendAllCCs
            // makes it report false so the parts can get the controller as well.
            consumed = !sendAllCCs;
        }
    }
    // Recorded for controllers without assignments too, and the counter moves even when the same
    // controller repeats its value.
    lastCc = cc;
    lastCcValue = x;
    ++ccCounter;
    return consumed;
}

// --- Learning

void Q7Patch::startLearn(std::int32_t partIndex, std::int32_t parameter, bool replace, bool exclusive, float min,
                         float max)
{
    // Index -1 stands for the patch itself, whose entry is not in the part list.
    Q7PartEntry* target = partIndex == -1 ? &ownEntry : getPartEntry(partIndex);
    if (target == nullptr)
        return;
    auto learn = std::make_unique<PendingLearn>();
    learn->assignment = std::make_unique<Q7Assignment>();
    learn->assignment->setDestination(target);
    learn->assignment->setParameter(parameter);
    learn->assignment->setMin(min);
    learn->assignment->setMax(max);
    // Kept because the part may be removed before a controller moves; isLivePart compares it
    // later.
    learn->targetSerial = target->serial;
    learn->replace = replace;
    learn->exclusive = exclusive;
    // A newer learn replaces one that no controller has claimed yet. Whatever the exchange hands
    // back belongs to this thread alone and may be null, which delete accepts.
    delete pendingLearn.exchange(learn.release());
}

// With keep set it just reports whether a learn is waiting. A learn that a controller has already
// claimed is out of reach here and will still be installed.
bool Q7Patch::cancelLearn(bool keep)
{
    if (!keep)
        delete pendingLearn.exchange(nullptr);
    return pendingLearn.load() != nullptr;
}

// The pointer may be stale, so it is compared with the list's addresses first and dereferenced
// when found there. The serial then tells a new part at a reused address from the one the learn
// was made for.
bool Q7Patch::isLivePart(const Q7PartEntry* entry, std::uint32_t serial) noexcept
{
    if (entry == &ownEntry)
        return true;
    const PartList* list = viewList();
    for (std::int32_t i = 0; i < list->numParts; ++i)
        if (list->entries[i].entry == entry)
            return entry->serial == serial;
    return false;
}

// Does the part of a learn that frees and edits chains, which controllerChanged leaves to idle.
// Returning early drops the learn through its unique_ptr.
void Q7Patch::completeLearn()
{
    std::unique_ptr<PendingLearn> learn(learnedAssignment.exchange(nullptr, std::memory_order_acquire));
    if (!learn)
        return;
    Q7Assignment* a = learn->assignment.get();
    Q7PartEntry* target = a->getDestination();
    // The part may have gone since the learn started.
    if (!isLivePart(target, learn->targetSerial))
        return;
    const std::int32_t cc = learn->cc;
    const std::int32_t parameter = a->getParameter();
    // Exclusive means that this parameter keeps no other controller: the chains of all controllers
    // are searched, including the one being learned.
    if (learn->exclusive)
        for (std::int32_t c = 0; c < sourceCounts[SourceController]; ++c)
            for (Q7Assignment* b = getSourceAssignments(SourceController, c); b;)
            {
                // Fetched before the removal, so the walk does not depend on the removed node.
                Q7Assignment* following = b->next.load();
                if (b->getDestination() == target && b->getParameter() == parameter)
                    removeAssignment(SourceController, c, b);
                b = following;
            }
    std::atomic<Q7Assignment*>* head = sourceHead(SourceController, cc);
    // From here the chain owns the assignment; the raw pointer a stays in use below.
    learn->assignment.release();
    if (!learn->replace && head->load() != nullptr)
    {
        installAssignment(head, a);
    }
    else
    {
        // One exchange swaps the whole chain, so a reader gets either the old chain or the new
        // one. The old assignments still sit on their slots' relative chains and must leave them
        // before they are retired, or relativeSum would go on reading them.
        Q7Assignment* old = head->exchange(a);
        for (Q7Assignment* b = old; b; b = b->next.load())
            if (b->getMode() == Q7Assignment::Relative)
            {
                unlinkRelativeAssignment(b);
                reapplyTarget(b);
            }
        retireChain(old);
    }
    // The learned assignment follows the controller from its next move, on the thread
    // that delivers it: setting the parameter here would race that thread's writes.

    Q7Assignment* first = head->load();
    // The name comes from the first assignment in the chain, so a learn that was appended leaves
    // the name following the earlier target. Parameters outside the DSP's range, or without a
    // label, set none.
    if (first && first->getDestination() && first->getDestination()->dsp)
    {
        const Q7PartEntry* t = first->getDestination();
        const std::int32_t p = first->getParameter();
        if (p >= 0 && p < t->dsp->getNumParameters(1))
            if (const kxParameterInfo* info = t->dsp->getParameterInfo(p); info && info->label)
                setSourceName(SourceController, cc, info->label);
    }
    if (listener)
    {
        listener->dspEvent(this, EventAssignmentsChanged, cc, nullptr, 0, 0.0f);
        listener->dspEvent(this, EventLearnCompleted, cc, nullptr, 0, 0.0f);
    }
    if (target != &ownEntry && target->dsp)
        if (kxObserver* observer = target->dsp->getListener())
            observer->dspEvent(target->dsp, EventAssignmentsChanged, cc, nullptr, 0, 0.0f);
}

// --- Editing

bool Q7Patch::unlinkFromChain(std::atomic<Q7Assignment*>* head, Q7Assignment* assignment) noexcept
{
    // The unlinked assignment keeps its next: a reader standing on it walks on.
    for (std::atomic<Q7Assignment*>* link = head; Q7Assignment* current = link->load(); link = &current->next)
        if (current == assignment)
        {
            // Walking by the address of the link makes the head an ordinary case. In A, B, C,
            // removing B stores C in A's next; removing A stores B in the head.
            link->store(assignment->next.load());
            return true;
        }
    return false;
}

// Compares addresses without touching the assignment, so it can be asked about a pointer that may
// no longer be valid.
bool Q7Patch::chainContains(Q7Assignment* head, const Q7Assignment* assignment) const noexcept
{
    for (const Q7Assignment* a = head; a; a = a->next.load())
        if (a == assignment)
            return true;
    return false;
}

// Takes ownership until freeRetired. An assignment must be unreachable from its source chain first
// and be retired once, since each list entry is deleted.
void Q7Patch::retire(Q7Assignment* assignment)
{
    if (assignment)
        retiredAssignments.push_back(assignment);
}

void Q7Patch::retireChain(Q7Assignment* head)
{
    for (Q7Assignment* a = head; a; a = a->next.load())
        retire(a);
}

void Q7Patch::freeRetired()
{
    // A single reader anywhere postpones the whole clean-up to a later call; nothing is lost, as
    // the lists stay as they are.
    if ((retiredAssignments.empty() && retiredTables.empty()) || chainReaders.load() != 0)
        return;
    retiredTables.clear();
    for (Q7Assignment* a : retiredAssignments)
    {
        // Each member of a retired chain has its own entry in the list, so the link is cut first
        // and deleting one cannot reach its neighbour.
        a->next.store(nullptr);
        delete a;
    }
    retiredAssignments.clear();
}

void Q7Patch::linkRelativeAssignment(Q7Assignment* assignment)
{
    Q7PartParameterSlot* slot = assignment ? slotOfTarget(assignment) : nullptr;
    if (slot == nullptr)
        return;
    // Pushed at the front, with its own link set before the slot points to it, so a concurrent
    // relativeSum sees a complete chain.
    assignment->link.store(slot->assignments.load());
    slot->assignments.store(assignment);
}

// The slot is looked up from the assignment's present target and parameter, so neither may have
// changed since it was linked.
void Q7Patch::unlinkRelativeAssignment(Q7Assignment* assignment)
{
    Q7PartParameterSlot* slot = assignment ? slotOfTarget(assignment) : nullptr;
    if (slot == nullptr)
        return;
    for (std::atomic<Q7Assignment*>* link = &slot->assignments; Q7Assignment* current = link->load();
         link = &current->link)
        if (current == assignment)
        {
            link->store(assignment->link.load());
            return;
        }
}

void Q7Patch::installAssignment(std::atomic<Q7Assignment*>* head, Q7Assignment* assignment)
{
    if (head == nullptr || assignment == nullptr)
        return;
    // The assignment is whole before it becomes reachable.
    assignment->next.store(nullptr);
    // Appending keeps the order in which assignments were added, which is also the order
    // applyAssignments runs them in.
    if (Q7Assignment* first = head->load())
        first->append(assignment);
    else
        head->store(assignment);
    if (assignment->getMode() == Q7Assignment::Relative)
    {
        linkRelativeAssignment(assignment);
        reapplyTarget(assignment);
    }
}

void Q7Patch::notifyAssignments(std::int32_t kind, std::int32_t index, Q7PartEntry* target, bool added)
{
    // One payload byte tells added (1) from removed (0). It lives on this stack frame, so
    // observers must read it during the call.
    std::uint8_t byte = added ? 1 : 0;
    if (target && target != &ownEntry && target->dsp)
        if (kxObserver* observer = target->dsp->getListener())
            observer->dspEvent(target->dsp, EventAssignmentsChanged + kind, index, &byte, 1, 0.0f);
    if (listener)
        listener->dspEvent(this, EventAssignmentsChanged + kind, index, &byte, 1, 0.0f);
}

void Q7Patch::addAssignment(std::int32_t kind, std::int32_t index, std::int32_t partIndex, std::int32_t parameter,
                            std::int32_t mode, float min, float max, Q7Assignment* copy)
{
    Q7PartEntry* target = partIndex == -1 ? &ownEntry : getPartEntry(partIndex);
    std::atomic<Q7Assignment*>* head = sourceHead(kind, index);
    if (target == nullptr || head == nullptr || target->dsp == nullptr)
        return;
    auto a = std::make_unique<Q7Assignment>();
    a->setDestination(target);
    a->setParameter(parameter);
    a->setMode(mode);
    a->setMin(min);
    a->setMax(max);

    // Mute and solo are codes and not entries of the DSP's parameters, so they are treated as
    // two-state without asking for a descriptor.
    const bool pseudo = parameter == kxPartMuteCode || parameter == kxPartSoloCode;
    std::int32_t steps = 0;
    if (kind == SourceDrumPad || pseudo)
    {
        steps = 1;
    }
    else if (const kxParameterInfo* info = target->dsp->getParameterInfo(parameter); info && info->type)
    {
        steps = info->type->getNumSteps();
    }
    // Replaces an assignment of the same source: range and active state carry over, while the mode
    // is the one passed in. Removing the old one may empty the chain and clear the source's name,
    // which is then given anew below.
    if (copy != nullptr)
    {
        a->setMin(copy->getMin());
        a->setMax(copy->getMax());
        a->setActive(copy->isActive());
        removeAssignment(kind, index, copy);
    }
    else if (kind == SourceKeyswitch)
    {
        // A keyswitch on a two-state parameter spans 0 to 1 in Current mode. Otherwise it captures
        // the value of the moment: a parameter at 0.3 gets min and max of 0.3 and is set to that
        // in Trigger mode.
        if (steps == 1)
        {
            a->setMin(0.0f);
            a->setMax(1.0f);
            a->setMode(Q7Assignment::Current);
        }
        else
        {
            float current = 0.0f;
            if (target == &ownEntry)
                current = getParameter(parameter);
            else if (pseudo)
                current = target->slotFor(parameter)->value.load(std::memory_order_relaxed);
            else
                current = target->dsp->getParameter(parameter);
            a->setMin(current);
            a->setMax(current);
            a->setMode(Q7Assignment::Trigger);
        }
    }
    // A name is derived for the first assignment of an unnamed controller or knob, so a name that
    // was set earlier stays.
    if ((kind == SourceController || kind == SourceSmartKnob) && head->load() == nullptr &&
        !*sourceNameSlot(kind, index))
    {
        const char* name = nullptr;
        if (pseudo)
            name = target->name.get();
        else if (const kxParameterInfo* info = target->dsp->getParameterInfo(parameter))
            name = info->label;
        if (name)
            setSourceName(kind, index, name);
    }
    installAssignment(head, a.release());
    notifyAssignments(kind, parameter, target, true);
}

void Q7Patch::removeAssignment(std::int32_t kind, std::int32_t index, Q7Assignment* assignment)
{
    std::atomic<Q7Assignment*>* head = sourceHead(kind, index);
    // An assignment that is not in this source's chain is left alone: no retiring, no notice.
    if (head == nullptr || assignment == nullptr || !unlinkFromChain(head, assignment))
        return;
    if (assignment->getMode() == Q7Assignment::Relative)
    {
        unlinkRelativeAssignment(assignment);
        reapplyTarget(assignment);
    }
    Q7PartEntry* target = assignment->getDestination();
    const std::int32_t parameter = assignment->getParameter();
    retire(assignment);
    // A keyswitch keeps its name when its last assignment goes, and so may stay in use; other
    // named sources lose theirs.
    if (kind == SourceKeyswitch)
    {
        resetCurrentKeyswitchIfUnused();
    }
    else if (head->load() == nullptr)
    {
        if (std::unique_ptr<char[]>* name = sourceNameSlot(kind, index))
            name->reset();
    }
    notifyAssignments(kind, parameter, target, false);
}

void Q7Patch::setAssignmentMode(Q7Assignment* assignment, std::int32_t mode)
{
    if (assignment == nullptr)
        return;
    // Leaves the old slot chain while the mode still says Relative, and re-sends the base value so
    // that its offset disappears. The node stays in its source chain throughout.
    if (assignment->getMode() == Q7Assignment::Relative)
    {
        unlinkRelativeAssignment(assignment);
        reapplyTarget(assignment);
    }
    assignment->setMode(mode);
    if (mode == Q7Assignment::Relative)
    {
        linkRelativeAssignment(assignment);
        reapplyTarget(assignment);
    }
}

void Q7Patch::detachPartAssignments(std::int32_t partIndex)
{
    Q7PartEntry* entry = getPartEntry(partIndex);
    if (entry == nullptr)
        return;
    // The slots' chains are dropped whole, including the two slots after the main parameters, and
    // no value is re-sent because the part is on its way out.
    if (entry->slots)
        for (std::int32_t s = 0; s < entry->numMainParameters + 2; ++s)
            entry->slots[s].assignments.store(nullptr);
    for (std::int32_t kind = 0; kind < NumSourceKinds; ++kind)
        for (std::int32_t index = 0; index < sourceCounts[kind]; ++index)
        {
            std::atomic<Q7Assignment*>* head = sourceHead(kind, index);
            for (Q7Assignment* a = head->load(); a;)
            {
                Q7Assignment* following = a->next.load();
                if (a->getDestination() == entry && unlinkFromChain(head, a))
                    retire(a);
                a = following;
            }
        }
    // The knobs' value display must not keep pointing at the part's DSP.
    for (kxParameterTypeMacroKnobDisplay& type : macroTypes)
        type.clearTarget();
    resetCurrentKeyswitchIfUnused();
}

void Q7Patch::installDeferred(std::vector<DeferredAssignment>& deferred)
{
    for (DeferredAssignment& d : deferred)
    {
        std::atomic<Q7Assignment*>* head = sourceHead(d.kind, d.index);
        if (head == nullptr)
            continue;
        Q7Assignment* a = d.assignment.release();
        // A flagged assignment stays active just when it is the first on a controller. Of two
        // flagged ones for the same free controller, the first installs active and the second
        // finds the chain taken.
        if (d.deactivateIfTaken && !(d.kind == SourceController && head->load() == nullptr))
            a->setActive(false);
        installAssignment(head, a);
    }
    // Entries with an invalid source were skipped and still own their assignment, which is
    // destroyed here.
    deferred.clear();
}

} // namespace Fenn::Q7M
