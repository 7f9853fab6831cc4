/*
 * Cuts a host block into pieces at MIDI event times and control ticks and hands them to the
 * derived object's render hooks. setParameter stores a normalised value, then raises one change
 * bit for the audio side and one for the display side, which dispatchParameterChanges and
 * refreshChangedParameters take independently. With an editor view open, a change off the UI
 * thread only raises a flag that the hub's idle call turns into a display refresh. Loaded state
 * passes through setParameter as well, so both sides learn of it like an edit. Ticks need a prior
 * start, which also sizes the parameter array.
 */
#include "framework/plugin/InternalPlugin.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"

#include "framework/events/LocalEvents.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/plugin/UniqueName.h"
#include "framework/plugin/VstPluginTiming.h"
#include "platform/UiThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Tamber {

namespace {

using Tamber::Json::member;

std::atomic<int64_t> serialCounter{0};

// Parameter values are written by the UI and the audio thread and read by both;
// each is one relaxed 32-bit access.
float loadValue(const float& value) noexcept
{
    // atomic_ref needs a non-const object, hence the cast; the value is only loaded. Relaxed order
    // is enough here because the change bits carry the ordering between writer and reader.
    return std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_relaxed);
}

void storeValue(float& slot, float value) noexcept
{
    std::atomic_ref<float>(slot).store(value, std::memory_order_relaxed);
}

// The four bytes of a short MIDI event; other event kinds (system exclusive) carry
// no channel message and are passed over.
const uint8_t* midiBytes(VstEvent* event) noexcept
{
    // The type tag has to be checked before the cast below: only an event of this type has the
    // VstMidiEvent layout.
    if (event == nullptr || event->type != kVstMidiType)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(reinterpret_cast<VstMidiEvent*>(event)->midiData);
}

} // namespace

// fetch_add answers the count before the addition, so the first object gets serial number 1.
// Without a hub the refresh starts with no timer; startDisplayRefresh looks for one again later.
InternalPlugin::InternalPlugin(LocalEvents* hub, InternalPluginRegistry* uidRegistry, const std::string& wantedUid)
    : ObjectWithUID<InternalPlugin>(uidRegistry, wantedUid.empty() ? makeUniqueName() : wantedUid),
      ThrottledRefresh(hub != nullptr ? hub->getMainTimer() : nullptr, refreshIntervalMs), events(hub),
      serialNumber(serialCounter.fetch_add(1, std::memory_order_relaxed) + 1)
{
    joinRegistry(this);
    // Copied only after joining, because the registry may have changed the uid.
    instanceName = uid;
}

InternalPlugin::~InternalPlugin()
{
    // The derived part is already destroyed here, so a refresh still pending must not reach this
    // object's virtual hooks any more.
    cancelRefresh();
    leaveRegistry();
}

// Life cycle ----------------------------------------------------------------------

void InternalPlugin::notifyValue(unsigned) {}

// An owned object goes back to its owner with its view closed but without stop or beforeDestroy
// being called here. The object must not be touched after dispose, hence the immediate return.
void InternalPlugin::destroy()
{
    if (IDynamicOwner* owner = getDynamicOwner())
    {
        detachEditorView(true);
        owner->dispose(this);
        return;
    }
    closeEditorView();
    if (isStarted())
        stop();
    // Called here and not from the destructor, where virtual calls would no longer reach the
    // derived class. The object must come from new, since it deletes itself.
    beforeDestroy();
    delete this;
}

void InternalPlugin::start()
{
    if (isStarted())
        stop();
    // isStarted tests this size, so an object whose size is 0 renders without ticks and does not
    // count as started. Setting the countdown to the full size puts the first tick after one whole
    // control block of audio.
    const int size = getControlBlockSize();
    controlBlockSize.store(size, std::memory_order_relaxed);
    framesToNextTick.store(size, std::memory_order_relaxed);
    const int count = getNumParameters();
    if (static_cast<int>(parameterValues.size()) != count)
        setNumParameters(count);
}

void InternalPlugin::stop()
{
    controlBlockSize.store(0, std::memory_order_relaxed);
}

void InternalPlugin::setSampleRate(float) {}

void InternalPlugin::setBlockSize(int) {}

float InternalPlugin::getInverseControlBlockSize()
{
    const int size = getControlBlockSize();
    return size != 0 ? 1.0f / static_cast<float>(size) : 1.0f;
}

void InternalPlugin::setProgramName(const std::string& name)
{
    // Stored before the event fires, so a listener that asks the object for its name gets the new
    // one. The event also fires when the name is unchanged.
    programName = name;
    if (events != nullptr)
        events->programNameChanged.fire(uid, programName);
}

// Audio ---------------------------------------------------------------------------------

void InternalPlugin::processReplacing(IMidiEventsSource* source, float** inputs, float** outputs, int frames) noexcept
{
    process<false>(source, inputs, outputs, frames);
}

void InternalPlugin::processAccumulating(IMidiEventsSource* source, float** inputs, float** outputs,
                                         int frames) noexcept
{
    process<true>(source, inputs, outputs, frames);
}

template <bool accumulate>
void InternalPlugin::process(IMidiEventsSource* source, float** inputs, float** outputs, int frames) noexcept
{
    // For 64 frames with events at 0 and 20, the event at 0 is handled, frames 0 … 19 are
    // rendered, the event at 20 is handled, and frames 20 … 63 follow. An event therefore takes
    // effect from exactly its own frame on.
    VstEvent* event = nullptr;
    if (source != nullptr)
    {
        source->begin();
        event = source->next();
    }

    int position = 0;
    while (position < frames)
    {
        // Late or unsorted events (delta before the position) are handled at once.
        while (event != nullptr && event->deltaFrames <= position)
        {
            if (const uint8_t* bytes = midiBytes(event))
                processMidiMessage(bytes);
            event = source->next();
        }
        // Every event up to the position has been consumed above, so end lies beyond position and
        // each pass renders at least one frame. An event at or after the end of the block does not
        // shorten the segment.
        const int end = event != nullptr && event->deltaFrames < frames ? event->deltaFrames : frames;
        renderSegment<accumulate>(inputs, outputs, position, end - position);
        position = end;
    }
}

template <bool accumulate>
void InternalPlugin::renderSegment(float** inputs, float** outputs, int offset, int frames)
{
    // The choice between adding and replacing is made at compile time, so the loop below is shared
    // without a test per piece.
    const auto render = [&](int pieceOffset, int pieceFrames) {
        if constexpr (accumulate)
            renderAccumulating(inputs, outputs, pieceOffset, pieceFrames);
        else
            renderReplacing(inputs, outputs, pieceOffset, pieceFrames);
    };

    const int tickSize = controlBlockSize.load(std::memory_order_relaxed);
    if (tickSize <= 0)
    {
        render(offset, frames);
        return;
    }

    // The countdown carries over between blocks, so ticks fall every tickSize frames
    // of audio whatever the host's block size.
    while (frames > 0)
    {
        // With ticks every 64 frames and blocks of 100, the first block renders 64 frames, ticks,
        // renders 36 and keeps 28. The next block then ticks after its first 28 frames.
        int toTick = framesToNextTick.load(std::memory_order_relaxed);
        if (toTick <= 0)
            toTick = tickSize;
        const int piece = std::min(toTick, frames);
        render(offset, piece);
        offset += piece;
        frames -= piece;
        toTick -= piece;
        if (toTick == 0)
        {
            // Reloaded before the hook runs, so controlBlockTick already sees a full countdown.
            // The tick follows the frames it closes, and its effects are heard from the next piece
            // on.
            framesToNextTick.store(tickSize, std::memory_order_relaxed);
            controlBlockTick();
        }
        else
            framesToNextTick.store(toTick, std::memory_order_relaxed);
    }
}

// Parameters ------------------------------------------------------------------------------

void InternalPlugin::setNumParameters(int count)
{
    const auto wanted = static_cast<std::size_t>(std::max(count, 0));
    // Returning early keeps the values already held; only entries added below are set to defaults.
    if (wanted <= parameterValues.size())
        return;
    const std::size_t first = parameterValues.size();
    parameterValues.resize(wanted);
    for (std::size_t i = first; i < wanted; ++i)
        parameterValues[i] = getParameterDefaultValue(static_cast<int>(i));
}

float InternalPlugin::getParameterDefaultValue(int index)
{
    // The centre, 0.5, is what getParameterDisplay shows as 0 % for a bipolar parameter.
    return isParameterBipolar(index) ? 0.5f : 0.0f;
}

int InternalPlugin::getParameterType(int)
{
    return 0;
}

int InternalPlugin::getParameterStyle(int)
{
    return 0;
}

std::pair<float, float> InternalPlugin::getParameterRange(int)
{
    return {0.0f, 100.0f};
}

bool InternalPlugin::isParameterBipolar(int)
{
    return false;
}

float InternalPlugin::getParameter(int index)
{
    // The bound is the size of the array and not getNumParameters, so a parameter reads as 0 until
    // setNumParameters has made room for it.
    if (index < 0 || index >= static_cast<int>(parameterValues.size()))
        return 0.0f;
    return loadValue(parameterValues[static_cast<std::size_t>(index)]);
}

void InternalPlugin::beginEdit(int) {}

void InternalPlugin::endEdit(int) {}

void InternalPlugin::setParameter(int index, float value)
{
    if (index < 0 || index >= static_cast<int>(parameterValues.size()))
        return;
    value = validParameterValue(index, value);
    // Runs after the clamp, and its result is stored as it is, so an override has to stay within 0
    // … 1 itself.
    adjustParameterValue(index, value);
    storeValue(parameterValues[static_cast<std::size_t>(index)], value);

    // Only the first 128 parameters have change bits; a higher index must not spill
    // into a word that does not exist.
    if (index < numChangeBits)
    {
        // The value is stored before its bit is raised with release order, so a side that takes
        // the bit reads this value or a newer one. Index 70 becomes bit 6 of word 1.
        const uint64_t bit = uint64_t{1} << (index % 64);
        audioChanges[index / 64].fetch_or(bit, std::memory_order_acq_rel);
        displayChanges[index / 64].fetch_or(bit, std::memory_order_acq_rel);
    }

    if (hasEditorView())
    {
        // Without an editor view nothing is scheduled, but the display bits stay raised until the
        // next refresh takes them.
        if (Platform::UiThread::isCurrent())
            startDisplayRefresh();
        else
            displayRefreshWanted.store(true, std::memory_order_release);
    }
}

float InternalPlugin::validParameterValue(int index, float value)
{
    // A filter's cutoff mapped from 1.6 or from NaN runs its recursion away: the DSP
    // is only ever made for the normalised range.
    if (std::isnan(value))
        value = getParameterDefaultValue(index);
    // clamp would let NaN through, as its comparisons are all false, so NaN has to be replaced
    // first. Infinities end at 0 or 1, and the default is clamped too.
    return std::clamp(value, 0.0f, 1.0f);
}

float InternalPlugin::parseParameterValue(int index, const std::string& text)
{
    // Read like "%f" (leading blanks, an optional sign), but never with the C
    // locale's decimal comma.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    // from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value);
    // Text after the number is ignored: "50 %" reads as 50 and gives 0.5 in the range 0 … 100. The
    // 0 returned on failure is already normalised, so it stands for the minimum of the range.
    if (error != std::errc{} || end == first)
        return 0.0f;
    return toNormalizedValue(index, value);
}

float InternalPlugin::toNormalizedValue(int index, float value)
{
    const auto [minimum, maximum] = getParameterRange(index);
    // In a range of -12 … 12, 0 gives 0.5. A value outside the range gives a result outside 0 … 1,
    // which setParameter clamps. The two ends of the range must differ.
    return (value - minimum) / (maximum - minimum);
}

void InternalPlugin::dispatchParameterChanges()
{
    for (int word = 0; word < 2; ++word)
    {
        // Most ticks find no change: a plain load spares them the locked exchange.
        if (audioChanges[word].load(std::memory_order_acquire) == 0)
            continue;
        // The bits are taken before the values are read. A change arriving in between raises its
        // bit again and is reported once more at the next call, so none is lost.
        uint64_t bits = audioChanges[word].exchange(0, std::memory_order_acq_rel);
        while (bits != 0)
        {
            const int index = word * 64 + std::countr_zero(bits);
            // Clears the lowest set bit: from binary 1010, index 1 is reported first and then
            // index 3.
            bits &= bits - 1;
            parameterChanged(index, getParameter(index));
        }
    }
}

void InternalPlugin::adjustParameterValue(int, float&) {}

std::string InternalPlugin::getParameterDisplay(int index, float value)
{
    // A bipolar 0.75 gives 50 and 0.25 gives -50. The cast below cuts the fraction off towards
    // zero.
    const float percent = isParameterBipolar(index) ? (2.0f * value - 1.0f) * 100.0f : value * 100.0f;
    return fmt::format("{} %", static_cast<int>(percent));
}

// Editor ---------------------------------------------------------------------------------------

VSTGUI::CView* InternalPlugin::createEditorView(VSTGUI::CViewContainer*)
{
    return nullptr;
}

void InternalPlugin::detachEditorView(bool release)
{
    VSTGUI::CView* view = editorView.load(std::memory_order_acquire);
    if (view == nullptr)
        return;
    const EditorViewOperations& toolkit = editorViewOperations();
    VSTGUI::CViewContainer* parent = toolkit.parentOf != nullptr ? toolkit.parentOf(view) : nullptr;
    if (parent != nullptr && toolkit.removeFromParent != nullptr)
        toolkit.removeFromParent(parent, view, release);
    if (release)
    {
        // From here on setParameter sees no view and asks for no more refreshes. A detach without
        // release skips this, keeping both the view and its idle subscription.
        editorView.store(nullptr, std::memory_order_release);
        idleSubscription.unsubscribe();
    }
}

void InternalPlugin::closeEditorView()
{
    detachEditorView(true);
}

VSTGUI::CView* InternalPlugin::getEditorView(VSTGUI::CViewContainer* container)
{
    VSTGUI::CView* view = editorView.load(std::memory_order_acquire);
    if (view == nullptr)
    {
        view = createEditorView(container);
        if (view == nullptr)
            return nullptr;
        // The view is made once and kept for later calls. Its subscription captures this and lasts
        // until the view is released.
        editorView.store(view, std::memory_order_release);
        if (events != nullptr)
            idleSubscription = events->idle.subscribe([this] {
                if (displayRefreshWanted.exchange(false, std::memory_order_acq_rel))
                    startDisplayRefresh();
            });
    }
    // A view shown elsewhere moves to the new container; it is not released.
    detachEditorView(false);
    if (container == nullptr)
        return view;
    const EditorViewOperations& toolkit = editorViewOperations();
    const bool added = toolkit.addToContainer != nullptr && toolkit.addToContainer(container, view);
    // If the container refuses the view, the caller gets null but the object still holds the view,
    // and the next call tries it again.
    return added ? view : nullptr;
}

// State ---------------------------------------------------------------------------------------------

void InternalPlugin::writeParameters(picojson::object& out)
{
    picojson::array values;
    // Writes as many entries as the object has parameters, even when the value array is longer or
    // shorter; getParameter supplies 0 for the ones not held.
    const int count = getNumParameters();
    values.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        values.push_back(jsonNumber(static_cast<double>(getParameter(i))));
    out["parameters"] = picojson::value(std::move(values));
}

void InternalPlugin::writeState(picojson::value& out, bool omitSelf)
{
    // Members already in an object are kept, so a derived class can add its own before or after
    // this call.
    if (!out.is<picojson::object>())
        out = picojson::value(picojson::object{});
    picojson::object& object = out.get<picojson::object>();
    object["pluginName"] = picojson::value(getPluginName());
    object["path"] = picojson::value(getPath());
    object["instanceName"] = picojson::value(instanceName);
    object["programName"] = picojson::value(programName);
    if (!omitSelf)
        object["self"] = picojson::value(uid);
    if (writesParameters())
        writeParameters(object);
}

void InternalPlugin::getState(picojson::value& out)
{
    writeState(out, true);
    picojson::object& object = out.get<picojson::object>();
    object["uid"] = picojson::value(uid);
    // Serves objects that answer false to writesParameters but still need their values here. If
    // both answer true, the same member is simply written again.
    if (alwaysWritesParameters())
        writeParameters(object);
}

bool InternalPlugin::readState(picojson::value& in, bool)
{
    if (!in.is<picojson::object>())
        return false;
    const picojson::object& object = in.get<picojson::object>();

    startDisplayRefresh();

    // A missing name falls back to "Default" and a missing instance name to the uid, whereas a
    // missing "parameters" array leaves the current values alone.
    setProgramName(Json::stringOr(in, "programName", "Default"));

    if (const picojson::value* values = member(object, "parameters");
        values != nullptr && values->is<picojson::array>())
        readParameters(values->get<picojson::array>());

    instanceName = Json::stringOr(in, "instanceName", uid);
    return true;
}

void InternalPlugin::readParameters(const picojson::array& values)
{
    // An array longer than the present one grows it first, since setParameter ignores indices
    // beyond the end. A shorter array leaves the remaining parameters unchanged.
    if (values.size() > parameterValues.size())
        setNumParameters(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const picojson::value& value = values[i];
        const int index = static_cast<int>(i);
        // Integers written without a point are not parameter values of this format.
        if (value.is<int64_t>())
            continue;
        // picojson answers true to is<double> for an integer as well, so the integer test above
        // has to come first. In ["-", 1, 0.25, 7.5] the first entry restores the default, the
        // second is skipped, the third is set and the fourth is clamped to 1.
        float number = 0.0f;
        if (value.is<double>() && Json::toFloat(value, number))
            setParameter(index, validParameterValue(index, number));
        else if ((value.is<std::string>() && value.get<std::string>() == "-") || value.is<double>())
            setParameter(index, getParameterDefaultValue(index)); // "-", or a number beyond a float: the default
    }
}

bool InternalPlugin::setState(picojson::value& in)
{
    if (!in.is<picojson::object>())
        return false;
    std::string storedUid;
    if (!Json::readString(in, "uid", storedUid))
        return false;
    // The uid changes before the state is read, because readState announces the program name under
    // the uid and uses it as the fallback instance name.
    if (storedUid != uid)
        changeUID(storedUid);
    return readState(in, true);
}

bool InternalPlugin::setStateFromString(const std::string& text)
{
    if (text.empty())
        return false;
    picojson::value value;
    const std::string error = parseJsonDocument(value, text);
    if (!error.empty())
    {
        onParseError(error);
        return false;
    }
    // Reads the state without looking for a "uid", so the object keeps its own, unlike in
    // setState.
    return readState(value, false);
}

// Display refresh --------------------------------------------------------------------------------------

void InternalPlugin::parametersChangedForDisplay(uint64_t, uint64_t) {}

void InternalPlugin::refreshChangedParameters()
{
    // Each word is emptied by a single exchange, so a parameter set after its word was taken keeps
    // its bit for the next refresh.
    const uint64_t word0 = displayChanges[0].exchange(0, std::memory_order_acq_rel);
    const uint64_t word1 = displayChanges[1].exchange(0, std::memory_order_acq_rel);
    parametersChangedForDisplay(word0, word1);
}

bool InternalPlugin::refresh()
{
    refreshChangedParameters();
    return false;
}

void InternalPlugin::startDisplayRefresh()
{
    if (getMainTimer() == nullptr && events != nullptr)
        setMainTimer(events->getMainTimer());
    // The qualified name matters: a plain start() would call this class's own start and restart
    // the processing object.
    ThrottledRefresh::start();
}

// Services of the engine instance ----------------------------------------------------------------------------

VstPlugin* InternalPlugin::getVstPlugin() const noexcept
{
    // May be null; the getters below pass it on to readVstPluginTiming unchecked and read the
    // timing afresh on each call.
    return events != nullptr ? events->vstPlugin : nullptr;
}

float InternalPlugin::getSampleRate() const
{
    return readVstPluginTiming(getVstPlugin()).sampleRate;
}

float InternalPlugin::getInverseSampleRate() const
{
    return readVstPluginTiming(getVstPlugin()).inverseSampleRate;
}

float InternalPlugin::getTempo() const
{
    return readVstPluginTiming(getVstPlugin()).tempo;
}

float InternalPlugin::getInverseTempo() const
{
    return readVstPluginTiming(getVstPlugin()).inverseTempo;
}

bool InternalPlugin::hasHostTempo() const
{
    return readVstPluginTiming(getVstPlugin()).hasHostTempo;
}

} // namespace Tamber
