/*
 * Runs a patch: an ordered list of parts that the editing thread rebuilds and the audio thread
 * renders in place, one part after another. An edit builds a new list, counts its entries and
 * publishes it; process or tempoChanged adopts it at its start and retires the old one, and idle
 * frees retired lists once no chain reader is inside. Within a block the silence and layout flags
 * travel from part to part, and processPart crossfades a part whose mute, solo or bypass condition
 * has changed. The result goes through the output stage and into the peaks that getData reports.
 */
#include "dsplib/patch/patch/Q7Patch.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Part.h"
#include "dsplib/patch/patch/Q7PatchChains.h"
#include "dsplib/patch/xml/Q7XmlNode.h"
#include "dsplib/patch/patch/Q7StreamManager.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

static_assert(sizeof(Q7PartListEntry) == 16, "parts receive their list entry as 16 bytes");

namespace {

constexpr std::uint32_t keyPatch = kxFourCC("Q7pp");
constexpr std::uint32_t keyPartListEntry = kxFourCC("Q7pc");
constexpr std::uint32_t keyState = kxFourCC("chnk");
constexpr std::uint32_t keyStateAlso = kxFourCC("chna");
constexpr std::uint32_t keyParameters = kxFourCC("para");
constexpr std::uint32_t keySd = kxFourCC("Q7sd");
constexpr std::uint32_t keySr = kxFourCC("Q7sr");
constexpr std::uint32_t keyLs = kxFourCC("Q7ls");
constexpr std::uint32_t keyMs = kxFourCC("Q7ms");

constexpr std::uint64_t layoutSurround = 0x100000;
constexpr std::uint64_t layoutCentre = 0x200000;
constexpr std::uint64_t layoutLfe = 0x400000;
constexpr std::uint64_t layoutFourth = 0x800000;
constexpr std::uint64_t centrePresent = 0x40;

/** A record of the lists parts answer to "Q7ls" and "Q7ms": the third word links the next. */
struct LinkedRecord
{
    void* first;
    void* second;
    LinkedRecord* next;
};

} // namespace

// One element more than count is allocated, and the loop includes it. Copying elements in later
// keeps owned false, because their assignment operator leaves that flag alone.
Q7Patch::PartList::PartList(std::int32_t count)
    : numParts(count), entries(std::make_unique<Q7PartListEntry[]>(static_cast<std::size_t>(count) + 1))
{
    // Published lists share their part entries and count them instead of owning them.
    for (std::int32_t i = 0; i <= count; ++i)
        entries[i].owned = false;
}

Q7Patch::Q7Patch(kxDSP_Parent* parent_, kxStreamInfo* info, Q7ContentManager* content, Q7VoiceManager* voices,
                 Q7StreamManager* streams)
    : kxDSP(parent_, info), contentManager(content), voiceManager(voices), streamManager(streams)
{
    logMessage(kxLogObjects, "patch %p", static_cast<const void*>(this));
    registerPartNode(Q7Registry::shared());
    tableSwitch = isPartParameterTableEnabled();
    // The descriptors come first: initParameters takes them, and the slots filled below copy the
    // values it has set.
    buildDescriptors();
    initParameters(descriptors, numMainParameters, NumParameters);

    // The patch also stands as an entry of its own, so its main parameters get slots as a part's
    // do. allocateSlots asks this DSP for its parameter count and values, so it has to follow
    // initParameters.
    ownEntry.dsp = this;
    ownEntry.typeName = "Q7Patch";
    ownEntry.kind = Q7Registry::Effect;
    ownEntry.allocateSlots();
    // The slots hold the base values; the stored defaults are the first ones.
    for (std::int32_t i = 0; i < numMainParameters; ++i)
        ownEntry.slots[i].value.store(values[i], std::memory_order_relaxed);

    editList = new PartList(0);
    currentList.store(editList);
    std::fill(std::begin(lastNote), std::end(lastNote), -1);
    std::fill(std::begin(keyTable), std::end(keyTable), -1);
    if (info)
    {
        // The second argument is the sample rate divided by 32: 48000 gives 1500.
        for (ModulatorParams& m : modulators)
            m.setStreamInfo(info, info->sampleRate * 0.03125f);
    }
}

Q7Patch::~Q7Patch()
{
    logMessage(kxLogObjects, "~patch %p", static_cast<const void*>(this));
    // Parts first, while the patch they may still call is whole.
    freeList(pendingList.exchange(nullptr));
    freeRetiredLists();
    freeList(currentList.exchange(nullptr));
    delete pendingLearn.exchange(nullptr);
    delete learnedAssignment.exchange(nullptr);
    for (auto& head : sources)
        delete head.exchange(nullptr);
    for (Q7Assignment* a : retiredAssignments)
    {
        // Deleting an assignment deletes the chain behind it. A retired one may still point at
        // others that are deleted separately, so its link is cleared first and exactly one object
        // goes.
        a->next.store(nullptr);
        delete a;
    }
    retiredAssignments.clear();
    delete partTable.exchange(nullptr);
    // The destructor of ownEntry releases the DSP it holds, which here would be this very patch
    // while it is being destroyed.
    ownEntry.dsp = nullptr;
}

// --- Part lists

void Q7Patch::adoptPendingList() noexcept
{
    // Taking the pointer and leaving null is one step, so a published list is adopted once. Null
    // means that nothing was published since the last adoption.
    PartList* adopted = pendingList.exchange(nullptr, std::memory_order_acq_rel);
    if (adopted == nullptr)
        return;
    PartList* old = currentList.exchange(adopted, std::memory_order_acq_rel);
    // An instrument leaving the patch gives its voices back here, on the thread that owns
    // the pool, before the editing thread may destroy it; otherwise its destructor would
    // free pool records while this thread hands them out, and the pool could steal from
    // an instrument that no longer exists.
    for (std::int32_t i = 0; i < old->numParts; ++i)
    {
        Q7PartEntry* entry = old->entries[i].entry;
        if (entry && entry->leaving.load(std::memory_order_acquire))
            if (auto* user = dynamic_cast<Q7VoiceUser*>(entry->dsp))
                user->releaseAllVoices();
    }
    // The old list may be retired only after the loop above: from here on idle can free it, and
    // with it the last hold on a leaving part.
    retireList(old);
    // The elements belong to the list, and a part's child count may have changed with it, so each
    // DSP is handed its element again at every adoption.
    for (std::int32_t i = 0; i < adopted->numParts; ++i)
    {
        Q7PartListEntry& element = adopted->entries[i];
        if (element.entry && element.entry->dsp)
            element.entry->dsp->setData(keyPartListEntry, &element, sizeof element);
    }
}

// The caller has already raised listCount of the entries in list, because freeList later takes one
// off for each of them. If lists A and B are published with no block between them, A comes back
// from the exchange and is retired unrendered.
void Q7Patch::publishList(PartList* list)
{
    editList = list;
    // A list this exchange hands back was never rendered, but a reader of the chains may
    // already hold an assignment to a part only that list keeps: it waits for idle too.
    retireList(pendingList.exchange(list, std::memory_order_acq_rel));
}

void Q7Patch::retireList(PartList* list) noexcept
{
    if (list == nullptr)
        return;
    // Both threads push to this stack and idle empties it whole, so no retired list is
    // lost or freed while it is read.
    PartList* top = retiredList.load(std::memory_order_relaxed);
    // A failed exchange loads the current top into top, so the next round links list to the newest
    // head. The release order makes retiredNext visible to freeRetiredLists, which takes the stack
    // with acquire.
    do
        list->retiredNext = top;
    while (!retiredList.compare_exchange_weak(top, list, std::memory_order_release, std::memory_order_relaxed));
}

void Q7Patch::freeRetiredLists()
{
    PartList* list = retiredList.exchange(nullptr, std::memory_order_acquire);
    while (list)
    {
        // The link is read before freeList, which deletes the list that holds it.
        PartList* next = list->retiredNext;
        freeList(list);
        list = next;
    }
}

// Gives up one list's hold on its entries. A part that is in the old and the new list has
// listCount 2 and survives the old list with 1; a removed part is held by older lists alone and is
// deleted with the last of them. The counts are plain integers, so this has to stay on the editing
// thread.
void Q7Patch::freeList(PartList* list)
{
    if (list == nullptr)
        return;
    for (std::int32_t i = 0; i < list->numParts; ++i)
    {
        Q7PartEntry* entry = list->entries[i].entry;
        list->entries[i].entry = nullptr;
        if (entry && --entry->listCount == 0)
            delete entry;
    }
    delete list;
}

// Copies entries and child counts, cut to numParts; further elements stay empty. listCount is not
// touched: whoever publishes the copy has to count its entries.
Q7Patch::PartList* Q7Patch::copyList(const PartList& from, std::int32_t numParts)
{
    auto* list = new PartList(numParts);
    const std::int32_t shared = std::min(numParts, from.numParts);
    for (std::int32_t i = 0; i < shared; ++i)
        list->entries[i] = from.entries[i];
    return list;
}

// A MIDI processor takes everything behind it as its children, whatever count it came with: at
// index 1 of 5 parts it gets 3.
void Q7Patch::normaliseChildren(PartList& list) noexcept
{
    for (std::int32_t i = 0; i < list.numParts; ++i)
        if (list.entries[i].entry && list.entries[i].entry->kind == Q7Registry::MidiProcessor)
            list.entries[i].children = list.numParts - 1 - i;
}

void Q7Patch::limitChildren(PartList& list) noexcept
{
    // A children count read from a state must not reach past the list's end: the audio
    // thread steps over children without bounds checks of its own.
    for (std::int32_t i = 0; i < list.numParts; ++i)
        list.entries[i].children = std::clamp(list.entries[i].children, 0, list.numParts - 1 - i);
}

// A linear search that answers null for a DSP which is no part of list; requestParameterChange
// uses this to tell its own parts from other DSPs.
Q7PartEntry* Q7Patch::entryOf(kxDSP* dsp, const PartList* list) const noexcept
{
    if (dsp == nullptr || list == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < list->numParts; ++i)
        if (list->entries[i].entry && list->entries[i].entry->dsp == dsp)
            return list->entries[i].entry;
    return nullptr;
}

// --- Part queries

std::int32_t Q7Patch::getNumParts()
{
    return viewList()->numParts;
}

Q7PartEntry* Q7Patch::getPartEntry(std::int32_t index)
{
    const PartList* list = viewList();
    if (index < 0 || index >= list->numParts)
        return nullptr;
    return list->entries[index].entry;
}

const char* Q7Patch::getPartType(std::int32_t index)
{
    Q7PartEntry* entry = getPartEntry(index);
    return entry ? entry->typeName : nullptr;
}

const char* Q7Patch::getPartName(std::int32_t index)
{
    Q7PartEntry* entry = getPartEntry(index);
    return entry ? entry->name.get() : nullptr;
}

void Q7Patch::setPartName(std::int32_t index, const char* name)
{
    Q7PartEntry* entry = getPartEntry(index);
    if (entry == nullptr)
        return;
    std::unique_ptr<char[]> copy = kxCopyText(name);
    // After the swap copy holds the old text and frees it when the method returns, so it outlasts
    // the listener call. A pointer that getPartName gave out earlier is dead from then on.
    entry->name.swap(copy);
    if (listener)
        listener->dspEvent(this, EventPartNameChanged, index, nullptr, 0, 0.0f);
}

std::int32_t Q7Patch::getPartChildren(std::int32_t index)
{
    const PartList* list = viewList();
    if (index < 0 || index >= list->numParts)
        return 0;
    return list->entries[index].children;
}

void Q7Patch::setPartChildren(std::int32_t index, std::int32_t children)
{
    const PartList* list = viewList();
    // The children must end inside the list: of 5 parts, index 2 may have 2 children, which are 3
    // and 4, but not 3.
    if (index < 0 || children < 0 || index + children >= list->numParts)
        return;
    // The published list stays as it is: the change goes out as a new list.
    PartList* changed = copyList(*list, list->numParts);
    // This path goes to publishList directly, without normaliseChildren. A count set here on a
    // MIDI processor therefore holds until the next insert, replace or remove works it out again.
    changed->entries[index].children = children;
    for (std::int32_t i = 0; i < changed->numParts; ++i)
        ++changed->entries[i].entry->listCount;
    publishList(changed);
}

kxDSP* Q7Patch::getPartDSP(std::int32_t index)
{
    Q7PartEntry* entry = getPartEntry(index);
    return entry ? entry->dsp : nullptr;
}

std::int32_t Q7Patch::findPart(kxDSP* dsp)
{
    const PartList* list = viewList();
    for (std::int32_t i = 0; i < list->numParts; ++i)
        if (dsp != nullptr && list->entries[i].entry && list->entries[i].entry->dsp == dsp)
            return i;
    return -1;
}

kxDSP* Q7Patch::findPartByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const PartList* list = viewList();
    for (std::int32_t i = 0; i < list->numParts; ++i)
    {
        const Q7PartEntry* entry = list->entries[i].entry;
        if (entry && entry->name && std::strcmp(entry->name.get(), name) == 0)
            return entry->dsp;
    }
    return nullptr;
}

float Q7Patch::getPartParameter(std::int32_t index, std::int32_t parameter)
{
    Q7PartEntry* entry = getPartEntry(index);
    if (entry == nullptr || entry->dsp == nullptr)
        return 0.0f;
    // Mute and solo are unknown to the DSP and live in the two extra slots. Reading them without a
    // null check relies on the slots being there: createPart allocates them before the entry
    // enters a list.
    if (parameter == kxPartMuteCode || parameter == kxPartSoloCode)
        return entry->slotFor(parameter)->value.load(std::memory_order_relaxed);
    return entry->dsp->getParameter(parameter);
}

const kxParameterInfo* Q7Patch::getPartParameterInfo(std::int32_t index, std::int32_t parameter)
{
    static const kxParameterInfo muteInfo = {"Mute", "Mute", nullptr, nullptr, kxPartMuteCode, 0, 0.0f, 0};
    static const kxParameterInfo soloInfo = {"Solo", "Solo", nullptr, nullptr, kxPartSoloCode, 0, 0.0f, 0};
    Q7PartEntry* entry = getPartEntry(index);
    if (entry == nullptr || entry->dsp == nullptr)
        return nullptr;
    if (parameter == kxPartMuteCode)
        return &muteInfo;
    if (parameter == kxPartSoloCode)
        return &soloInfo;
    return entry->dsp->getParameterInfo(parameter);
}

void Q7Patch::setPartParameterAt(std::int32_t index, std::int32_t parameter, float value)
{
    const PartList* list = viewList();
    if (index < 0 || index >= list->numParts)
        return;
    setPartParameter(list->entries[index].entry, parameter, value);
}

// --- Part list editing

Q7XmlNode* Q7Patch::parsePartRoot(const char* text, std::int32_t length, std::unique_ptr<Q7XmlNode>& document,
                                  const char** type, const char** name)
{
    *type = nullptr;
    if (name)
        *name = nullptr;
    if (text == nullptr)
        return nullptr;
    document = parseXml(text, length);
    // The returned root belongs to document, so the caller has to keep document for as long as it
    // uses root.
    if (!document || !Q7XmlNode::nameIs(document.get(), "Q7Part"))
        return nullptr;
    // The leading attributes, up to the first node that is not one.
    for (Q7XmlNode* node = document->getFirstChild(); node && node->isAttribute(); node = node->getNext())
    {
        // The first attribute of each name wins. A Name without a value becomes an empty text, so
        // it counts as found and can end the search; finishNewPart then leaves the name alone.
        if (Q7XmlNode::nameIs(node, "Type") && *type == nullptr)
            *type = node->getValue();
        else if (name && Q7XmlNode::nameIs(node, "Name") && *name == nullptr)
            *name = node->getValue() ? node->getValue() : "";
        if (*type && (name == nullptr || *name))
            break;
    }
    // Without a Type the answer is null even though document has been filled.
    return *type ? document.get() : nullptr;
}

std::unique_ptr<Q7PartEntry> Q7Patch::createPart(Q7XmlNode* root, bool keepCcAssignments,
                                                 std::vector<DeferredAssignment>* deferred)
{
    const char* type = nullptr;
    for (Q7XmlNode* node = root->getFirstChild(); node && node->isAttribute(); node = node->getNext())
        if (Q7XmlNode::nameIs(node, "Type"))
        {
            type = node->getValue();
            break;
        }
    auto entry = std::make_unique<Q7PartEntry>();
    if (!createPartDSP(*entry, type))
    {
        logMessage(kxLogAlways, "  failed to create %s", type ? type : "(no type)");
        return nullptr;
    }
    // The order matters: the slots need the DSP's parameter count, so the DSP is made first. The
    // shared state is handed over before the element is loaded and again after setStreamInfo.
    entry->allocateSlots();
    // The number is taken only once a DSP exists, so a failed type uses none up.
    entry->serial = nextPartSerial++;
    entry->dsp->setData(Q7PatchSharedState::dataKey, &shared, sizeof shared);
    // Points at a vector local to insertPart or replacePart, so that assignments can be held back
    // until the part is published. It is reset right after loading, since the vector dies with
    // that caller.
    deferredTarget = deferred;
    loadPartElement(root, entry.get(), keepCcAssignments, true);
    deferredTarget = nullptr;
    entry->dsp->setStreamInfo(streamInfo);
    entry->dsp->setData(Q7PatchSharedState::dataKey, &shared, sizeof shared);
    return entry;
}

bool Q7Patch::createPartDSP(Q7PartEntry& entry, const char* type)
{
    // A DSP whose constructor throws (out of memory, say) is a part that is not made:
    // no exception leaves the patch's loading and editing.
    try
    {
        // The checks run left to right: a null type never reaches the registry, and a creation
        // that reports success still counts as failed when it left no DSP.
        return type != nullptr && Q7Registry::shared().createDSP(&entry, type, this, streamInfo) && entry.dsp;
    }
    catch (...)
    {
        // With dsp null, the entry's destructor has nothing to release.
        entry.dsp = nullptr;
        return false;
    }
}

bool Q7Patch::insertPart(std::int32_t position, const char* text, std::int32_t length, bool keepCcAssignments)
{
    const PartList* view = viewList();
    // A position equal to numParts is allowed and appends.
    if (position < 0 || position > view->numParts || view->numParts >= maxParts)
        return false;
    std::unique_ptr<Q7XmlNode> document;
    const char* type = nullptr;
    const char* name = nullptr;
    Q7XmlNode* root = parsePartRoot(text, length, document, &type, &name);
    if (root == nullptr)
        return false;
    std::vector<DeferredAssignment> deferred;
    std::unique_ptr<Q7PartEntry> entry = createPart(root, keepCcAssignments, &deferred);
    if (!entry)
        return false;

    auto* list = new PartList(view->numParts + 1);
    for (std::int32_t i = 0; i < position; ++i)
    {
        list->entries[i] = view->entries[i];
        // A part whose range reaches the position gains the new one as a child. If part 1 has the
        // children 2 and 3, inserting at 3 makes its count 3, since 1 + 2 >= 3; inserting at 4,
        // just behind the last child, leaves it at 2.
        if (i + view->entries[i].children >= position)
            ++list->entries[i].children;
    }
    for (std::int32_t i = position; i < view->numParts; ++i)
        list->entries[i + 1] = view->entries[i];
    // The unique_ptr gives up the entry here, and from publishEdit on listCount decides how long
    // it lives.
    list->entries[position].entry = entry.release();
    list->entries[position].children = 0;
    publishEdit(list);
    finishNewPart(position, name, deferred);
    return true;
}

bool Q7Patch::replacePart(std::int32_t position, const char* text, std::int32_t length)
{
    const PartList* view = viewList();
    if (position < 0 || position >= view->numParts)
        return false;
    std::unique_ptr<Q7XmlNode> document;
    const char* type = nullptr;
    const char* name = nullptr;
    Q7XmlNode* root = parsePartRoot(text, length, document, &type, &name);
    // The type is checked before the old part is touched, so a text that names an unknown type
    // leaves that part and its assignments as they were.
    if (root == nullptr || !Q7Registry::shared().findCreatable(type))
        return false;
    detachPartAssignments(position);
    std::vector<DeferredAssignment> deferred;
    std::unique_ptr<Q7PartEntry> entry = createPart(root, true, &deferred);
    if (!entry)
        return false;

    view = viewList();
    // The mark must be set before the new list goes out: adoptPendingList reads it to decide
    // whether the part gives back its voices when it is dropped.
    view->entries[position].entry->leaving.store(true, std::memory_order_release);
    PartList* list = copyList(*view, view->numParts);
    // The old entry is overwritten before the list is counted, so the new list has no hold on it.
    // The child count at this position is kept from the old part.
    list->entries[position].entry = entry.release();
    publishEdit(list);
    finishNewPart(position, name, deferred);
    return true;
}

bool Q7Patch::removePart(std::int32_t position)
{
    const PartList* view = viewList();
    if (position < 0 || position >= view->numParts)
        return false;
    detachPartAssignments(position);
    view = viewList();
    view->entries[position].entry->leaving.store(true, std::memory_order_release);
    auto* list = new PartList(view->numParts - 1);
    for (std::int32_t i = 0; i < position; ++i)
    {
        list->entries[i] = view->entries[i];
        // The mirror of insertPart: with part 1 holding 2 and 3, removing 3 lowers its count to 1,
        // while removing 4 changes nothing. Children of the removed part stay in the list, still
        // within the range of the parts around it.
        if (i + view->entries[i].children >= position && list->entries[i].children > 0)
            --list->entries[i].children;
    }
    for (std::int32_t i = position + 1; i < view->numParts; ++i)
        list->entries[i - 1] = view->entries[i];
    publishEdit(list);
    return true;
}

// The last step of insert, replace and remove. The child counts have to be right and every entry
// counted before publishList, since the audio thread may adopt the list at once and it must not
// change afterwards.
void Q7Patch::publishEdit(PartList* list)
{
    normaliseChildren(*list);
    limitChildren(*list);
    for (std::int32_t i = 0; i < list->numParts; ++i)
        ++list->entries[i].entry->listCount;
    publishList(list);
    if (tableSwitch)
        buildPartParameterTable();
}

void Q7Patch::finishNewPart(std::int32_t position, const char* name, std::vector<DeferredAssignment>& deferred)
{
    // Its assignments become reachable only now that the part is published.
    installDeferred(deferred);
    if (name != nullptr && name[0] != '\0')
        setPartName(position, name);
}

// --- Keyed data

ModulatorParams* Q7Patch::getModulatorParams(std::int32_t which) noexcept
{
    return which == 0 || which == 1 ? &modulators[which] : nullptr;
}

Q7Patch* Q7Patch::getPatch(kxDSP_Parent* parent_)
{
    if (parent_ == nullptr)
        return nullptr;
    std::size_t size = 0;
    // getData answers this key with its own this pointer as void*. The cast back is valid only
    // because that pointer was a Q7Patch*, so another parent type must not answer the key with
    // anything else.
    return static_cast<Q7Patch*>(parent_->getData(keyPatch, &size));
}

bool Q7Patch::setData(std::uint32_t key, const void* data, std::size_t size)
{
    const std::int32_t block = textBlockIndex(key);
    if (block >= 0)
    {
        // Too long a text is refused before the block is touched, so the previous text stays.
        if (size > static_cast<std::size_t>(maxTextBlockBytes))
            return false;
        // Size 0 is an empty text: the block's own copy would read up to a terminator.
        if (data == nullptr || size == 0)
        {
            textBlocks[block] = Q7DataBlock();
            return true;
        }
        return textBlocks[block].set(data, static_cast<std::int32_t>(size));
    }
    switch (key)
    {
    case Mod1Data:
    case Mod2Data:
        if (data == nullptr || size > 0x10000)
            return false;
        modulators[key == Mod1Data ? 0 : 1].setStepData(data, static_cast<std::int32_t>(size));
        return true;
    case KeyPartParameterTable: return setPartParameterTable(data, size);
    case keyState:
    case keyStateAlso:
        // setState takes a 32-bit length, so larger sizes are turned away before the cast could
        // cut them.
        return data != nullptr && size < 0x7FFFFFFF &&
               setState(static_cast<const char*>(data), static_cast<std::int32_t>(size), false, false);
    case keyParameters:
        return data != nullptr && size < 0x7FFFFFFF &&
               setState(static_cast<const char*>(data), static_cast<std::int32_t>(size), true, true);
    case keySd:
    case keySr:
    {
        // The loop goes on after a part has accepted, so each part is offered the data; the answer
        // is true if at least one took it.
        bool taken = false;
        const PartList* list = viewList();
        for (std::int32_t i = 0; i < list->numParts; ++i)
            if (list->entries[i].entry->dsp->setData(key, data, size))
                taken = true;
        return taken;
    }
    default: return false;
    }
}

void* Q7Patch::getData(std::uint32_t key, std::size_t* size)
{
    std::size_t none = 0;
    std::size_t& out = size ? *size : none;
    // Cleared first, so the early null answers below report a size of 0.
    out = 0;
    const std::int32_t block = textBlockIndex(key);
    if (block >= 0)
    {
        std::int32_t length = 0;
        const void* bytes = textBlocks[block].get(&length);
        if (bytes == nullptr || length <= 0)
            return nullptr;
        out = static_cast<std::size_t>(length);
        return const_cast<void*>(bytes);
    }
    switch (key)
    {
    case Mod1Data:
    case Mod2Data:
    {
        std::int32_t length = 0;
        // The length goes through a signed integer, and a negative one is reported as 0 rather
        // than wrapping to a huge size.
        const ModulatorParams::PointRecord* record = modulators[key == Mod1Data ? 0 : 1].getStepData(&length);
        out = static_cast<std::size_t>(std::max(length, 0));
        return const_cast<ModulatorParams::PointRecord*>(record);
    }
    case KeyPartParameterTable:
        if (PartTable* table = partTable.load(); tableSwitch && table)
        {
            out = static_cast<std::size_t>(table->size);
            return table->bytes.get();
        }
        return nullptr;
    case KeyEventCount: out = sizeof eventCount; return &eventCount;
    case KeyMonoMeter:
        // Reading a meter also restarts it: the peaks go back to 0 and collect anew from the next
        // block. The mono and stereo meters draw on the same peaks, so reading one empties the
        // other.
        meterValues[0] = meterValue(std::max({peakLeft, peakRight, peakCentre}));
        peakLeft = peakRight = peakCentre = 0.0f;
        out = sizeof(float);
        return &meterValues[0];
    case KeyStereoMeter:
    {
        const float p = values[Pan];
        // The centre peak counts fully on both sides and the pan value weights the rest: 0.5
        // halves left and right, while 0 keeps left whole and leaves the centre alone on the
        // right.
        meterValues[0] = meterValue(std::max(peakCentre, (1.0f - p) * peakLeft));
        meterValues[1] = meterValue(std::max(peakCentre, p * peakRight));
        peakLeft = peakRight = peakCentre = 0.0f;
        out = sizeof meterValues;
        return meterValues;
    }
    case KeyHeldNotes: out = sizeof heldNotes; return &heldNotes;
    case KeyVoiceCount:
        voiceRecord[0] = voiceCount;
        voiceRecord[1] = patchVoiceLimit;
        out = sizeof voiceRecord;
        return voiceRecord;
    case KeyLastController:
    {
        lastCcRecord[0] = lastCc;
        // The float goes into the middle word bit for bit, so a reader has to copy it out the same
        // way instead of converting an integer.
        std::memcpy(&lastCcRecord[1], &lastCcValue, sizeof lastCcValue);
        lastCcRecord[2] = ccCounter;
        out = sizeof lastCcRecord;
        return lastCcRecord;
    }
    case KeySoloActive: out = 1; return &soloActive;
    case KeyReportFlag:
        if (shared.reportFlag == 0)
            return nullptr;
        // The flag is answered once: the next query gets null until the flag is set again.
        shared.reportFlag = 0;
        out = sizeof reportAnswer;
        return reportAnswer;
    case keyPatch: out = sizeof(void*); return this;
    case keyState:
    {
        std::int32_t length = 0;
        const char* text = getState(&length);
        out = static_cast<std::size_t>(std::max(length, 0));
        return const_cast<char*>(text);
    }
    case keyLs:
    case keyMs:
    {
        // Each part's answer is a linked list; they are chained, later parts first.
        LinkedRecord* chain = nullptr;
        const PartList* list = viewList();
        for (std::int32_t i = 0; i < list->numParts; ++i)
        {
            std::size_t answerSize = 0;
            auto* answer = static_cast<LinkedRecord*>(list->entries[i].entry->dsp->getData(key, &answerSize));
            if (answer == nullptr)
                continue;
            // Each answer goes in front of what has been collected: A, B from one part and C from
            // the next become C, A, B. This writes to the last record of the part's own list, so
            // every answer has to arrive ending in null.
            LinkedRecord* last = answer;
            while (last->next)
                last = last->next;
            last->next = chain;
            chain = answer;
        }
        if (chain)
            out = sizeof(void*);
        return chain;
    }
    default: return nullptr;
    }
}

float Q7Patch::meterValue(float peak) const noexcept
{
    // A peak of 1 shows as 1 and 0.1 as about 0.68. The cut at 1e-6 keeps the logarithm away from
    // 0, where it has no finite value.
    return peak < 1e-6f ? 0.0f : std::log(peak) * 0.14f + 1.0f;
}

void Q7Patch::requestParameterChange(kxDSP* child, std::int64_t index, float value)
{
    // A request from one of the patch's own parts goes through setPartParameter, as one from
    // outside would. A DSP that is not in the list, or an index beyond 32 bits, is set directly.
    if (Q7PartEntry* entry = entryOf(child, audioList()); entry && index >= INT32_MIN && index <= INT32_MAX)
    {
        setPartParameter(entry, static_cast<std::int32_t>(index), value);
        return;
    }
    if (child)
        child->setParameter(index, value);
}

void Q7Patch::requestParameter(std::int64_t index, float value)
{
    // A value the parameter already has is set here without asking the parent. Any other value is
    // the parent's to apply, so without a parent it is dropped.
    if (getParameter(index) == value)
    {
        setParameter(index, value);
        return;
    }
    if (parent)
        parent->requestParameterChange(this, index, value);
}

void Q7Patch::setMpeZone(bool upper, std::int32_t count) noexcept
{
    // One zone exists at a time: upper with 20 gives 15 upper members and clears the lower zone,
    // and a count of 0 leaves both empty.
    count = std::clamp(count, 0, 15);
    mpeUpperMembers = upper ? count : 0;
    mpeLowerMembers = upper ? 0 : count;
}

// --- Stream and time

bool Q7Patch::setStreamInfo(kxStreamInfo* info)
{
    kxDSP::setStreamInfo(info);
    heldNotes.clear();
    blockBypass = bypassAllFX ? 1 : 0;
    if (streamInfo)
        for (ModulatorParams& m : modulators)
            m.setStreamInfo(streamInfo, streamInfo->sampleRate * 0.03125f);

    parametersInitialised = false;
    // Sets every parameter again for the new stream. The main ones come from their slots, which
    // hold the base value, so an offset from a relative assignment is not taken for the base.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, i < numMainParameters ? ownEntry.slots[i].value.load(std::memory_order_relaxed) : values[i]);
    parametersInitialised = true;

    if (streamInfo)
    {
        // The largest change per frame of a fade. At 48000 Hz it is about 0.00067, so a whole fade
        // takes 1500 frames; for a block size of 2048 that would pass 1 within one block, and the
        // step becomes 1/2048.
        smoothingStep = 32.0f / streamInfo->sampleRate;
        if (smoothingStep * static_cast<float>(streamInfo->blockSize) > 1.0f)
            smoothingStep = 1.0f / static_cast<float>(std::max(streamInfo->blockSize, 1));
        // Catches what the comparison above lets through, such as a sample rate and a block size
        // that are both 0: infinity times 0 is not a number and compares false.
        if (!std::isfinite(smoothingStep))
            smoothingStep = 1.0f;
    }
    const PartList* list = viewList();
    for (std::int32_t i = 0; i < list->numParts; ++i)
    {
        Q7PartEntry* entry = list->entries[i].entry;
        entry->dsp->setStreamInfo(streamInfo);
        // A part that starts in Reset is not shut off. The first block that finds it audible fades
        // it in, while one that starts Active plays at full level at once.
        const bool out = entry->mute.load() || entry->solo.load() != (soloActive != 0);
        entry->state.store(out ? Q7PartEntry::Reset : Q7PartEntry::Active, std::memory_order_release);
    }
    output.setup(streamManager, nullptr, smoothingStep);
    peakLeft = peakRight = peakCentre = 0.0f;
    auxGainCurrent = auxGainTarget;
    std::fill(std::begin(keyTable), std::end(keyTable), -1);
    return true;
}

void Q7Patch::tempoChanged(std::uint64_t flags, double value)
{
    // Pending edits are taken over first, so parts published since the last block hear of the
    // change too.
    adoptPendingList();
    const PartList* list = audioList();
    for (std::int32_t i = 0; i < list->numParts; ++i)
        list->entries[i].entry->dsp->tempoChanged(flags, value);
    if (flags & kxTempoChanged)
        for (ModulatorParams& m : modulators)
            m.tempoChanged(flags);
}

// --- Processing

std::int32_t Q7Patch::channelsOfFlags(std::uint64_t flags) const noexcept
{
    // Tested from the widest layout down, because process sets the narrower flags along with a
    // wider one: six channels carry three flags, and a test from the bottom would answer 4.
    if (flags & layoutFourth)
        return 8;
    if (flags & layoutLfe)
        return 6;
    if (flags & layoutCentre)
        return 5;
    if (flags & layoutSurround)
        return 4;
    return 2;
}

void Q7Patch::applyAuxGain(float** work, std::int32_t channels, std::int64_t n, std::int64_t offset) noexcept
{
    auto scale = [&](float gain) {
        for (std::int32_t c = 0; c < channels; ++c)
            for (std::int64_t i = offset; i < offset + n; ++i)
                work[c][i] *= gain;
    };
    if (auxGainCurrent == auxGainTarget)
    {
        if (auxGainCurrent != 1.0f)
            scale(auxGainCurrent);
        return;
    }
    // The ramp below covers a share of what is left and would never quite arrive, so the last
    // thousandth is skipped.
    if (std::fabs(auxGainTarget - auxGainCurrent) < 0.001f)
    {
        auxGainCurrent = auxGainTarget;
        scale(auxGainCurrent);
        return;
    }
    // The step is taken from the remaining distance. From 0 to 1 at 48000 Hz, a block of 480
    // frames ends at 0.32 and the next at about 0.54. As smoothingStep times the block size is at
    // most 1, a block cannot overshoot the target.
    const float step = (auxGainTarget - auxGainCurrent) * smoothingStep;
    for (std::int32_t c = 0; c < channels; ++c)
    {
        float g = auxGainCurrent;
        for (std::int64_t i = offset; i < offset + n; ++i)
        {
            work[c][i] *= g;
            g += step;
        }
    }
    // Moved on once, after the channels, so that each of them ramps from the same start.
    auxGainCurrent += step * static_cast<float>(n);
}

void Q7Patch::process(float**, float** outputs, std::int64_t numSamples, std::uint64_t*, std::int64_t offset) noexcept
{
    adoptPendingList();
    if (numSamples < 1)
        return;
    assert(offset >= 0);
    assert(streamManager == nullptr || offset + numSamples <= streamManager->getBlockSize());

    // The block starts out marked silent; parts that sound clear the flags as it passes through
    // them.
    processFlags = kxProcessInputSilent | kxProcessOutputSilent | kxProcessClearOutput;
    blockBypass = bypassAllFX ? 1 : 0;
    float** work = outputs;
    std::int32_t workChannels = streamInfo ? std::clamp(streamInfo->numOutputs, 0, Q7StreamManager::numRoles) : 2;

    if (auxMode == 0)
    {
        if (streamInfo)
            for (ModulatorParams& m : modulators)
                m.advancePhase(numSamples, streamInfo->songPosition);
    }
    else if (streamManager != nullptr && auxMode >= 1 && auxMode <= 5)
    {
        // A mute in the aux modes works through the bypass: it takes the effects out, while other
        // kinds follow their own mute and solo.
        if (muted)
            blockBypass = 1;
        std::int32_t c = 0;
        if (auxMode == 1)
        {
            work = streamManager->getChannelSet(Q7StreamManager::SharedInput);
            c = streamManager->getSharedInputChannelCount();
        }
        else
        {
            // Modes 2 to 5 select the buses 0 to 3. The bus stereoAuxStream counts as two channels
            // whatever its own count says.
            const std::int32_t bus = auxMode - 2;
            work = streamManager->getBusBuffers(bus, 0);
            c = bus == stereoAuxStream ? 2 : streamManager->getBusChannelCount(bus);
            applyAuxGain(work, std::clamp(c, 0, Q7StreamManager::numRoles), numSamples, offset);
        }
        c = std::clamp(c, 0, Q7StreamManager::numRoles);
        workChannels = Q7StreamManager::numRoles;
        if (c >= 1)
        {
            // An aux input with channels counts as sounding. Its count is rounded up to a known
            // layout: 3 is flagged like 4, and 7 like 8.
            processFlags = kxProcessOutputSilent | kxProcessClearOutput;
            if (c == 3 || c == 4)
                processFlags |= layoutSurround;
            else if (c == 5)
                processFlags |= layoutSurround | layoutCentre;
            else if (c == 6)
                processFlags |= layoutSurround | layoutCentre | layoutLfe;
            else if (c >= 7)
                processFlags |= layoutSurround | layoutCentre | layoutLfe | layoutFourth;
        }
    }
    if (work == nullptr)
        return;
    blockWorkChannels = workChannels;

    // Collects the solos met in this block and replaces soloActive at its end. When the last solo
    // is switched off, the other instruments therefore stay silenced for this block and return in
    // the next.
    soloSeen = 0;
    const PartList* list = audioList();
    for (std::int32_t i = 0; i < list->numParts;)
    {
        const Q7PartListEntry& part = list->entries[i];
        if (part.entry == nullptr || part.entry->dsp == nullptr)
            break;
        processPart(work, numSamples, &processFlags, offset, &part);
        // Children are stepped over, since running them is up to their parent: behind part 0 with
        // 2 children comes part 3. limitChildren keeps this step from leading past the end.
        i += part.children + 1;
    }
    if ((processFlags & centrePresent) && workChannels >= 3)
        for (std::int64_t i = offset; i < offset + numSamples; ++i)
        {
            work[0][i] += work[2][i];
            work[1][i] += work[2][i];
        }
    soloActive = soloSeen;

    const std::int32_t n = static_cast<std::int32_t>(numSamples);
    const std::int32_t start = static_cast<std::int32_t>(offset);
    if (processFlags & kxProcessOutputSilent)
    {
        // The output stage is called even for a silent block, with 0 channels; the meters keep
        // their peaks.
        output.process(work, n, start, 0, nullptr);
        return;
    }
    std::int32_t e = 2;
    if (processFlags & (layoutSurround | layoutCentre | layoutLfe | layoutFourth))
        e = (processFlags & layoutFourth) ? 8 : (processFlags & layoutLfe) ? 6 : (processFlags & layoutCentre) ? 5 : 4;
    // The layout asks for 2, 4, 5, 6 or 8 channels, but no more than the work buffers have.
    e = std::min(e, workChannels);
    output.process(work, n, start, e, nullptr);
    for (std::int32_t c = 0; c < e; ++c)
    {
        // Channels 4 and 5 feed the centre peak, the other even ones left and the other odd ones
        // right. The peak has to be taken before the fill, which wipes the block once the output
        // stage has read it.
        float& peak = (c == 4 || c == 5) ? peakCentre : (c % 2 == 0 ? peakLeft : peakRight);
        Q7SendAndOutput::peakMeter(work[c] + offset, n, peak);
        std::fill(work[c] + offset, work[c] + offset + numSamples, 0.0f);
    }
}

// Mixes the part's result with the signal that came in; fade is the share of the input, so 0 is
// the part alone and 1 the input alone. Fading in runs from 1 to 0: at 48000 Hz with 480 frames it
// passes 0.68, 0.36 and 0.04 and ends in the fourth block.
void Q7Patch::crossfadePart(Q7PartEntry& entry, float** work, std::int64_t n, std::uint64_t* flags, std::int64_t offset,
                            bool fadingIn) noexcept
{
    const std::int32_t channels = std::min(channelsOfFlags(*flags), blockWorkChannels);
    float** dry = streamManager ? streamManager->getChannelSet(Q7StreamManager::Scratch0) : nullptr;
    const bool canMix = dry != nullptr && offset + n <= streamManager->getBlockSize();
    // The DSP writes over its own input, so the input is saved before it runs. The channel count
    // is likewise taken from the flags as they came in.
    if (canMix)
        for (std::int32_t c = 0; c < channels; ++c)
            std::copy(work[c] + offset, work[c] + offset + n, dry[c] + offset);

    entry.dsp->process(work, work, n, flags, offset);

    const float f = entry.fade;
    float step = 0.0f;
    const float samples = static_cast<float>(n);
    if (fadingIn)
    {
        step = -smoothingStep;
        // The last block gets a smaller step, so the ramp lands on the limit at its final frame
        // rather than passing it.
        if (f + step * samples < 0.0f)
            step = -f / samples;
    }
    else if (entry.kind == Q7Registry::MidiProcessor)
    {
        entry.fade = 1.0f;
    }
    else
    {
        step = smoothingStep;
        if (f + step * samples > 1.0f)
            step = (1.0f - f) / samples;
    }
    // A MIDI processor is not faded out: it starts at 1 with step 0, so the whole block is the
    // input alone and the part is bypassed at its end.
    const float start = entry.kind == Q7Registry::MidiProcessor && !fadingIn ? 1.0f : f;
    if (canMix)
        for (std::int32_t c = 0; c < channels; ++c)
        {
            float g = start;
            float* out = work[c];
            const float* in = dry[c];
            for (std::int64_t i = offset; i < offset + n; ++i)
            {
                out[i] += g * (in[i] - out[i]);
                g += step;
            }
        }
    // Without scratch room the fade cannot be heard; it ends at once.
    float end = canMix ? start + step * samples : (fadingIn ? 0.0f : 1.0f);
    entry.fade = end;
    if (fadingIn && end < 0.001f)
    {
        entry.fade = 0.0f;
        entry.state.store(Q7PartEntry::Active, std::memory_order_release);
    }
    else if (!fadingIn && end > 0.999f)
    {
        entry.fade = 1.0f;
        entry.state.store(Q7PartEntry::Bypassed, std::memory_order_release);
        // Tells idle that a part is waiting in Bypassed; idle does the rest outside the audio
        // thread.
        partReachedBypass.store(true, std::memory_order_release);
    }
}

// Decides whether one part is to be heard and moves its state that way: Reset, Crossfading, Active
// on the way in, Active, Crossfading, Bypassed on the way out. idle leads from Bypassed back to
// Reset.
void Q7Patch::processPart(float** work, std::int64_t n, std::uint64_t* flags, std::int64_t offset,
                          const Q7PartListEntry* part) noexcept
{
    assert(part != nullptr && flags != nullptr);
    Q7PartEntry* entry = part ? part->entry : nullptr;
    if (entry == nullptr || entry->dsp == nullptr || flags == nullptr || work == nullptr)
        return;
    const bool partMuted = entry->mute.load(std::memory_order_relaxed);
    const bool partSoloed = entry->solo.load(std::memory_order_relaxed);
    bool silenced;
    if (entry->kind == Q7Registry::Instrument)
    {
        // A soloed instrument is silenced by its own mute alone, the others also by any active
        // solo. soloActive rises at once, so instruments later in the list react in this block and
        // earlier ones in the next.
        silenced = partSoloed ? partMuted : (partMuted || soloActive != 0);
        if (partSoloed)
        {
            soloActive = 1;
            soloSeen = 1;
        }
    }
    else
    {
        silenced = partMuted || (entry->kind == Q7Registry::Effect && blockBypass != 0);
    }

    std::int32_t state = entry->state.load(std::memory_order_acquire);
    if (!silenced)
    {
        if (state == Q7PartEntry::Reset)
        {
            // fade 1 starts with the input alone, so the part comes in gradually. A MIDI processor
            // starts at 0 and is Active after one block.
            entry->fade = entry->kind == Q7Registry::MidiProcessor ? 0.0f : 1.0f;
            state = Q7PartEntry::Crossfading;
            entry->state.store(state, std::memory_order_release);
        }
        // A part still in Bypassed takes the last branch: its DSP does not run until idle has put
        // it into Reset, and the block passes on unchanged.
        if (state == Q7PartEntry::Active)
            entry->dsp->process(work, work, n, flags, offset);
        else if (state == Q7PartEntry::Crossfading)
            crossfadePart(*entry, work, n, flags, offset, true);
        else if ((*flags & kxProcessInputSilent) == 0)
            *flags &= ~kxProcessOutputSilent;
    }
    else
    {
        if (state == Q7PartEntry::Active)
        {
            entry->fade = 0.0f;
            state = Q7PartEntry::Crossfading;
            entry->state.store(state, std::memory_order_release);
        }
        // This also catches a part silenced in the middle of fading in. It turns round from its
        // present fade value, so there is no jump.
        if (state == Q7PartEntry::Crossfading)
        {
            crossfadePart(*entry, work, n, flags, offset, false);
        }
        else
        {
            if ((*flags & kxProcessInputSilent) == 0)
                *flags &= ~kxProcessOutputSilent;
            // process steps over children, so while the processor itself does not run, they are
            // run from here. A child's own children are stepped over in the same way.
            if (entry->kind == Q7Registry::MidiProcessor)
                for (std::int32_t j = 1; j <= part->children; j += part[j].children + 1)
                    processPart(work, n, flags, offset, &part[j]);
        }
    }
    // What this part puts out is the input of the next, so once there is output the input no
    // longer counts as silent.
    if ((*flags & kxProcessOutputSilent) == 0)
        *flags &= ~kxProcessInputSilent;
}

// --- Idle

void Q7Patch::idle()
{
    // A reader inside a chain (on the audio thread or any other) may stand on an unlinked
    // assignment whose part only a retired list keeps. Assignments to a leaving part are
    // unlinked before its list goes out, so one that enters later cannot reach the part.
    if (chainReaders.load() == 0)
        freeRetiredLists();
    const PartList* list = viewList();
    // The flag is cleared before the scan. A part that reaches Bypassed during the scan raises it
    // again and is found at the next idle at the latest.
    if (partReachedBypass.exchange(false, std::memory_order_acq_rel))
    {
        for (std::int32_t i = 0; i < list->numParts; ++i)
        {
            Q7PartEntry* entry = list->entries[i].entry;
            if (entry->state.load(std::memory_order_acquire) == Q7PartEntry::Bypassed)
            {
                // The DSP is called while the state is still Bypassed, which keeps the audio
                // thread out of its process; only the store after it lets the part fade in again.
                entry->dsp->setStreamInfo(nullptr);
                entry->state.store(Q7PartEntry::Reset, std::memory_order_release);
            }
        }
    }
    for (std::int32_t i = 0; i < list->numParts; ++i)
        list->entries[i].entry->dsp->idle();
    completeLearn();
    freeRetired();
    if (contentManager)
        contentManager->idle();
    kxDSP::idle();
}

// --- Voices

std::int32_t Q7Patch::registerVoice(Q7Voice* voice, std::int32_t group) noexcept
{
    if (voice == nullptr)
        return priorityBase;
    if (group >= 1 && group <= 8)
    {
        // At most limit - 1 older voices of the group that have played survive.
        std::int32_t counter = muteGroupLimits[group - 1];
        // New voices go in at the head, so the walk runs from newest to oldest and the oldest are
        // stolen. With a limit of 3 the counter goes 3, 2, 1: two older voices stay, and the new
        // one makes three. Voices at handOutLevel or above are neither counted nor stolen.
        for (Q7Voice* v = voiceHead; v;)
        {
            // Read before the steal, because a stolen voice may be unregistered, and that clears
            // its nextInPatch.
            Q7Voice* following = v->nextInPatch;
            if (v->group == group && v->level < Q7Voice::handOutLevel)
            {
                if (counter < 2 && v->owner)
                    v->owner->stealVoice(v, nullptr);
                --counter;
            }
            v = following;
        }
    }
    voice->group = group;
    const std::int32_t before = voiceCount++;
    // With a limit of 16 and 16 voices held, one has to go. The new voice enters the list only
    // afterwards, so it cannot be picked as its own victim.
    if (patchVoiceLimit != 0 && before >= patchVoiceLimit)
        if (Q7Voice* victim = Q7VoiceManager::findQuietestVoice(voiceHead, true); victim && victim->owner)
            victim->owner->stealVoice(victim, nullptr);
    voice->nextInPatch = voiceHead;
    voiceHead = voice;
    return priorityBase;
}

void Q7Patch::unregisterVoice(Q7Voice* voice) noexcept
{
    // link points at the pointer that leads to the voice, so the head and the middle of the list
    // need no separate cases. A voice that is not in the list changes neither the list nor the
    // count.
    for (Q7Voice** link = &voiceHead; *link; link = &(*link)->nextInPatch)
        if (*link == voice)
        {
            *link = voice->nextInPatch;
            voice->nextInPatch = nullptr;
            --voiceCount;
            return;
        }
}

} // namespace Fenn::Q7M
