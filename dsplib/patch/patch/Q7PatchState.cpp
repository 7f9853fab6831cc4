// The patch's XML state: the whole patch ("Q7Patch"), single parts ("Q7Part"), their
// parameters and assignments. Everything read here is outside input: it is checked,
// logged and skipped when it does not fit, never trusted.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7PatchChains.h"
#include "dsplib/patch/xml/Q7XmlNode.h"

namespace Fenn::Q7M {

namespace {

/** Loading steps, shown when bit 4 of the log mask is set. */
constexpr int logLoading = 4;

// An attribute carries the child flag as well, so it sits in the same child list as the elements.
// Loops over children therefore have to ask isAttribute() to tell the two apart.
constexpr int attribute = Q7XmlNode::attributeFlag | Q7XmlNode::childFlag;
constexpr int element = Q7XmlNode::childFlag;

// Indexed by the mode number of an assignment, so the order must follow the modes of Q7Assignment.
// Loading looks only at the first letter, and at the second for "Trigger" and "Toggle", so a new
// name needs letters that set it apart there too.
const char* const modeNames[] = {nullptr,  "Switch", "Relative", "Proportional", "Current", "Trigger",
                                 "Toggle", "Held",   "Velocity", "Glide",        "DrumPad"};

// Lets a node or value that may be null go straight into a "%s" of the log.
const char* valueOr(const Q7XmlNode* node, const char* fallback) noexcept
{
    return node && node->getValue() ? node->getValue() : fallback;
}

/** "%.8f" without trailing zeros, never shorter than three characters: 0.5 is "0.5", 1 is "1.0". */
void formatNumber(char* text, std::size_t size, float v)
{
    kxFormat(text, size, "%.8f", static_cast<double>(v));
    std::size_t length = std::strlen(text);
    // 1 is printed as "1.00000000" and loses seven zeros before the length limit stops at "1.0";
    // 0.25 stops earlier, at the 5. For values in 0..1 the limit keeps one digit behind the point.
    while (length > 3 && text[length - 1] == '0')
        text[--length] = '\0';
}

// Ignores the case of ASCII letters. A name shorter than the prefix fails at its own terminator,
// so nothing behind it is read, and an empty prefix matches every name but null.
bool startsWith(const char* name, const char* prefix) noexcept
{
    if (name == nullptr)
        return false;
    for (; *prefix; ++prefix, ++name)
    {
        const char a = *name >= 'A' && *name <= 'Z' ? static_cast<char>(*name + 32) : *name;
        const char b = *prefix >= 'A' && *prefix <= 'Z' ? static_cast<char>(*prefix + 32) : *prefix;
        if (a != b)
            return false;
    }
    return true;
}

/** The number behind a prefix of the text, -1 without one. */
std::int32_t numberAfter(const char* text, std::size_t prefixLength) noexcept
{
    // Keeps text + prefixLength inside the string. The prefix itself is not compared here, only
    // its length counts: "Edit3" with length 4 gives 3.
    if (text == nullptr || std::strlen(text) < prefixLength)
        return -1;
    std::int32_t n = -1;
    return kxScanInt(text + prefixLength, &n) ? n : -1;
}

/** A normalised value read from outside: finite and inside 0..1, else the fallback. */
float normalisedOr(float v, float fallback) noexcept
{
    // The finite check has to come first, because NaN passes through std::clamp unchanged. 1.7
    // becomes 1.0, while infinity takes the fallback. The fallback is returned as it is, without a
    // check.
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : fallback;
}

} // namespace

// Maps the key of a text block to a dense index: the two mod names take 0 and 1, and the run from
// Comment to UiRef follows from 2. This needs the keys of that run to be consecutive; any other
// key gives -1.
std::int32_t Q7Patch::textBlockIndex(std::uint32_t key) noexcept
{
    if (key == Mod1Name)
        return 0;
    if (key == Mod2Name)
        return 1;
    if (key >= Comment && key <= UiRef)
        return static_cast<std::int32_t>(key - Comment) + 2;
    return -1;
}

// --- Loading

bool Q7Patch::loadParameterElement(Q7PartEntry* entry, Q7XmlNode* node, std::int32_t* hint)
{
    kxDSP* dsp = entry ? entry->dsp : nullptr;
    if (dsp == nullptr || node == nullptr || node->getName() == nullptr)
        return false;
    // The search begins one past the previous match. Saving writes parameters in index order, so a
    // saved list is found step by step; a hint of -1 starts at 0, and without a hint each search
    // starts at 0.
    std::int32_t start = hint ? *hint + 1 : 0;
    const std::int64_t found = dsp->findParameter(node->getName(), start);
    // The index is narrowed to 32 bits below, so a result that would not fit counts as not found.
    if (found < 0 || found > INT32_MAX)
        return false;
    const std::int32_t i = static_cast<std::int32_t>(found);
    // The hint moves on as soon as the name matches, even if the value is refused afterwards.
    if (hint)
        *hint = i;
    const kxParameterInfo* info = dsp->getParameterInfo(i);
    if (info == nullptr)
        return false;
    const char* text = node->getValue();
    // A parameter with a type holds a normalised number. One without a type holds a block of data,
    // which is handed to the DSP further down as text or as bytes.
    if (info->type != nullptr)
    {
        const kxParameterType& type = *info->type;
        std::int32_t items = 0;
        float v = info->defaultValue;
        // The three forms mirror those in writePartParameters: a continuous parameter stores its
        // normalised number, one with a string list stores the item's text, and other stepped ones
        // store the index. A change to one side must be made on the other, or saved states no
        // longer load back.
        if (type.getNumSteps() == 0)
            v = Q7XmlNode::getFloat(node, info->defaultValue);
        else if (type.getStringList(&items) != nullptr && items > 0)
            v = text ? type.textToNormalised(text, info->defaultValue) : info->defaultValue;
        else
            v = type.indexToNormalised(Q7XmlNode::getInt(node, 0));
        // The default is checked by the inner call as well, since it may be what v already holds.
        // Whatever the text or the type yields, the value passed on is finite and within 0..1.
        v = normalisedOr(v, normalisedOr(info->defaultValue, 0.0f));
        // The slot holds the value that writePartParameters saves while the parameter has
        // assignments. The patch's own entry is left out here and gets its value only through
        // setPartParameter.
        if (i < entry->numMainParameters && entry->slots && entry != &ownEntry)
            entry->slots[i].value.store(v, std::memory_order_relaxed);
        setPartParameter(entry, i, v);
        logMessage(logLoading, "  %s = %s (%.4f)", node->getName(), valueOr(node, ""), static_cast<double>(v));
        return true;
    }
    bool accepted = false;
    if (info->group == kxGroupText)
    {
        // The size given to the DSP includes the terminator, so "abc" is sent as 4 bytes. An
        // element without a value sends size 0, which stays distinct from an empty text of 1 byte.
        const std::size_t length = text ? std::strlen(text) : 0;
        accepted = dsp->setData(static_cast<std::uint32_t>(i), text ? text : "", text ? length + 1 : 0);
    }
    else
    {
        std::int32_t count = 0;
        std::unique_ptr<std::uint8_t[]> bytes = Q7XmlNode::getHexData(node, &count);
        accepted =
            dsp->setData(static_cast<std::uint32_t>(i), bytes.get(), bytes ? static_cast<std::size_t>(count) : 0);
    }
    if (accepted)
        logMessage(logLoading, "  %s = %s", node->getName(), valueOr(node, ""));
    return accepted;
}

// Builds an assignment from the child nodes and hands it to the caller, who owns it. Null means
// either a failure or an element that only names a source; in the second case the name has already
// been set. The children may come in any order, so whatever depends on the source is settled after
// the loop.
Q7Assignment* Q7Patch::loadAssignmentElement(Q7XmlNode* node, Q7PartEntry* target, std::int32_t* kind,
                                             std::int32_t* index)
{
    auto a = std::make_unique<Q7Assignment>();
    a->setDestination(target);
    // -1 stands for "no destination found yet" and is tested after the loop. The test compares
    // with exactly -1, because the mute and solo codes are valid destinations without being
    // parameter indices.
    a->setParameter(-1);
    a->setValue(0.5f);
    *kind = -1;
    *index = -1;
    const char* sourceText = "";
    const char* destText = "";
    const char* name = nullptr;
    // Held back until the loop ends, because "SourceValue" may come before the "Source" that
    // decides whether it is used.
    float sourceValue = 0.5f;
    kxDSP* dsp = target ? target->dsp : nullptr;

    for (Q7XmlNode* child = node->getFirstChild(); child; child = child->getNext())
    {
        const char* v = child->getValue();
        if (Q7XmlNode::nameIs(child, "Source"))
        {
            sourceText = valueOr(child, "");
            *kind = -1;
            // The kind is chosen by the second character, so shorter texts leave the source unset.
            if (v == nullptr || std::strlen(v) < 2)
                continue;
            struct Prefix
            {
                char key;
                std::int32_t kind;
                std::size_t length;
                std::int32_t first;
            };
            // The second letter alone tells the kinds apart: CC, Edit, Keyswitch, DrumPad,
            // AutoLane. The other fields give the length of the word and the number its first
            // source carries in the text. A new kind needs a second letter not used here and a
            // matching format in writePartAssignments.
            static const Prefix prefixes[] = {{'C', SourceController, 2, 0},
                                              {'d', SourceSmartKnob, 4, 1},
                                              {'e', SourceKeyswitch, 9, 1},
                                              {'r', SourceDrumPad, 7, 1},
                                              {'u', SourceAutoLane, 8, 1}};
            for (const Prefix& p : prefixes)
                if (v[1] == p.key)
                {
                    // "Edit3" gives 3 - 1 = index 2, while "CC7" stays 7. A missing number comes
                    // back as -1 and "Edit0" becomes -1, so both fail the range check and the kind
                    // stays -1.
                    const std::int32_t n = numberAfter(v, p.length) - p.first;
                    if (n >= 0 && n < sourceCounts[p.kind])
                    {
                        *kind = p.kind;
                        *index = n;
                    }
                }
        }
        else if (Q7XmlNode::nameIs(child, "Dest"))
        {
            destText = valueOr(child, "");
            if (v == nullptr || dsp == nullptr)
                continue;
            const bool isMute = std::strcmp(v, "Mute") == 0;
            // On a part, "Mute" means the part's mute switch and wins over a parameter of that
            // name. On the patch's own entry the parameter lookup goes first, and the mute code is
            // only the fallback.
            if (target != &ownEntry && isMute)
            {
                a->setParameter(kxPartMuteCode);
                continue;
            }
            const std::int64_t found = dsp->findParameter(v, 0);
            if (found >= 0 && found <= INT32_MAX)
                a->setParameter(static_cast<std::int32_t>(found));
            else if (isMute)
                a->setParameter(kxPartMuteCode);
            else if (std::strcmp(v, "Solo") == 0)
                a->setParameter(kxPartSoloCode);
        }
        else if (Q7XmlNode::nameIs(child, "Name"))
        {
            // Points into the node's own text, so it is usable only while the document lives.
            name = v;
        }
        else if (Q7XmlNode::nameIs(child, "Mode"))
        {
            std::int32_t mode = 0;
            // A missing, empty or unknown mode ends up as 0, which is then set like any other.
            // Reading v[1] for 'T' is within the text, because v[0] is not the terminator.
            switch (v ? v[0] : '\0')
            {
            case 'S': mode = Q7Assignment::Switch; break;
            case 'R': mode = Q7Assignment::Relative; break;
            case 'P': mode = Q7Assignment::Proportional; break;
            case 'C': mode = Q7Assignment::Current; break;
            case 'T': mode = v[1] == 'r' ? Q7Assignment::Trigger : Q7Assignment::Toggle; break;
            case 'H': mode = Q7Assignment::Held; break;
            case 'V': mode = Q7Assignment::Velocity; break;
            case 'G': mode = Q7Assignment::Glide; break;
            case 'D': mode = Q7Assignment::DrumPad; break;
            default: break;
            }
            a->setMode(mode);
        }
        else if (Q7XmlNode::nameIs(child, "Min"))
        {
            a->setMin(normalisedOr(Q7XmlNode::getFloat(child, 0.0f), 0.0f));
        }
        else if (Q7XmlNode::nameIs(child, "Max"))
        {
            // The fallback is 1 here and 0 for "Min", so a value that is not finite opens the
            // range at that end instead of closing it.
            a->setMax(normalisedOr(Q7XmlNode::getFloat(child, 1.0f), 1.0f));
        }
        else if (Q7XmlNode::nameIs(child, "Active"))
        {
            a->setActive(Q7XmlNode::getBool(child, false));
        }
        else if (Q7XmlNode::nameIs(child, "SourceValue"))
        {
            sourceValue = normalisedOr(Q7XmlNode::getFloat(child, 0.5f), 0.5f);
        }
    }
    // An automation lane ignores a stored source value and keeps the 0.5 set at the start.
    if (*kind != SourceAutoLane)
        a->setValue(sourceValue);
    // Saving writes no "Dest" for a drum pad. Parameter 0 stands in for it, since a -1 would make
    // the check below reject the assignment. The mode is forced too, over whatever "Mode" said.
    if (*kind == SourceDrumPad)
    {
        a->setMode(Q7Assignment::DrumPad);
        a->setParameter(0);
    }
    const char* prefix = target == &ownEntry ? "" : "  ";
    // Two cases meet here. An element with a source and a name but no usable destination is how
    // writeSourceNames stores a source's name, so it is applied and is no error. Everything else
    // is logged as failed. When the destination is valid, a "Name" has no effect.
    if (*kind < 0 || a->getParameter() == -1)
    {
        if (name != nullptr && *kind >= SourceController && *kind <= SourceKeyswitch)
        {
            setSourceName(*kind, *index, name);
            logMessage(logLoading, "  %s name = %s", sourceText, name);
        }
        else
        {
            logMessage(kxLogAlways, "%s  Assign %s to %s%s", prefix, sourceText, destText, " - failed!");
        }
        return nullptr;
    }
    logMessage(logLoading, "%s  Assign %s to %s%s", prefix, sourceText, destText, "");
    return a.release();
}

// Reads one assignment and either queues it or installs it at once, depending on whether setState
// is collecting. An element that yields no assignment ends here quietly, as loadAssignmentElement
// has logged it or used it as a name.
void Q7Patch::loadAssignment(Q7XmlNode* node, Q7PartEntry* target, bool deactivateIfTaken)
{
    if (node == nullptr || target == nullptr)
        return;
    std::int32_t kind = -1;
    std::int32_t index = -1;
    std::unique_ptr<Q7Assignment> a(loadAssignmentElement(node, target, &kind, &index));
    if (!a)
        return;
    if (deferredTarget != nullptr)
    {
        // The target is not published yet: the assignment waits, unreachable, until it is.
        DeferredAssignment d;
        d.assignment = std::move(a);
        d.kind = kind;
        d.index = index;
        d.deactivateIfTaken = deactivateIfTaken;
        deferredTarget->push_back(std::move(d));
        return;
    }
    // A list of one takes the same path as the queued ones, so installDeferred is the single place
    // where this file installs assignments.
    std::vector<DeferredAssignment> now(1);
    now[0].assignment = std::move(a);
    now[0].kind = kind;
    now[0].index = index;
    now[0].deactivateIfTaken = deactivateIfTaken;
    installDeferred(now);
}

// Replaces the settings of an existing part. Everything goes back to its default first, because
// saving leaves out main parameters that stand at their default: an element missing from the state
// has to mean the default and not the value from before.
void Q7Patch::loadPartElement(Q7XmlNode* node, Q7PartEntry* entry, bool keepCcAssignments, bool withAssignments)
{
    kxDSP* dsp = entry ? entry->dsp : nullptr;
    if (dsp == nullptr || node == nullptr)
        return;
    dsp->resetToDefaults();
    const std::int64_t total = dsp->getNumParameters(1);
    // Sends each typed value after the reset through setPartParameter, the same route a loaded
    // value takes. Data blocks have no type and are passed over.
    for (std::int64_t i = 0; i < total && i <= INT32_MAX; ++i)
        if (const kxParameterInfo* info = dsp->getParameterInfo(i); info && info->type)
            setPartParameter(entry, static_cast<std::int32_t>(i), dsp->getParameter(i));
    std::int32_t hint = -1;
    for (Q7XmlNode* child = node->getFirstChild(); child; child = child->getNext())
    {
        if (child->isAttribute())
        {
            logMessage(logLoading, "  %s = %s", child->getName() ? child->getName() : "", valueOr(child, ""));
            continue;
        }
        if (Q7XmlNode::nameIs(child, "Q7Assign"))
        {
            // The flag is turned round on the way: keeping the existing assignments means not
            // asking for deactivation of those in place.
            if (withAssignments)
                loadAssignment(child, entry, !keepCcAssignments);
            continue;
        }
        if (!loadParameterElement(entry, child, &hint))
            logMessage(logLoading, "  ignored: %s = %s", child->getName() ? child->getName() : "", valueOr(child, ""));
    }
}

// Loads a whole patch, or with parametersOnly just the patch's own settings, leaving the parts
// alone. All checks that can return false come before the first change, so a refused state leaves
// the patch as it was. Parts are built privately, published as one list, and only then get their
// assignments.
bool Q7Patch::setState(const char* text, std::int32_t length, bool parametersOnly, bool skipAssignments)
{
    logMessage(logLoading, "patch setState:");
    if (text == nullptr)
        return false;
    if (!parametersOnly && viewList()->numParts > 0)
    {
        logMessage(kxLogAlways, "Q7Patch::setState should not be called if parts already exist!");
        return false;
    }
    std::unique_ptr<Q7XmlNode> document = parseXml(text, length);
    if (!document)
    {
        logMessage(kxLogAlways, "patch setState: the state is no XML document");
        return false;
    }
    if (!Q7XmlNode::nameIs(document.get(), "Q7Patch"))
    {
        logMessage(kxLogAlways, "patch setState: the state's root is <%s>, not <Q7Patch>",
                   document->getName() ? document->getName() : "");
        return false;
    }

    // These parameters keep their present values through a load with parametersOnly. They are left
    // out of the reset, and since the document may still set them, they are also written back
    // after it has been read.
    static constexpr std::int32_t kept[8] = {Mute,      Solo,        Level,   Pan,
                                             OutputBus, MidiChannel, MidiBus, AutomationChannel};
    float keptValues[8] = {};
    if (parametersOnly)
    {
        for (std::int32_t k = 0; k < 8; ++k)
            keptValues[k] = getParameter(kept[k]);
        // Parameters at their default may be absent from the state, so the others must be reset
        // before reading.
        for (std::int32_t i = 0; i <= SoloSafe; ++i)
            if (std::find(std::begin(kept), std::end(kept), i) == std::end(kept))
                setParameter(i, descriptors[i].defaultValue);
    }

    // Owns the new parts until the list takes them over. The children vector runs parallel to it:
    // both grow together, and only for a part that was created, so equal indices belong together.
    std::vector<std::unique_ptr<Q7PartEntry>> parts;
    std::vector<std::int32_t> children;
    std::vector<DeferredAssignment> deferred;
    // From here loadAssignment queues instead of installing. The pointer refers to a local vector,
    // so it must be cleared before this method returns; a new early return inside the loop would
    // leave it dangling.
    deferredTarget = &deferred;
    std::int32_t hint = -1;
    for (Q7XmlNode* node = document->getFirstChild(); node; node = node->getNext())
    {
        if (Q7XmlNode::nameIs(node, "Q7Part"))
        {
            if (parametersOnly)
                continue;
            if (static_cast<std::int32_t>(parts.size()) >= maxParts)
            {
                logMessage(kxLogAlways, "  too many parts: only the first %d are loaded", maxParts);
                continue;
            }
            auto entry = std::make_unique<Q7PartEntry>();
            std::int32_t childCount = 0;
            const char* type = "";
            const char* name = "";
            Q7XmlNode* rest = node->getFirstChild();
            // Consumes the leading attributes and stops at the first node that is no attribute or
            // has no value. The element loop further down carries on from that same node.
            for (; rest && rest->isAttribute() && rest->getValue(); rest = rest->getNext())
            {
                const char* v = rest->getValue();
                if (Q7XmlNode::nameIs(rest, "Name"))
                {
                    entry->name = kxCopyText(v);
                    name = v;
                }
                else if (Q7XmlNode::nameIs(rest, "Type"))
                {
                    type = v;
                    // "Type" has to come before "Mute" and "Solo", which are dropped while there
                    // is no DSP; getState writes it first for that reason to hold. A second "Type"
                    // is ignored once a DSP exists.
                    if (entry->dsp == nullptr && createPartDSP(*entry, v))
                    {
                        entry->allocateSlots();
                        entry->serial = nextPartSerial++;
                        // Done before any parameter element is read, so the DSP already has the
                        // shared state when its values arrive.
                        entry->dsp->setData(kxFourCC("Q7ps"), &shared, sizeof shared);
                    }
                }
                else if (Q7XmlNode::nameIs(rest, "Mute") || Q7XmlNode::nameIs(rest, "Solo"))
                {
                    if (entry->dsp)
                        setPartParameter(entry.get(), Q7XmlNode::nameIs(rest, "Mute") ? kxPartMuteCode : kxPartSoloCode,
                                         Q7XmlNode::getBool(rest, false) ? 1.0f : 0.0f);
                }
                else if (Q7XmlNode::nameIs(rest, "Children"))
                {
                    // Taken as it stands; limitChildren works on the counts once the whole list is
                    // known.
                    childCount = Q7XmlNode::getInt(rest, 0);
                }
                else
                {
                    logMessage(logLoading, "  ignored attribute: %s = %s", rest->getName(), v);
                }
            }
            // Without a DSP the part's elements are not read at all, so no queued assignment can
            // point to the entry that is destroyed here.
            if (entry->dsp == nullptr)
            {
                logMessage(kxLogAlways, "  failed to create %s \"%s\"", type, name);
                logMessage(kxLogAlways, " ");
                continue;
            }
            logMessage(logLoading, "  created %s \"%s\"", type, name);
            std::int32_t partHint = -1;
            for (; rest; rest = rest->getNext())
            {
                if (Q7XmlNode::nameIs(rest, "Q7Assign"))
                {
                    if (!skipAssignments)
                        loadAssignment(rest, entry.get(), false);
                }
                else if (!loadParameterElement(entry.get(), rest, &partHint))
                {
                    logMessage(logLoading, "  ignored: %s = %s", rest->getName() ? rest->getName() : "",
                               valueOr(rest, ""));
                }
            }
            logMessage(logLoading, " ");
            parts.push_back(std::move(entry));
            children.push_back(childCount);
        }
        else if (Q7XmlNode::nameIs(node, "Q7Assign"))
        {
            if (!skipAssignments)
                loadAssignment(node, &ownEntry, false);
        }
        else if (Q7XmlNode::nameIs(node, "Q7System"))
        {
            for (Q7XmlNode* setting = node->getFirstChild(); setting; setting = setting->getNext())
            {
                if (Q7XmlNode::nameIs(setting, "Debug"))
                {
                    // A "Debug" element without a value gives mask 0, and 65535 is the fallback
                    // when the value yields no number.
                    const std::int32_t mask = setting->getValue() ? Q7XmlNode::getInt(setting, 65535) : 0;
                    setLogMask(mask);
                    logMessage(kxLogAlways, "  Enabled Q7 debug text output (level %d)", mask);
                }
                else if (Q7XmlNode::nameIs(setting, "FactoryPatch"))
                {
                    // 1 and 2 pick the first and second stored note. A negative note means there
                    // is none, and the keyswitch start stays unchanged.
                    const std::int32_t which = Q7XmlNode::getInt(setting, 0);
                    if ((which == 1 || which == 2) && factoryKeyswitchNotes[which - 1] >= 0)
                        setKeyswitchStartFromParent(factoryKeyswitchNotes[which - 1]);
                }
            }
        }
        else if (startsWith(node->getName(), "CCName") || startsWith(node->getName(), "KnobName") ||
                 startsWith(node->getName(), "KeyName"))
        {
            const bool cc = startsWith(node->getName(), "CCName");
            const bool knob = startsWith(node->getName(), "KnobName");
            // The numbers are the lengths of "CCName", "KnobName" and "KeyName". Controllers count
            // from 0, so "CCName7" names index 7; knobs and keyswitches count from 1, so
            // "KnobName3" names index 2.
            const std::int32_t n = numberAfter(node->getName(), cc ? 6 : (knob ? 8 : 7));
            if (node->getValue() != nullptr)
            {
                if (cc && n >= 0 && n < sourceCounts[SourceController])
                    setSourceName(SourceController, n, node->getValue());
                else if (knob && n >= 1 && n <= sourceCounts[SourceSmartKnob])
                    setSourceName(SourceSmartKnob, n - 1, node->getValue());
                else if (!cc && !knob && n >= 1 && n <= sourceCounts[SourceKeyswitch])
                    setSourceName(SourceKeyswitch, n - 1, node->getValue());
            }
        }
        else if (!loadParameterElement(&ownEntry, node, &hint))
        {
            logMessage(logLoading, "  ignored: %s = %s", node->getName() ? node->getName() : "", valueOr(node, ""));
        }
    }
    // The queue is complete, and assignments loaded from now on are installed directly again.
    deferredTarget = nullptr;

    if (parametersOnly)
    {
        for (std::int32_t k = 0; k < 8; ++k)
            setParameter(kept[k], keptValues[k]);
        installDeferred(deferred);
        return true;
    }
    // The parts go out as one whole list; their assignments only once it is published.
    auto* list = new PartList(static_cast<std::int32_t>(parts.size()));
    // Ownership passes from the unique_ptr to the list, and listCount records that one more list
    // holds the entry. The entry itself does not move, so the pointers in the queued assignments
    // stay valid.
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        list->entries[i].entry = parts[i].release();
        list->entries[i].children = children[i];
        ++list->entries[i].entry->listCount;
    }
    // Has to run while the list is still private, so that the counts are settled before it is
    // published.
    limitChildren(*list);
    publishList(list);
    installDeferred(deferred);
    if (tableSwitch && partTable.load() == nullptr)
        buildPartParameterTable();
    return true;
}

// Finds the part and parses the text, and returns the root only if the text describes a part of
// the same type. The root and the name belong to the document, which is why the caller supplies it
// and must keep it alive while using them.
Q7XmlNode* Q7Patch::parseMatchingPart(std::int32_t index, const char* text, std::int32_t length,
                                      std::unique_ptr<Q7XmlNode>& document, Q7PartEntry** entry, const char** name)
{
    *entry = getPartEntry(index);
    if (*entry == nullptr || (*entry)->typeName == nullptr)
        return nullptr;
    const char* type = nullptr;
    Q7XmlNode* root = parsePartRoot(text, length, document, &type, name);
    return root != nullptr && std::strcmp(type, (*entry)->typeName) == 0 ? root : nullptr;
}

// Replaces a part's state completely, with a reset to defaults inside loadPartElement. A type
// mismatch or unreadable text returns false before the part is touched.
bool Q7Patch::setPartState(std::int32_t index, const char* text, std::int32_t length, bool takeName,
                           bool withAssignments)
{
    std::unique_ptr<Q7XmlNode> document;
    Q7PartEntry* entry = nullptr;
    const char* name = nullptr;
    Q7XmlNode* root = parseMatchingPart(index, text, length, document, &entry, &name);
    if (root == nullptr)
        return false;
    if (name != nullptr && takeName)
        setPartName(index, name);
    loadPartElement(root, entry, true, withAssignments);
    return true;
}

// Unlike setPartState, this does not reset: parameters missing from the text keep their present
// values. Assignments in the text are skipped.
bool Q7Patch::setPartParameters(std::int32_t index, const char* text, std::int32_t length)
{
    std::unique_ptr<Q7XmlNode> document;
    Q7PartEntry* entry = nullptr;
    const char* name = nullptr;
    Q7XmlNode* root = parseMatchingPart(index, text, length, document, &entry, &name);
    if (root == nullptr)
        return false;
    if (name != nullptr)
        setPartName(index, name);
    std::int32_t hint = -1;
    for (Q7XmlNode* child = root->getFirstChild(); child; child = child->getNext())
        if (!child->isAttribute() && !Q7XmlNode::nameIs(child, "Q7Assign"))
            loadParameterElement(entry, child, &hint);
    return true;
}

// --- Saving

void Q7Patch::writePartParameters(Q7XmlNode* node, Q7PartEntry* entry, bool writeAll)
{
    kxDSP* dsp = entry->dsp;
    const std::int64_t total = dsp->getNumParameters(1);
    char text[kxParameterTextSize];
    for (std::int64_t i = 0; i < total && i <= INT32_MAX; ++i)
    {
        const kxParameterInfo* info = dsp->getParameterInfo(i);
        if (info == nullptr || info->name == nullptr)
            continue;
        const bool main = i < entry->numMainParameters;
        // A main parameter with assignments is saved from its slot and not from the DSP, so the
        // stored number is the slot's own value, whatever the DSP currently reports.
        const bool relative = main && entry->slots && entry->slots[i].assignments.load() != nullptr;
        const float v = relative ? entry->slots[i].value.load(std::memory_order_relaxed) : dsp->getParameter(i);
        if (info->type != nullptr)
        {
            // Only main parameters without assignments may be left out, and only when exactly at
            // their default. One with assignments is written even then, and the ones beyond the
            // main range are always written.
            if (main && !writeAll && !relative && v == info->defaultValue)
                continue;
            std::int32_t items = 0;
            if (info->type->getNumSteps() == 0)
                formatNumber(text, sizeof text, v);
            else if (info->type->getStringList(&items) != nullptr && items > 0)
                info->type->valueToText(v, text, sizeof text);
            else
                kxFormat(text, sizeof text, "%d", info->type->normalisedToIndex(v));
            Q7XmlNode::add(node, element, info->name, text);
            continue;
        }
        std::size_t size = 0;
        const void* data = dsp->getData(static_cast<std::uint32_t>(i), &size);
        // Empty and oversized blocks are treated alike: normally left out, with writeAll written
        // as a name without a value. Loading such an element calls setData with size 0.
        if (data == nullptr || size == 0 || size > static_cast<std::size_t>(maxTextBlockBytes))
        {
            if (writeAll)
                Q7XmlNode::add(node, element, info->name, nullptr);
            continue;
        }
        if (info->group == kxGroupText)
        {
            // The text ends at its terminator or at the end of the data, whichever comes first.
            const char* chars = static_cast<const char*>(data);
            const std::size_t length = strnlen(chars, size);
            std::unique_ptr<char[]> copy(new char[length + 1]);
            std::memcpy(copy.get(), chars, length);
            copy[length] = '\0';
            Q7XmlNode::add(node, element, info->name, copy.get());
        }
        else
        {
            std::unique_ptr<char[]> hex =
                toHexText(static_cast<const std::uint8_t*>(data), static_cast<std::int32_t>(size));
            Q7XmlNode::add(node, element, info->name, hex.get());
        }
    }
}

// Assignments are kept by source and not by part, so every source's list is walked for each target
// and those aimed elsewhere are skipped. The match is made on the DSP, not on the entry.
void Q7Patch::writePartAssignments(Q7XmlNode* node, Q7PartEntry* target)
{
    static const char* const sourceFormats[NumSourceKinds] = {"CC%d", "Edit%d", "Keyswitch%d", "DrumPad%d",
                                                              "AutoLane%d"};
    char text[kxParameterTextSize];
    for (std::int32_t kind = 0; kind < NumSourceKinds; ++kind)
        for (std::int32_t index = 0; index < sourceCounts[kind]; ++index)
            for (Q7Assignment* a = getSourceAssignments(kind, index); a; a = a->next.load())
            {
                const Q7PartEntry* dest = a->getDestination();
                if (dest == nullptr || dest->dsp != target->dsp)
                    continue;
                Q7XmlNode* assign = Q7XmlNode::add(node, element, "Q7Assign", nullptr);
                Q7XmlNode::addFormatted(assign, attribute, "Source", sourceFormats[kind],
                                        kind == SourceController ? index : index + 1);
                const std::int32_t p = a->getParameter();
                // A drum pad needs no destination in the text, as loading sets parameter 0 and the
                // mode by itself.
                if (kind != SourceDrumPad)
                {
                    if (p == kxPartMuteCode)
                        Q7XmlNode::add(assign, attribute, "Dest", "Mute");
                    else if (p == kxPartSoloCode)
                        Q7XmlNode::add(assign, attribute, "Dest", "Solo");
                    else if (const kxParameterInfo* info = target->dsp->getParameterInfo(p); info && info->name)
                        Q7XmlNode::add(assign, attribute, "Dest", info->name);
                }
                if (a->getMin() != 0.0f)
                {
                    formatNumber(text, sizeof text, a->getMin());
                    Q7XmlNode::add(assign, attribute, "Min", text);
                }
                if (a->getMax() != 1.0f)
                {
                    formatNumber(text, sizeof text, a->getMax());
                    Q7XmlNode::add(assign, attribute, "Max", text);
                }
                if (!a->isActive())
                    Q7XmlNode::add(assign, attribute, "Active", "0");
                const std::int32_t mode = a->getMode();
                // Mode 0 has no name and is left out. The check also keeps the index inside
                // modeNames.
                if (mode >= 1 && mode <= Q7Assignment::DrumPad)
                    Q7XmlNode::add(assign, attribute, "Mode", modeNames[mode]);
                // For the modes left out here, loading falls back to a source value of 0.5.
                if (mode == Q7Assignment::Relative || mode >= Q7Assignment::Current)
                {
                    formatNumber(text, sizeof text, a->getValue());
                    Q7XmlNode::add(assign, attribute, "SourceValue", text);
                }
            }
}

// Stores each name as a "Q7Assign" with a source and no destination, the form
// loadAssignmentElement recognises as a name. The formats are indexed by kind, so the three named
// kinds must stay the first ones, in this order.
void Q7Patch::writeSourceNames(Q7XmlNode* root)
{
    static const char* const formats[3] = {"CC%d", "Edit%d", "Keyswitch%d"};
    for (std::int32_t kind = SourceController; kind <= SourceKeyswitch; ++kind)
        for (std::int32_t index = 0; index < sourceCounts[kind]; ++index)
        {
            const char* name = sourceNameSlot(kind, index)->get();
            if (name == nullptr)
                continue;
            Q7XmlNode* assign = Q7XmlNode::add(root, element, "Q7Assign", nullptr);
            Q7XmlNode::addFormatted(assign, attribute, "Source", formats[kind],
                                    kind == SourceController ? index : index + 1);
            Q7XmlNode::add(assign, attribute, "Name", name);
        }
}

// Writes the parts in list order, then the patch's own parameters, assignments and source names.
// The patch keeps the text, so the caller must not free it, and the next call replaces it. If
// writing fails, the result is null and the length 0.
const char* Q7Patch::getState(std::int32_t* length)
{
    Q7XmlNode root("Q7Patch", nullptr, false);
    Q7XmlNode::add(&root, attribute, "Version", "1.0");
    const PartList* list = viewList();
    for (std::int32_t i = 0; i < list->numParts; ++i)
    {
        Q7PartEntry* entry = list->entries[i].entry;
        Q7XmlNode* part = Q7XmlNode::add(&root, element, "Q7Part", nullptr);
        Q7XmlNode::add(part, attribute, "Type", entry->typeName);
        if (entry->name)
            Q7XmlNode::add(part, attribute, "Name", entry->name.get());
        if (entry->slotFor(kxPartMuteCode)->value.load(std::memory_order_relaxed) >= 0.5f)
            Q7XmlNode::add(part, attribute, "Mute", "On");
        if (entry->slotFor(kxPartSoloCode)->value.load(std::memory_order_relaxed) >= 0.5f)
            Q7XmlNode::add(part, attribute, "Solo", "On");
        if (list->entries[i].children != 0)
            Q7XmlNode::addFormatted(part, attribute, "Children", "%d", list->entries[i].children);
        writePartParameters(part, entry, false);
        writePartAssignments(part, entry);
    }
    writePartParameters(&root, &ownEntry, false);
    writePartAssignments(&root, &ownEntry);
    writeSourceNames(&root);
    std::int32_t size = 0;
    savedState = writeXml(&root, &size, nullptr, "UTF-8", false);
    savedLength = savedState ? size : 0;
    if (length)
        *length = savedLength;
    return savedState.get();
}

// The caller owns the returned text, and savedState is not touched. Mute, solo and the children
// count are not included. With writeAll, parameters at their default are written too, which suits
// setPartParameters, as that does not reset first.
std::unique_ptr<char[]> Q7Patch::getPartState(std::int32_t index, std::int32_t* length, bool writeAll)
{
    // Cleared up front, so every path that returns null also reports length 0.
    if (length)
        *length = 0;
    Q7PartEntry* entry = getPartEntry(index);
    if (entry == nullptr || entry->dsp == nullptr)
        return nullptr;
    Q7XmlNode root("Q7Part", nullptr, false);
    Q7XmlNode::add(&root, attribute, "Version", "1.0");
    Q7XmlNode::add(&root, attribute, "Type", entry->typeName);
    Q7XmlNode::add(&root, attribute, "Name", entry->name.get());
    writePartParameters(&root, entry, writeAll);
    writePartAssignments(&root, entry);
    std::int32_t size = 0;
    std::unique_ptr<char[]> text = writeXml(&root, &size, nullptr, "UTF-8", false);
    if (length && text)
        *length = size;
    return text;
}

} // namespace Fenn::Q7M
