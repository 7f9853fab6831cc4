/*
 * Hosts one VST2 effect as a JUCE plug-in instance, from the entry call to effClose. create makes
 * the effect, opens it, derives its buses, constructs the instance around it and then sets it up.
 * Once the instance stands, its calls go through dispatch, which takes the lock shared by all
 * engines before the instance's own; creation and closing call the dispatcher directly.
 * closeEffect clears the effect pointer under the instance's lock, after which dispatch answers 0.
 * Display updates for the host are held from addListener until releaseDisplayUpdates.
 */
#include "host/adapter/ZNTVSTPluginInstance.h"

#include "host/adapter/BoundedText.h"
#include "host/adapter/VstSpeakerArrangement.h"
#include "host/analytics/PluginReporter.h"
#include "platform/AudioThread.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace juce {

namespace {

// Dispatcher calls the message thread makes hold idle work back until they return.
class ScopedCallbackDepth
{
public:
    // The thread is tested once, here: on other threads the pointer stays null and the destructor
    // leaves the count alone, so increments and decrements pair up and the plain int is touched by
    // the message thread only.
    ScopedCallbackDepth(int& depth) noexcept : counter(MessageManager::existsAndIsCurrentThread() ? &depth : nullptr)
    {
        if (counter != nullptr)
            ++*counter;
    }

    ~ScopedCallbackDepth()
    {
        if (counter != nullptr)
            --*counter;
    }

    // A copy would lower the count a second time.
    ScopedCallbackDepth(const ScopedCallbackDepth&) = delete;
    ScopedCallbackDepth& operator=(const ScopedCallbackDepth&) = delete;

private:
    int* counter;
};

// A dispatcher call that no exception leaves.
intptr_t callDispatcher(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    try
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    catch (...)
    {
        // Callers read 0 as "not answered", so an effect that throws is treated like one that
        // doesn't know the opcode.
        return 0;
    }
}

String pinLabelText(const VstPinProperties& pin)
{
    return textOfBoundedBytes(pin.label, sizeof(pin.label));
}

// The walk of one direction's pins while the effect's own layouts are probed: nullopt
// when every pin was walked without a decision.
std::optional<bool> pinsDeclareLayouts(AEffect& effect, bool isInput, int numChannels)
{
    // Walks the pins until one decides: an unanswered pin means no, a pin with a speaker
    // arrangement means yes.
    const int32_t opcode = isInput ? effGetInputProperties : effGetOutputProperties;
    for (int channel = 0; channel < numChannels;)
    {
        VstPinProperties pin{};
        if (callDispatcher(&effect, opcode, channel, 0, &pin, 0.0f) == 0)
            return false;
        if ((pin.flags & kVstPinUseSpeaker) != 0)
            return true;
        // A stereo pin stands for two channels, so four channels made of stereo pins are asked at
        // 0 and 2.
        channel += (pin.flags & kVstPinIsStereo) != 0 ? 2 : 1;
    }
    return std::nullopt;
}

struct DiscoveredBus
{
    String name;
    AudioChannelSet layout;
};

// One bus per pin layout the effect reports, or a single bus for all its channels.
std::vector<DiscoveredBus> busesOfPins(AEffect& effect, bool isInput, int numChannels,
                                       const VstSpeakerArrangement* arrangement)
{
    // Each pin that yields a layout becomes a bus and moves the walk on by that layout's channels:
    // two stereo pins over four channels give two stereo buses.
    const int32_t opcode = isInput ? effGetInputProperties : effGetOutputProperties;
    std::vector<DiscoveredBus> buses;
    for (int channel = 0; channel < numChannels;)
    {
        VstPinProperties pin{};
        if (callDispatcher(&effect, opcode, channel, 0, &pin, 0.0f) == 0)
            break;
        AudioChannelSet layout;
        // The pin's own arrangement wins. Its channel count is passed as 0, so a type that
        // layoutOf doesn't know gives a disabled layout and ends the walk.
        if ((pin.flags & kVstPinUseSpeaker) != 0)
            layout = VstSpeakerArrangementHolder::layoutOf(pin.arrangementType, 0);
        else if (arrangement == nullptr)
            layout = (pin.flags & kVstPinIsStereo) != 0 ? AudioChannelSet::stereo() : AudioChannelSet::mono();
        // Also reached by a plain pin when the effect reported an arrangement: the layout was left
        // disabled above, so that with no bus found yet the arrangement describes one bus for the
        // whole direction.
        if (layout.isDisabled())
            break;
        buses.push_back({pinLabelText(pin), layout});
        channel += layout.size();
    }

    // Buses found before the walk broke off stand as they are; the single fallback bus is for a
    // direction that has channels but gave none.
    if (!buses.empty() || numChannels == 0)
        return buses;
    String busName = isInput ? "Input" : "Output";
    VstPinProperties pin{};
    // The first pin's label names the fallback bus when the effect answers for that pin.
    if (callDispatcher(&effect, opcode, 0, 0, &pin, 0.0f) != 0)
        busName = pinLabelText(pin);
    const AudioChannelSet layout = arrangement != nullptr ? VstSpeakerArrangementHolder::layoutOf(arrangement)
                                                          : AudioChannelSet::canonicalChannelSet(numChannels);
    buses.push_back({busName, layout});
    return buses;
}

String versionTextOf(uint32 v)
{
    // Effects pack their version in different ways, so the size of the number picks the reading. A
    // single digit is the major version alone: 7 gives 7.0.0.0.
    uint32 parts[4] = {};
    if (v < 10)
    {
        parts[0] = v;
    }
    else if (v < 10000)
    {
        // One decimal digit per part: 1234 gives 1.2.3.4.
        parts[0] = v / 1000;
        parts[1] = (v % 1000) / 100;
        parts[2] = (v % 100) / 10;
        parts[3] = v % 10;
    }
    else if (v <= 0xFFFF)
    {
        // Five decimal digits, of which the first four are shown: 12345 gives 1.2.3.4.
        parts[0] = v / 10000;
        parts[1] = (v % 10000) / 1000;
        parts[2] = (v % 1000) / 100;
        parts[3] = (v % 100) / 10;
    }
    else if (v < 0x650000)
    {
        // One byte per part, for major versions up to 100: 0x010203 gives 1.2.3.0.
        parts[0] = (v >> 16) & 0xFF;
        parts[1] = (v >> 8) & 0xFF;
        parts[2] = v & 0xFF;
    }
    else
    {
        // Decimal groups of two, two and three digits below the major version: 12345678 gives
        // 1.23.45.678.
        parts[0] = v / 10000000;
        parts[1] = (v % 10000000) / 100000;
        parts[2] = (v % 100000) / 1000;
        parts[3] = v % 1000;
    }
    return String(parts[0]) + "." + String(parts[1]) + "." + String(parts[2]) + "." + String(parts[3]);
}

String categoryName(intptr_t category)
{
    // Indexed by the VST2 category number, so the order must follow those constants. Numbers
    // outside 0 to 11 give an empty name.
    static const char* const names[] = {"Unknown",     "Effect",          "Synth",  "Analysis",
                                        "Mastering",   "Spacial",         "Reverb", "Surround",
                                        "Restoration", "Offline Process", "Shell",  "Tone generation"};
    if (category < 0 || category >= static_cast<intptr_t>(std::size(names)))
        return {};
    return names[category];
}

intptr_t canDo(const ZNTVSTPluginInstance& instance, const char* capability)
{
    // The dispatcher takes a non-const pointer, hence the cast. Callers test for an answer above
    // 0, so "don't know" (0) and "no" (negative) both count as no.
    return instance.dispatch(effCanDo, 0, 0, const_cast<char*>(capability), 0.0f);
}

} // namespace

// Creation ------------------------------------------------------------------------------

AEffect* ZNTVSTPluginInstance::createEffectFromEntry(ModuleHandle& module)
{
    AEffect* effect = nullptr;
    {
        // The effect may call hostCallback from inside the entry function, before its record is
        // returned; the depth count covers that time.
        const ScopedCallbackDepth depth(callbackDepth);
        try
        {
            effect = module.moduleMain(&hostCallback);
        }
        catch (...)
        {
            effect = nullptr;
        }
    }
    // A record without the VST2 magic number is not taken for an effect, and nothing in it is
    // called.
    if (effect == nullptr || effect->magic != kEffectMagic)
        return nullptr;
    return effect;
}

// The shared engine lock is held until this method returns. It is re-entrant, so the dispatch
// calls made by the constructor and setUpEffect on this thread can take it again.
std::unique_ptr<ZNTVSTPluginInstance> ZNTVSTPluginInstance::create(ModuleHandle::Ptr module, int blockSize,
                                                                   const Array<int>& exposedParameterIndices,
                                                                   const String& sku, double sampleRate)
{
    if (module == nullptr || !module->open())
        return nullptr;
    // The new engine's timer starts ticking inside the entry call: its ticks wait until
    // the instance stands.
    const ScopedLock engineCall(getEngineCallLock());
    AEffect* effect = createEffectFromEntry(*module);
    if (effect == nullptr)
        return nullptr;

    // Until the instance exists, the engine's callbacks are answered by the general table.
    setInstanceOf(*effect, nullptr);
    // The engine is never told a block below 32 samples: 16 becomes 32, 512 stays. setUpEffect
    // applies the same floor.
    const int creationBlockSize = jmax(32, blockSize);
    {
        const ScopedCallbackDepth depth(callbackDepth);
        // Rate and block size come before effOpen, so the effect knows them when it opens. These
        // calls use callDispatcher because dispatch needs an instance.
        callDispatcher(effect, effIdentify, 0, 0, nullptr, 0.0f);
        callDispatcher(effect, effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
        callDispatcher(effect, effSetBlockSize, 0, creationBlockSize, nullptr, 0.0f);
        callDispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    }

    // The base class takes its buses at construction, so they must be asked for before the
    // instance exists.
    const BusesProperties buses = discoverBuses(*effect);
    std::unique_ptr<ZNTVSTPluginInstance> instance(
        new ZNTVSTPluginInstance(module, buses, effect, sampleRate, creationBlockSize, exposedParameterIndices, sku));
    if (instance->vstEffect == nullptr)
        return nullptr;

    // Linked before the set-up calls, so that callbacks made during them find the instance.
    setInstanceOf(*effect, instance.get());
    instance->setUpEffect(sampleRate, blockSize);
    // What the engine holds once set up is the host's starting point.
    instance->noteValuesKnownToHost();
    return instance;
}

// Settles the channel layouts with the opened effect, then reads them back as buses. The
// arrangement records stay the effect's property: they are read here and not freed.
AudioProcessor::BusesProperties ZNTVSTPluginInstance::discoverBuses(AEffect& effect)
{
    BusesProperties buses;
    const int numInputs = jmax(0, static_cast<int>(effect.numInputs));
    const int numOutputs = jmax(0, static_cast<int>(effect.numOutputs));
    if (numInputs == 0 && numOutputs == 0)
        return buses;

    const ScopedCallbackDepth depth(callbackDepth);
    VstSpeakerArrangement* inputArrangement = nullptr;
    VstSpeakerArrangement* outputArrangement = nullptr;
    // The effect writes two pointers, one through the address passed as value and one through ptr.
    // Without inputs this question is skipped and the output pins decide.
    bool hasOwnLayouts = numInputs > 0 &&
                         callDispatcher(&effect, effGetSpeakerArrangement, 0,
                                        reinterpret_cast<intptr_t>(&inputArrangement), &outputArrangement, 0.0f) != 0 &&
                         inputArrangement != nullptr && outputArrangement != nullptr;
    if (!hasOwnLayouts)
    {
        auto answer = pinsDeclareLayouts(effect, true, numInputs);
        // A definite answer from the inputs, even a no, ends the search; the outputs are asked
        // only when the inputs left it open.
        if (!answer)
            answer = pinsDeclareLayouts(effect, false, numOutputs);
        hasOwnLayouts = answer.value_or(false);
    }

    if (!hasOwnLayouts)
    {
        // An effect without layouts of its own is offered the usual ones for its channel counts,
        // such as stereo for two. Its answer is not needed, as the layouts are asked for again
        // below.
        VstSpeakerArrangementHolder inputs(AudioChannelSet::canonicalChannelSet(numInputs));
        VstSpeakerArrangementHolder outputs(AudioChannelSet::canonicalChannelSet(numOutputs));
        callDispatcher(&effect, effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(inputs.get()), outputs.get(),
                       0.0f);
    }

    // Asked afresh because the proposal may have changed the arrangement. A refusal clears both
    // pointers, including one the effect wrote before refusing, and busesOfPins then goes by the
    // pins.
    inputArrangement = nullptr;
    outputArrangement = nullptr;
    if (numInputs > 0 && callDispatcher(&effect, effGetSpeakerArrangement, 0,
                                        reinterpret_cast<intptr_t>(&inputArrangement), &outputArrangement, 0.0f) == 0)
    {
        inputArrangement = nullptr;
        outputArrangement = nullptr;
    }

    for (const auto& bus : busesOfPins(effect, true, numInputs, inputArrangement))
        buses.addBus(true, bus.name, bus.layout, true);
    for (const auto& bus : busesOfPins(effect, false, numOutputs, outputArrangement))
        buses.addBus(false, bus.name, bus.layout, true);
    return buses;
}

// The name is read through vstModule because the module argument has been moved from by then.
// vstEffect must be set before the body runs, since the capability question goes through dispatch.
ZNTVSTPluginInstance::ZNTVSTPluginInstance(ModuleHandle::Ptr module, const BusesProperties& buses, AEffect* effect,
                                           double sampleRate, int blockSize,
                                           const Array<int>& exposedParameterIndicesToCopy, const String& skuText)
    : AudioPluginInstance(buses), vstEffect(effect), vstModule(std::move(module)), name(vstModule->pluginName),
      bypassParam(std::make_unique<VST2BypassParameter>(*this)), exposedParameterIndices(exposedParameterIndicesToCopy),
      sku(skuText)
{
    // Reports reach the instance through this link, which the destructor cuts under its mutex.
    reportLink->instance = this;
    refreshParameterList();
    supportsBypass = canDo(*this, "bypass") > 0;
    setRateAndBufferSizeDetails(sampleRate, blockSize);
    hostTime.reset(sampleRate);

    // A fresh, empty identity set: every instance reports under a new anonymous id, and
    // no id outlives the instance.
    const PropertySet identitySettings;
    reporter = Analytics::PluginReporter::create(identitySettings, getWrapperTypeDescription(wrapperType), sku,
                                                 "Vantor FX", "1.2.5", static_cast<int>(Analytics::BuildType::release));
}

// Runs once per instance and leaves the effect opened, on a program, with its pins connected and
// its latency known.
void ZNTVSTPluginInstance::setUpEffect(double sampleRate, int blockSize)
{
    if (initialised || vstEffect == nullptr)
        return;

    // Set before the first call, so a nested set-up started from a callback returns at once.
    initialised = true;
    setRateAndBufferSizeDetails(sampleRate, blockSize);

    dispatch(effIdentify, 0, 0, nullptr, 0.0f);
    // An unknown rate or block size, given as zero or less, is not sent; the effect then keeps
    // what it was told at creation.
    if (sampleRate > 0.0)
        dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    if (blockSize > 0)
        dispatch(effSetBlockSize, 0, jmax(32, blockSize), nullptr, 0.0f);
    dispatch(effOpen, 0, 0, nullptr, 0.0f);
    // Set again after the opening: whatever a callback changed meanwhile, the host's values stand.
    // The block size is the unraised one, so 16 is recorded here while the engine heard 32.
    setRateAndBufferSizeDetails(sampleRate, blockSize);

    // Starts on program 0. With several programs it is selected only if another one is current,
    // which avoids loading the same program again.
    if (getNumPrograms() <= 1)
        dispatch(effSetProgram, 0, 0, nullptr, 0.0f);
    else if (dispatch(effGetProgram, 0, 0, nullptr, 0.0f) != 0)
        dispatch(effSetProgram, 0, 0, nullptr, 0.0f);

    // The value 1 switches a pin on. The loops run from the last pin down to 0 and do nothing for
    // an effect without pins.
    for (int i = vstEffect->numInputs; --i >= 0;)
        dispatch(effConnectInput, i, 1, nullptr, 0.0f);
    for (int i = vstEffect->numOutputs; --i >= 0;)
        dispatch(effConnectOutput, i, 1, nullptr, 0.0f);

    if (dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f) != kPlugCategShell)
        refreshProgramNames();

    // A synth gets MIDI even when it doesn't answer the capability question.
    wantsMidiMessages = canDo(*this, "receiveVstMidiEvent") > 0 || (vstEffect->flags & effFlagsIsSynth) != 0;
    setLatencySamples(vstEffect->initialDelay);
}

// Destruction ----------------------------------------------------------------------------

ZNTVSTPluginInstance::~ZNTVSTPluginInstance()
{
    // First, before any lock an answering report may wait for: reports still held elsewhere
    // answer "unknown" from here on.
    {
        const std::lock_guard cut(reportLink->mutex);
        reportLink->instance = nullptr;
    }
    // The timers and the pending update call into this object, so they are stopped while it and
    // its effect are still whole.
    stopTimer();
    lookAgain.stopTimer();
    silencedBlockWatch.stopTimer();
    cancelPendingUpdate();

    if (vstEffect != nullptr && vstEffect->magic == kEffectMagic)
    {
        // The engine was built on the message thread and is closed there.
        auto* messageManager = MessageManager::getInstanceWithoutCreating();
        // Called directly also when this thread holds the message manager's lock, because the
        // message thread could not run the function until that lock is released.
        if (messageManager == nullptr || messageManager->isThisTheMessageThread() ||
            messageManager->currentThreadHasLockedMessageManager())
        {
            closeEffect();
        }
        else
        {
            // This call blocks until the message thread has run the function, so the pointer to
            // this object stays valid throughout.
            messageManager->callFunctionOnMessageThread(
                [](void* self) -> void* {
                    static_cast<ZNTVSTPluginInstance*>(self)->closeEffect();
                    return nullptr;
                },
                this);
        }
    }
    // The session ends after the engine: "session.ended" goes out within the reporter's budget.
    reporter.reset();
}

// The instance's lock is released before the shared engine lock is taken. Holding it while waiting
// would reverse the order used in dispatch, and the two threads could block each other.
void ZNTVSTPluginInstance::closeEffect()
{
    AEffect* effect = nullptr;
    {
        // No gateway call starts once the effect is forgotten; one in progress finishes first.
        const ScopedLock sl(lock);
        effect = vstEffect;
        vstEffect = nullptr;
    }
    // A second call finds no effect and leaves here.
    if (effect == nullptr)
        return;
    // Callbacks made during effClose no longer reach this instance.
    setInstanceOf(*effect, nullptr);
    const ScopedCallbackDepth depth(callbackDepth);
    {
        // A timer tick already under way must not run inside an engine being torn down.
        const ScopedLock engineCall(getEngineCallLock());
        // Goes past dispatch, which already answers 0 because the pointer is cleared.
        callDispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    // Let go last, so the handle outlives the effect made from it.
    vstModule = nullptr;
}

// The gateway ----------------------------------------------------------------------------

CriticalSection& ZNTVSTPluginInstance::getEngineCallLock() noexcept
{
    // One lock for all instances, created at first use.
    static CriticalSection engineCalls;
    return engineCalls;
}

// Forwards one opcode to the effect, or answers 0 once it is closed. The audio thread skips the
// shared lock, so work in another engine doesn't hold it up, but it still takes this instance's
// lock. Both locks are re-entrant, so a callback may dispatch again on the same thread.
intptr_t ZNTVSTPluginInstance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) const
{
    std::optional<ScopedLock> engineCall;
    if (!Platform::AudioThread::isCurrent())
        engineCall.emplace(getEngineCallLock());
    const ScopedLock sl(lock);
    if (vstEffect == nullptr)
        return 0;
    const ScopedCallbackDepth depth(callbackDepth);
    return callDispatcher(vstEffect, opcode, index, value, ptr, opt);
}

// Queries --------------------------------------------------------------------------------

String ZNTVSTPluginInstance::getVersionText() const
{
    if (vstEffect == nullptr)
        return {};
    auto version = static_cast<int32_t>(dispatch(effGetVendorVersion, 0, 0, nullptr, 0.0f));
    // Neither 0 nor -1 is taken as a version; the effect's record is asked next, and a 0 there
    // gives an empty text.
    if (version == 0 || version == -1)
        version = vstEffect->version;
    if (version == 0)
        return {};
    return versionTextOf(static_cast<uint32>(version));
}

const String ZNTVSTPluginInstance::getName() const
{
    // The buffer starts zeroed, so an effect that answers without writing gives an empty text and
    // the module's name is used.
    char buffer[512] = {};
    if (dispatch(effGetProductString, 0, 0, buffer, 0.0f) != 0)
    {
        const String text = textOfBoundedBytes(buffer, sizeof(buffer));
        if (text.isNotEmpty())
            return text;
    }
    return name;
}

bool ZNTVSTPluginInstance::canProcessDoubles() const noexcept
{
    // Both flags are required; double processing alone doesn't qualify.
    constexpr int32_t both = effFlagsCanReplacing | effFlagsCanDoubleReplacing;
    return vstEffect != nullptr && (vstEffect->flags & both) == both;
}

bool ZNTVSTPluginInstance::supportsDoublePrecisionProcessing() const
{
    return canProcessDoubles();
}

double ZNTVSTPluginInstance::getTailLengthSeconds() const
{
    // An effect that declares silence when stopped has no tail.
    if (vstEffect == nullptr || (vstEffect->flags & effFlagsNoSoundInStop) != 0)
        return 0.0;
    const intptr_t samples = dispatch(effGetTailSize, 0, 0, nullptr, 0.0f);
    // The largest 32-bit count and anything above it mean an endless tail. Otherwise 44100 samples
    // at 44100 Hz give 1 second, and a negative answer or an unset rate gives 0.
    if (samples >= 0x7FFFFFFF)
        return std::numeric_limits<double>::infinity();
    if (samples >= 0 && getSampleRate() > 0.0)
        return static_cast<double>(samples) / getSampleRate();
    return 0.0;
}

bool ZNTVSTPluginInstance::producesMidi() const
{
    return canDo(*this, "sendVstMidiEvent") > 0;
}

bool ZNTVSTPluginInstance::supportsMPE() const
{
    return canDo(*this, "MPE") > 0;
}

bool ZNTVSTPluginInstance::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // With several buses in a direction, just the present layout is accepted. Otherwise fewer
    // channels than the effect has are fine: one with two inputs and two outputs also takes mono.
    if (layouts.inputBuses.size() > 1 || layouts.outputBuses.size() > 1)
        return layouts == getBusesLayout();
    const int numInputs = vstEffect != nullptr ? vstEffect->numInputs : 0;
    const int numOutputs = vstEffect != nullptr ? vstEffect->numOutputs : 0;
    return layouts.getMainInputChannels() <= numInputs && layouts.getMainOutputChannels() <= numOutputs;
}

String ZNTVSTPluginInstance::pinLabel(bool isInput, int index) const
{
    VstPinProperties pin{};
    if (dispatch(isInput ? effGetInputProperties : effGetOutputProperties, index, 0, &pin, 0.0f) == 0)
        return {};
    return pinLabelText(pin);
}

const String ZNTVSTPluginInstance::getInputChannelName(int index) const
{
    if (index < 0 || index >= getTotalNumInputChannels())
        return {};
    return pinLabel(true, index);
}

const String ZNTVSTPluginInstance::getOutputChannelName(int index) const
{
    if (index < 0 || index >= getTotalNumOutputChannels())
        return {};
    return pinLabel(false, index);
}

bool ZNTVSTPluginInstance::isInputChannelStereoPair(int index) const
{
    if (index < 0 || index >= getTotalNumInputChannels())
        return false;
    VstPinProperties pin{};
    // A pin the effect doesn't describe counts as part of a stereo pair.
    return dispatch(effGetInputProperties, index, 0, &pin, 0.0f) == 0 || (pin.flags & kVstPinIsStereo) != 0;
}

bool ZNTVSTPluginInstance::isOutputChannelStereoPair(int index) const
{
    if (index < 0 || index >= getTotalNumOutputChannels())
        return false;
    VstPinProperties pin{};
    return dispatch(effGetOutputProperties, index, 0, &pin, 0.0f) == 0 || (pin.flags & kVstPinIsStereo) != 0;
}

int32_t ZNTVSTPluginInstance::effectUniqueId() const noexcept
{
    // An effect without an id of its own is identified by a hash of its module path.
    if (vstEffect != nullptr && vstEffect->uniqueID != 0)
        return vstEffect->uniqueID;
    return vstModule != nullptr ? vstModule->file.getFullPathName().hashCode() : 0;
}

void ZNTVSTPluginInstance::fillInPluginDescription(PluginDescription& description) const
{
    description.name = name;

    char buffer[512] = {};
    // The answer is ignored and the text decides: blank or missing, it is replaced by the module's
    // name.
    dispatch(effGetEffectName, 0, 0, buffer, 0.0f);
    description.descriptiveName = textOfBoundedBytes(buffer, sizeof(buffer)).trim();
    if (description.descriptiveName.isEmpty())
        description.descriptiveName = name;

    description.fileOrIdentifier = vstModule != nullptr ? vstModule->file.getFullPathName() : String();
    description.uniqueId = description.deprecatedUid = effectUniqueId();
    description.lastFileModTime = description.lastInfoUpdateTime = Time::getCurrentTime();
    description.pluginFormatName = "VST";
    description.category = categoryName(dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f));

    // Cleared again, or an effect that writes no vendor would be listed with its own name as the
    // manufacturer.
    std::memset(buffer, 0, sizeof(buffer));
    dispatch(effGetVendorString, 0, 0, buffer, 0.0f);
    description.manufacturerName = textOfBoundedBytes(buffer, sizeof(buffer)).trim();

    description.version = getVersionText();
    description.numInputChannels = getTotalNumInputChannels();
    description.numOutputChannels = getTotalNumOutputChannels();
    description.isInstrument = vstEffect != nullptr && (vstEffect->flags & effFlagsIsSynth) != 0;
}

void ZNTVSTPluginInstance::getExtensions(ExtensionsVisitor& visitor) const
{
    struct Client final : ExtensionsVisitor::VSTClient
    {
        explicit Client(AEffect* effectToShow) : effect(effectToShow) {}
        AEffect* getAEffectPtr() const noexcept override { return effect; }
        AEffect* effect;
    };
    // The client is a temporary that ends with this call, so a visitor may keep the effect pointer
    // but not the client. The pointer is null once the effect is closed.
    visitor.visitVSTClient(Client(vstEffect));
}

void ZNTVSTPluginInstance::timerCallback()
{
    // While another thread is inside an engine, the idle call waits for the next tick.
    const ScopedTryLock engineCall(getEngineCallLock());
    // An answer of 0 means the effect needs no more idle calls, and a closed effect answers 0 too.
    // When the lock was not free nothing is asked and the timer goes on.
    if (engineCall.isLocked() && dispatch(effIdle, 0, 0, nullptr, 0.0f) == 0)
        stopTimer();
}

void ZNTVSTPluginInstance::removeListener(AudioProcessorListener* listenerToRemove)
{
    // handleAsyncUpdate holds this lock while it informs listeners, so a removal from another
    // thread waits until that round is over.
    const ScopedLock displayUpdate(displayUpdateLock);
    AudioPluginInstance::removeListener(listenerToRemove);
}

void ZNTVSTPluginInstance::addListener(AudioProcessorListener* newListener)
{
    const ScopedLock displayUpdate(displayUpdateLock);
    AudioPluginInstance::addListener(newListener);
    // A new listener holds display updates back until releaseDisplayUpdates is called.
    displayUpdatesHeld = true;
}

void ZNTVSTPluginInstance::releaseDisplayUpdates()
{
    // A first look without the lock keeps the usual case, nothing held, cheap.
    if (!displayUpdatesHeld.load())
        return;
    const ScopedLock displayUpdate(displayUpdateLock);
    displayUpdatesHeld = false;
    // Reads and clears the mark in one step, so several updates held back lead to a single new
    // one.
    if (std::exchange(displayUpdateWaiting, false))
        triggerAsyncUpdate();
}

void ZNTVSTPluginInstance::handleAsyncUpdate()
{
    const ScopedLock displayUpdate(displayUpdateLock);
    if (displayUpdatesHeld)
    {
        // displayUpdateRequested is left as it is, so the request is still there when the update
        // runs again.
        displayUpdateWaiting = true;
        return;
    }
    // The engine's values first: a load inside it changed them without the host asking,
    // and the host then also hears that the state changed (a VST3 host marks its
    // project modified), so that it saves the new values beside the new chunk.
    const bool stateChanged = tellHostOfValuesItDoesNotKnow();
    // The exchange stands first so that it runs even when the state changed; otherwise the request
    // would stay set and cause another update later.
    if (displayUpdateRequested.exchange(false) || stateChanged)
        updateHostDisplay(AudioProcessorListener::ChangeDetails()
                              .withProgramChanged(true)
                              .withParameterInfoChanged(true)
                              .withNonParameterStateChanged(stateChanged));
}

} // namespace juce
