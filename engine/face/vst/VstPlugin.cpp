#include "engine/face/vst/VstPlugin.h"

#include "engine/face/vst/EngineMemoryBound.h"
#include "engine/face/vst/UiScale.h"
#include "engine/face/vst/VstEditorHooks.h"
#include "framework/config/Configuration.h"
#include "framework/config/ConfigurationRegistry.h"
#include "framework/plugin/VstHostTime.h"
#include "framework/singletons/VstInstancesTracker.h"
#include "platform/Alert.h"
#include "platform/AudioThread.h"
#include "platform/Display.h"
#include "platform/UiThread.h"
#include "platform/vst2/VendorRequests.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Tamber {

namespace {

int32_t programCountOf(const PluginDescription* description)
{
    return description != nullptr ? description->getNumPrograms() : 0;
}

int32_t parameterCountOf(const ParametersDescription* parameters)
{
    return parameters != nullptr ? parameters->getNumParameters() : 0;
}

// A description may come from any data archive: a channel count beyond any host's is
// read as the most the face announces, never as buffers of that many channels.
constexpr int maxChannels = 64;

int inputCountOf(const PluginDescription* description)
{
    return description != nullptr ? std::clamp(description->getNumInputs(), 0, maxChannels) : 0;
}

int outputCountOf(const PluginDescription* description)
{
    return description != nullptr ? std::clamp(description->getNumOutputs(), 0, maxChannels) : 0;
}

// The host's parameter writes pass here instead of straight to setParameter, so a
// parameter the description keeps away from automation cannot be driven by the host.
void setParameterFromHost(AEffect* effect, int32_t index, float value)
{
    // Only a VstPlugin installs this entry, so the record's object is one.
    auto* self = static_cast<VstPlugin*>(AudioEffect::fromAeffect(effect));
    if (self != nullptr && self->canParameterBeAutomated(index))
        self->hostSetsParameter(index, value);
}

int32_t uniqueIdOf(const std::string& vstid)
{
    if (vstid.size() < 4)
        return 0;
    return vstFourCharCode(vstid[0], vstid[1], vstid[2], vstid[3]);
}

// "config.json" keeps the scale as text; written and read without the C locale.
std::string scaleText(float scale)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(scale), std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

float scaleFromText(const std::string& text)
{
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && *first == ' ')
        ++first;
    const auto result = std::from_chars(first, last, value);
    // Not a number: choose automatically, as for a missing value.
    if (result.ec != std::errc{} || !std::isfinite(value))
        return 0.0f;
    return static_cast<float>(value);
}

bool numberOf(const picojson::value& value, double& out)
{
    if (value.is<int64_t>())
    {
        out = static_cast<double>(value.get<int64_t>());
        return true;
    }
    if (value.is<double>())
    {
        out = value.get<double>();
        return true;
    }
    return false;
}

// Copies a text into an ABI buffer of size bytes, cut to fit and terminated.
void copyText(char* destination, const std::string& text, std::size_t size) noexcept
{
    if (destination == nullptr || size == 0)
        return;
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = 0;
}

} // namespace

// Construction and destruction --------------------------------------------------------------------------------

VstPlugin::VstPlugin(audioMasterCallback host, LocalEvents* hub, PluginDescription* description,
                     ParametersDescription* parameters, InternalPlugin* enginePlugin)
    : AudioEffectX(host, programCountOf(description), parameterCountOf(parameters)), engine(enginePlugin), events(hub),
      parametersDescription(parameters), pluginDescription(description), mainTimer(0), globalEventsQueue(&mainTimer),
      outputVuMeter(outputCountOf(description)), inputVuMeter(inputCountOf(description)),
      uiQueue(runnableQueueCapacity), audioQueue(runnableQueueCapacity)
{
    Platform::UiThread::setCurrent();
    cEffect.setParameter = &setParameterFromHost;

    // Processing objects reach rate and tempo, and post their calls, through these.
    setVstPluginTimingReader(&VstPlugin::timingOf);
    setVstHostTimeReader(&VstPlugin::hostTimeOf);
    if (events != nullptr)
    {
        events->vstPlugin = this;
        events->setInstanceServices({&mainTimer, &globalEventsQueue, &uiQueue, &audioQueue});
        midiActivityEvent = &events->midiActivityChanged;
    }

    char vendor[kVstMaxVendorStrLen] = {};
    hostIsAaxWrapper = getHostVendorString(vendor) && std::strcmp(vendor, "VST2AAX") == 0;

    // Even without the data its state is one chunk and it has the channels the engine
    // processes: a host's session keeps its state (kept as the host gave it, and given
    // back) and its connections for the day the data is back.
    programsAreChunks(true);
    setNumInputs(engineChannels);
    setNumOutputs(engineChannels);

    // A product without a name answers the dispatcher and nothing more.
    if (description == nullptr || description->getName().empty())
    {
        minimal = true;
        return;
    }

    const int numIn = inputCountOf(description);
    const int numOut = outputCountOf(description);
    oversampler.prepare(numIn, numOut);
    setOversampling(description->getNumDecimators());

    VstInstancesTracker::getInstance();
    const std::string folder = getDataFilePath({});
    configuration = ConfigurationRegistry::getConfiguration(folder);
    if (configuration == nullptr)
        Tamber::alert("Zentra Engine", fmt::format("Unable to load configuration in {}!", folder));
    else
        chooseUiScale();
    VstInstancesTracker::instanceCreated(this);

    setUniqueID(uniqueIdOf(description->getVstId()));
    setNumInputs(numIn);
    setNumOutputs(numOut);
    isSynth(description->isSynth());
    noTail(description->getTailSize() < 2);
    canProcessReplacing(true);

    midiAggregator.addSource();
    if (description->hasMidiOut())
    {
        midiAggregator.addSource();
        midiAggregator.addSource();
        engineMidiGenerator = std::make_unique<MidiEventsGenerator>(midiGeneratorCapacity);
        midiOutGenerator = std::make_unique<MidiEventsGenerator>(midiGeneratorCapacity);
        engineMidiHandOff = std::make_unique<MidiHandOffQueue>(midiHandOffCapacity);
        midiOutHandOff = std::make_unique<MidiHandOffQueue>(midiHandOffCapacity);
    }

    sampleRate = 0.0f;
    setSampleRate(44100.0f);

    if (engine != nullptr)
    {
        engine->volume(0, 1.0f);
        engine->pan(0, 0.5f);
        engine->pitchBend(0, 0.5f);
    }

    char timeInfoCapability[] = "sendVstTimeInfo";
    hostHasTimeInfo = canHostDo(timeInfoCapability) == 1;
    float initialTempo = 120.0f;
    if (hostHasTimeInfo)
        if (const VstTimeInfo* info = getTimeInfo(kVstTempoValid);
            info != nullptr && (info->flags & kVstTempoValid) != 0)
            initialTempo = static_cast<float>(info->tempo);
    if (!(initialTempo >= 20.0f && initialTempo < 1000.0f))
        initialTempo = 120.0f;
    // One below, so the first block with host time info announces the tempo.
    tempo.store(initialTempo - 1.0f, std::memory_order_relaxed);
    inverseTempo.store(1.0f / (initialTempo - 1.0f), std::memory_order_relaxed);

    suspend();
    subscribeToHub();

    // A chunk the host set off the UI thread must reach the engine even when no
    // editor (and so no idle call) ever runs; otherwise the host would later save
    // the old state again.
    pendingStateCall = mainTimer.scheduleCall(this, &VstPlugin::pendingStateTick, 0);
}

VstPlugin::~VstPlugin()
{
    closed.store(true, std::memory_order_release);
    pendingState.clear();

    outputVuMeter.setEnabled(false);
    inputVuMeter.setEnabled(false);
    idleCall.cancel();
    uiQueueDrainCall.cancel();
    pendingStateCall.cancel();

    destroying = true;
    delete editor;
    editor = nullptr;
    midiOutGenerator.reset();
    engineMidiGenerator.reset();
    inputBuffers.reset();
    outputBuffers.reset();

    VstInstancesTracker::instanceDestroyed(this);

    unsubscribeAll();
    delete events;
    events = nullptr;
    destroying = false;
}

VstPluginTiming VstPlugin::timingOf(const VstPlugin& plugin)
{
    VstPluginTiming timing;
    timing.sampleRate = plugin.sampleRate * plugin.oversamplingFactor;
    timing.inverseSampleRate = plugin.inverseSampleRate * plugin.inverseOversamplingFactor;
    timing.tempo = plugin.getTempo();
    timing.inverseTempo = plugin.getInverseTempo();
    timing.hasHostTempo = plugin.hasTempoChanged();
    return timing;
}

const VstTimeInfo* VstPlugin::hostTimeOf(VstPlugin& plugin, int32_t filter)
{
    // Asked only of a host that said at start-up that it sends time information.
    return plugin.hostHasTimeInfo ? plugin.getTimeInfo(filter) : nullptr;
}

void VstPlugin::setEngine(InternalPlugin* newEngine)
{
    std::lock_guard lock(audioMutex);
    engine = newEngine;
}

void VstPlugin::chooseUiScale()
{
    float scale = scaleFromText(configuration->getString("scaling", "0.0"));
    std::string folder;
    if (scale != 0.0f)
        folder = configuration->getString("scalingFolder", {});
    else
    {
        const picojson::value scales = pluginDescription->getValue("uiScales");
        const picojson::value folders = pluginDescription->getValue("uiScalesFolders");
        if (scales.is<picojson::array>() && folders.is<picojson::array>() &&
            scales.get<picojson::array>().size() == folders.get<picojson::array>().size() &&
            !scales.get<picojson::array>().empty())
        {
            const auto& scaleList = scales.get<picojson::array>();
            const auto& folderList = folders.get<picojson::array>();
            const double width = pluginDescription->getEditorWidth();
            const double height = pluginDescription->getEditorHeight();
            const Platform::DisplaySize display = Platform::mainDisplaySize();
            // The list is walked as written: the first scale that does not fit ends it.
            for (std::size_t i = 0; i < scaleList.size(); ++i)
            {
                double candidate = 0.0;
                if (!numberOf(scaleList[i], candidate))
                    break;
                if (!(width * candidate < display.width && height * candidate < display.height))
                    break;
                scale = static_cast<float>(candidate);
                folder = folderList[i].is<std::string>() ? folderList[i].get<std::string>() : std::string();
            }
        }
    }
    if (scale == 0.0f)
    {
        scale = 1.0f;
        folder.clear();
    }
    configuration->setString("scaling", scaleText(scale));
    configuration->setString("scalingFolder", folder);
    configuration->save();
    setUiScale(scale, folder);
}

void VstPlugin::subscribeToHub()
{
    if (events == nullptr)
        return;
    subscribe(events->loadStateFile, [this](const std::string& path) { loadStateFile(path); });
    subscribe(events->saveStateFile, [this](const std::string& path) { saveStateFile(path); });
    subscribe(events->requestDataFolder, [this](std::string& out) { out = getDataFolder(); });
    subscribe(events->sendNoteOn, [this](uint8_t& note, uint8_t& velocity, uint8_t& channel, bool& toHost) {
        scheduleNoteOn(note, velocity, channel, toHost);
    });
    subscribe(events->sendControlChange, [this](uint8_t& controller, uint8_t& value, uint8_t& channel, bool& toHost) {
        scheduleControlChange(controller, value, channel, toHost);
    });
    subscribe(events->sendPitchBend,
              [this](float& value, uint8_t& channel, bool& toHost) { schedulePitchBend(value, channel, toHost); });
}

// Dispatcher and lifecycle --------------------------------------------------------------------------------------

intptr_t VstPlugin::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effClose:
        onClose();
        // The SDK closes and deletes this object: nothing may touch it afterwards.
        return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    case effEditOpen:
    {
        const bool opened = openEditor(ptr);
        onEditorOpened();
        return opened ? 1 : 0;
    }
    case effEditClose: onEditorClosed(); return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    default: return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    }
}

VstEditorHooks* VstPlugin::editorHooks() const noexcept
{
    return dynamic_cast<VstEditorHooks*>(editor);
}

void VstPlugin::suspend()
{
    suspended = true;
    if (engine != nullptr)
        engine->suspend();
    {
        // A host's reset and every new prepare start from silence, as a new instance does.
        std::lock_guard lock(audioMutex);
        clearSound();
    }
    // Said before the host moves on: an offline host releases the moment its last block is done.
    tellOfSilencedBlock();
    if (VstEditorHooks* hooks = editorHooks())
        hooks->setSuspended(true);
    uiQueueDrainCall.cancel();
}

void VstPlugin::resume()
{
    wantEvents(1);
    AudioEffectX::resume();
    if (engine != nullptr)
        engine->resume();
    if (VstEditorHooks* hooks = editorHooks())
        hooks->setSuspended(false);
    uiQueueDrainCall = mainTimer.scheduleCall([this](void*&) { return uiQueue.drain(); }, 0);
    suspended = false;
}

// The memory bound on a prepare: an engine counts what its modules would take at a new
// rate, and what the block buffers would take at a new size, before anything is resized.
// A rate at which they would pass its bound is not applied: the engine and its modules
// keep the rate they run at, and the face plays silence (as below 44.1 kHz) until the host
// asks for a rate they fit, or a smaller state makes the asked one fit. A block size that
// would pass it is not applied either: the buffers keep their size, and a longer block is
// silent, as any block longer than the announced size is. Each refusal is said once, and
// stands in the editor while it holds; the same rate or size asked again is measured again.
void VstPlugin::setSampleRate(float rate)
{
    const bool refused = sampleRateRefused.load(std::memory_order_acquire);
    if (rate == sampleRate && !refused)
        return;
    const bool askedAgain = refused && rate == hostSampleRate;
    hostSampleRate = rate;
    if (rate != sampleRate)
    {
        if (const std::string reason = refusePrepare(rate, blockSize, fmt::format(" at {:.0f} Hz", rate));
            !reason.empty())
        {
            if (askedAgain)
                return;
            sampleRateRefused.store(true, std::memory_order_release);
            tellStanding(InstanceNotices::Kind::refusedSampleRate,
                         reason + " The plug-in is silent until the sample rate is lowered.", true);
            return;
        }
        // Applied before the refusal is lifted: a block meanwhile plays silence instead of
        // waiting for the modules to grow.
        applySampleRate(rate);
    }
    sampleRateRefused.store(false, std::memory_order_release);
    notices.clear(InstanceNotices::Kind::refusedSampleRate);
}

void VstPlugin::retryHostSampleRate()
{
    if (!sampleRateRefused.load(std::memory_order_acquire) || !refusePrepare(hostSampleRate, blockSize, {}).empty())
        return;
    applySampleRate(hostSampleRate);
    sampleRateRefused.store(false, std::memory_order_release);
    notices.clear(InstanceNotices::Kind::refusedSampleRate);
}

void VstPlugin::retryHostBlockSize()
{
    if (refusedBlockSize <= 0 || !refusePrepare(sampleRate, refusedBlockSize, {}).empty())
        return;
    applyBlockSize(refusedBlockSize);
    refusedBlockSize = 0;
    blockSizeRefused.store(false, std::memory_order_release);
    notices.clear(InstanceNotices::Kind::refusedBlockSize);
}

void VstPlugin::retryRefusedPrepare()
{
    retryHostSampleRate();
    retryHostBlockSize();
}

std::string VstPlugin::refusePrepare(float rate, int32_t frames, const std::string& condition)
{
    auto* bound = dynamic_cast<EngineMemoryBound*>(engine);
    if (bound == nullptr)
        return {};
    return bound->refusePrepare(static_cast<double>(rate) * oversamplingFactor, blockBufferBytes(frames), condition);
}

double VstPlugin::blockBufferBytes(int32_t frames) const noexcept
{
    const int channels = inputCountOf(pluginDescription) + outputCountOf(pluginDescription) + 2 * engineChannels;
    return static_cast<double>(std::max(frames, 0)) * oversampler.getFactor() * channels * sizeof(float);
}

void VstPlugin::applySampleRate(float rate)
{
    if (pluginDescription != nullptr)
        setInitialDelay(pluginDescription->getInitialDelay());

    {
        std::lock_guard lock(audioMutex);
        inverseSampleRate = 1.0f / rate;
        sampleRate = rate;
        sampleRateTooLow.store(!(rate >= minimumSampleRate), std::memory_order_release);
        if (pluginDescription != nullptr)
        {
            for (VuMeterProvider* meter : {&outputVuMeter, &inputVuMeter})
            {
                meter->setDbRange(pluginDescription->getVuMeterDbMin(), pluginDescription->getVuMeterDbMax());
                meter->setDbMode(pluginDescription->getVuMeterDbMode());
            }
        }
        if (engine != nullptr)
        {
            engine->allNotesOff(0);
            engine->setSampleRate(rate * oversamplingFactor);
        }
    }
    tellOfSampleRate();
}

void VstPlugin::tellOfSampleRate()
{
    // An instance without its data passes silence at every rate, and has said why.
    if (minimal)
        return;
    if (sampleRate >= minimumSampleRate)
        notices.clear(InstanceNotices::Kind::sampleRateTooLow);
    else
        tellStanding(InstanceNotices::Kind::sampleRateTooLow,
                     fmt::format("The plug-in is silent below 44.1 kHz: the host runs at {:.0f} Hz. Set the "
                                 "session's sample rate to 44.1 kHz or more to hear it.",
                                 sampleRate),
                     false);
}

void VstPlugin::tellStanding(InstanceNotices::Kind kind, const std::string& message, bool asAlert)
{
    const Platform::AlertRequest request{"Error", message, 1, {"OK"}};
    notices.show(kind, {request.title + ": " + message});
    Platform::tellOnStandardError(request, notices.told());
    if (asAlert)
        Tamber::alert(request.title, request.message, request.level, false);
}

void VstPlugin::tellOfSilencedBlock()
{
    if (notices.takeSilencedBlock())
        tellStanding(InstanceNotices::Kind::silencedBlock, silencedBlockMessage, false);
}

void VstPlugin::noteStateTaken()
{
    notices.clear(InstanceNotices::Kind::refusedState);
    notices.clear(InstanceNotices::Kind::silencedBlock);
}

void VstPlugin::resizeBlockBuffers()
{
    const auto frames = static_cast<uint32_t>(blockSize) * static_cast<uint32_t>(oversampler.getFactor());
    const int numIn = inputCountOf(pluginDescription);
    const int numOut = outputCountOf(pluginDescription);
    if (inputBuffers != nullptr)
        inputBuffers->setBlockSize(frames);
    else if (numIn > 0)
        inputBuffers = std::make_unique<IBlockSizeBuffers>(numIn, frames);
    if (outputBuffers != nullptr)
        outputBuffers->setBlockSize(frames);
    else if (numOut > 0)
        outputBuffers = std::make_unique<IBlockSizeBuffers>(numOut, frames);
    if (spareChannels != nullptr)
        spareChannels->setBlockSize(frames);
    else
        spareChannels = std::make_unique<IBlockSizeBuffers>(2 * engineChannels, frames);
    paddedInputs.assign(static_cast<std::size_t>(std::max(numIn, engineChannels)), nullptr);
    paddedOutputs.assign(static_cast<std::size_t>(std::max(numOut, engineChannels)), nullptr);
}

void VstPlugin::setBlockSize(int32_t size)
{
    if (size <= 0)
        return;
    if (size > blockSize)
        if (const std::string reason = refusePrepare(sampleRate, size, fmt::format(" with blocks of {} samples", size));
            !reason.empty())
        {
            if (size == refusedBlockSize)
                return;
            refusedBlockSize = size;
            blockSizeRefused.store(true, std::memory_order_release);
            tellStanding(InstanceNotices::Kind::refusedBlockSize,
                         reason + fmt::format(" Blocks of more than {} samples are silent.", std::max(blockSize, 0)),
                         true);
            return;
        }
    // Applied before the refusal is lifted: see processReplacing.
    applyBlockSize(size);
    refusedBlockSize = 0;
    blockSizeRefused.store(false, std::memory_order_release);
    notices.clear(InstanceNotices::Kind::refusedBlockSize);
}

void VstPlugin::applyBlockSize(int32_t size)
{
    // The buffers are resized under the audio mutex: a block running meanwhile
    // would otherwise write into freed memory.
    std::lock_guard lock(audioMutex);
    const int32_t previous = blockSize;
    blockSize = size;
    resizeBlockBuffers();
    if (size != previous && engine != nullptr)
        engine->setBlockSize(size * oversampler.getFactor());
}

void VstPlugin::setOversampling(int levels)
{
    const int level = std::clamp(levels, 0, maxOversamplingLevel);
    if (level == oversampler.getLevel())
        return;
    const int factor = 1 << level;

    // The oversampler and the engine's MIDI are read by the audio thread: they change
    // under the audio mutex like everything else here.
    std::lock_guard lock(audioMutex);
    oversampler.setLevel(level);
    if (engine != nullptr)
        engine->allNotesOff(0);
    oversamplingFactor = static_cast<float>(factor);
    inverseOversamplingFactor = 1.0f / oversamplingFactor;
    if (inputBuffers != nullptr)
        inputBuffers->setBlockSize(static_cast<uint32_t>(blockSize) * static_cast<uint32_t>(factor));
    if (outputBuffers != nullptr)
        outputBuffers->setBlockSize(static_cast<uint32_t>(blockSize) * static_cast<uint32_t>(factor));
    if (spareChannels != nullptr)
        spareChannels->setBlockSize(static_cast<uint32_t>(blockSize) * static_cast<uint32_t>(factor));
    if (engine != nullptr)
    {
        engine->setSampleRate(sampleRate * oversamplingFactor);
        engine->setBlockSize(blockSize * factor);
    }
}

void VstPlugin::onClose()
{
    closed.store(true, std::memory_order_release);
    tellOfSilencedBlock();
    uiQueueDrainCall.cancel();
    pendingStateCall.cancel();
    // Events still queued for the UI thread fire now, before the engine goes.
    globalEventsQueue.stop();
    globalEventsQueue.drain();
    globalEventsQueue.start();
}

// Editor and idle ------------------------------------------------------------------------------------------------

bool VstPlugin::openEditor(void* parentWindow)
{
    return editor != nullptr && editor->open(parentWindow);
}

void VstPlugin::onEditorOpened()
{
    if (wantsIdleTimer())
        idleCall = mainTimer.scheduleCall(this, &VstPlugin::onIdle, 50, std::string{});
    if (VstEditorHooks* hooks = editorHooks())
        hooks->onEditorOpened();
}

void VstPlugin::onEditorClosed()
{
    idleCall.cancel();
    if (VstEditorHooks* hooks = editorHooks())
        hooks->onEditorClosed();
}

bool VstPlugin::onIdle(void*&)
{
    applyPendingState();
    flushDisplayUpdate();
    if (events != nullptr)
        events->idle.fire();
    if (editor == nullptr)
        return false;

    const bool active = midiReceived.exchange(false, std::memory_order_acq_rel);
    if (active != midiActivityReported)
    {
        if (midiActivityEvent != nullptr)
            midiActivityEvent->fire(active);
        midiActivityReported = active;
    }
    editor->idle();
    return true;
}

bool VstPlugin::pendingStateTick(void*&)
{
    try
    {
        applyPendingState();
        tellOfSilencedBlock();
    }
    catch (...)
    {
        // A state that failed to apply is gone; the engine keeps what it had.
    }
    flushDisplayUpdate();
    return true;
}

void VstPlugin::flushDisplayUpdate()
{
    if (displayUpdateNeeded.exchange(false, std::memory_order_acq_rel))
        updateDisplay();
}

// Host queries ------------------------------------------------------------------------------------------------------

bool VstPlugin::getInputProperties(int32_t index, VstPinProperties* properties)
{
    if (pluginDescription == nullptr || properties == nullptr || index < 0 ||
        index >= pluginDescription->getNumInputs())
        return false;
    copyText(properties->label, pluginDescription->getInputName(index), sizeof properties->label);
    properties->flags = index % 2 == 0 ? (kVstPinIsActive | kVstPinIsStereo) : kVstPinIsActive;
    return true;
}

bool VstPlugin::getOutputProperties(int32_t index, VstPinProperties* properties)
{
    if (pluginDescription == nullptr || properties == nullptr || index < 0 ||
        index >= pluginDescription->getNumOutputs())
        return false;
    copyText(properties->label, pluginDescription->getOutputName(index), sizeof properties->label);
    properties->flags = index % 2 == 0 ? (kVstPinIsActive | kVstPinIsStereo) : kVstPinIsActive;
    return true;
}

int32_t VstPlugin::canDo(char* text)
{
    if (text == nullptr || pluginDescription == nullptr)
        return 0;
    const std::string asked(text);
    for (const std::string& entry : pluginDescription->getCanDoList())
        if (entry == asked)
            return 1;
    return 0;
}

intptr_t VstPlugin::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt)
{
    using namespace Platform::VendorRequests;
    if (index == requestCode && value == refusedStateSelector)
    {
        const auto* request = static_cast<const RefusedStateRequest*>(ptr);
        if (request == nullptr || request->data == nullptr || request->size <= 0 || isClosed())
            return 0;
        keepRefusedHostState(
            std::string(static_cast<const char*>(request->data), static_cast<std::size_t>(request->size)));
        return answerCode;
    }
    if (index == vstFourCharCode('s', 't', 'C', 'A') && value == vstFourCharCode('W', 'h', 'e', 'e') &&
        editor != nullptr)
        if (VstEditorHooks* hooks = editorHooks())
            return hooks->onMouseWheel(opt);
    return 0;
}

void VstPlugin::getParameterName(int32_t index, char* text)
{
    // Hosts hand larger buffers than the ABI's eight bytes; names are kept to a label's length.
    copyText(text, parametersDescription != nullptr ? parametersDescription->getParameterName(index) : std::string(),
             kVstMaxLabelLen);
}

bool VstPlugin::getEffectName(char* name)
{
    copyText(name, pluginDescription != nullptr ? pluginDescription->getName() : std::string(), kVstMaxEffectNameLen);
    return pluginDescription != nullptr;
}

bool VstPlugin::getVendorString(char* text)
{
    copyText(text, pluginDescription != nullptr ? pluginDescription->getVendorName() : std::string(),
             kVstMaxVendorStrLen);
    return pluginDescription != nullptr;
}

bool VstPlugin::getProductString(char* text)
{
    copyText(text, pluginDescription != nullptr ? pluginDescription->getProductName() : std::string(),
             kVstMaxProductStrLen);
    return pluginDescription != nullptr;
}

int32_t VstPlugin::getVendorVersion()
{
    return pluginDescription != nullptr ? pluginDescription->getVendorVersion() : 0;
}

int32_t VstPlugin::getPlugCategory()
{
    return pluginDescription != nullptr ? pluginDescription->getPluginCategory() : AudioEffectX::getPlugCategory();
}

int32_t VstPlugin::getTailSize()
{
    if (pluginDescription == nullptr)
        return 0;
    // The tail is described at 44100 Hz and lasts as long at any rate.
    const double frames = static_cast<double>(pluginDescription->getTailSize()) * sampleRate / 44100.0;
    if (!(frames > 0.0))
        return 0;
    return frames >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(frames);
}

// Paths and hub reactions -----------------------------------------------------------------------------------------

std::string VstPlugin::getDataFolder()
{
    return pluginDescription != nullptr ? pluginDescription->getDataFolder() : std::string();
}

std::string VstPlugin::getDataFilePath(const std::string& relativePath)
{
    std::string path = getDataFolder();
    if (relativePath.empty())
        return path;
    return appendPathComponent(path, relativePath);
}

IMidiEventsGenerator* VstPlugin::generatorFor(bool toHost) const noexcept
{
    // The audio thread schedules at once; any other thread hands over to it.
    if (Platform::AudioThread::isCurrent())
        return toHost ? midiOutGenerator.get() : engineMidiGenerator.get();
    return toHost ? midiOutHandOff.get() : engineMidiHandOff.get();
}

void VstPlugin::scheduleNoteOn(uint8_t note, uint8_t velocity, uint8_t channel, bool toHost)
{
    if (IMidiEventsGenerator* generator = generatorFor(toHost))
        generator->scheduleNoteOn(channel == 255 ? getDefaultMidiChannel() : channel, note, velocity, 0);
}

void VstPlugin::scheduleControlChange(uint8_t controller, uint8_t value, uint8_t channel, bool toHost)
{
    if (IMidiEventsGenerator* generator = generatorFor(toHost))
        generator->scheduleControlChange(channel == 255 ? getDefaultMidiChannel() : channel, controller, value, 0);
}

void VstPlugin::schedulePitchBend(float value, uint8_t channel, bool toHost)
{
    if (IMidiEventsGenerator* generator = generatorFor(toHost))
        generator->schedulePitchBend(channel == 255 ? getDefaultMidiChannel() : channel, value, 0);
}

void VstPlugin::sendMidiEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t data3, bool toHost)
{
    if (IMidiEventsGenerator* generator = generatorFor(toHost))
        generator->scheduleEvent(status, data1, data2, data3, 0);
}

} // namespace Tamber
