/*
 * Turns a mono sample, cut into equal rows, into band-limited tables that voices read, and keeps
 * the chosen file in step with a selector parameter and the saved state. A choice arrives as a
 * parameter value or as a path in the state; both end in selectWavetable, which finds the file,
 * reuses a set already built for the same key or decodes and builds one, and installs it.
 * Installing publishes a raw pointer to the audio side and frees the previous set only after the
 * reader count has reached zero. Settings fix the expected row count and length, so they must be
 * in place before a file is selected.
 */
#include "modules/oscillators/WavetableOsc.h"

#include "engine/modules/base/ModuleDisplay.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/projectlink/ZntProjectContext.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/filesystem/FileSystem.h"
#include "engine/project/loading/ZntProject.h"
#include "framework/display/ValueTexts.h"
#include "framework/json/JsonMembers.h"
#include "modules/oscillators/WavetableOscVoice.h"
#include "modules/sampler/data/InMemorySampleData.h"
#include "modules/sampler/data/SampleMetaDataRegistry.h"
#include "platform/Alert.h"
#include "platform/CpuPause.h"
#include "platform/UiThread.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Znt::Osc {

namespace {

// Sizes the table below to the parameters that follow the base oscillator's. An extra entry fails
// to compile, but a missing one compiles and leaves a default-filled entry at the end, so the enum
// and the table have to change together.
constexpr std::size_t numWavetableParameters =
    static_cast<std::size_t>(WavetableOsc::NumParameters) - ZntOsc::NumOscParameters;

// Entries stand in enum order. Of the four volumes only the first starts above zero. The XFade
// default squares to 0.1, so getParameterDisplay formats it as 0.1 × 0.1 = 0.01.
constexpr std::array<OscillatorModule::OwnParameter, numWavetableParameters> wavetableParameterTable{{
    {"Index", 0.0f},   {"Detune1", 0.5f}, {"Detune2", 0.25f}, {"Detune3", 0.4f},      {"Detune4", 0.75f},
    {"Pan1", 0.5f},    {"Pan2", 0.5f},    {"Pan3", 0.5f},     {"Pan4", 0.5f},         {"Volume1", 1.0f},
    {"Volume2", 0.0f}, {"Volume3", 0.0f}, {"Volume4", 0.0f},  {"XFade", 0.31622776f}, {"WavetableSelect", 0.0f},
    {"Phase1", 0.0f},  {"Phase2", 0.0f},  {"Phase3", 0.0f},   {"Phase4", 0.0f},
}};

// Indexed by the tablesPerOctave setting: its default 5 picks 12 tables per octave, 0 picks one.
constexpr std::array<int, 6> tablesPerOctaveValues{1, 2, 3, 4, 6, 12};

constexpr const char* systemFolder = "wavetables/";

// Only the all-lower-case and all-upper-case spellings match; "pad.Wav" is refused.
bool isUserWavetableExtension(std::string_view extension)
{
    return extension == ".wav" || extension == ".WAV" || extension == ".flac" || extension == ".FLAC";
}

// Entry rint(value × (count − 1)) of a list of count, kept inside it.
std::size_t entryForValue(float value, std::size_t count)
{
    // Also keeps count − 1 from wrapping for an empty list. The 0 returned then is no valid entry,
    // so callers test for an empty list before indexing.
    if (count <= 1)
        return 0;
    // With 5 entries, 0.6 gives 2.4 and so entry 2; 1.0 gives entry 4.
    const float position = std::nearbyint(value * static_cast<float>(count - 1));
    // Written as a negated comparison so that NaN, which fails every comparison, lands on entry 0
    // too and never reaches the integer cast.
    if (!(position > 0.0f))
        return 0;
    return std::min(static_cast<std::size_t>(position), count - 1);
}

// What the display draws: the current row's full-size table, read live.
class CurrentRowProvider : public Tamber::SampleProvider
{
public:
    // Keeps a plain pointer to the module, so the provider must not outlive it.
    explicit CurrentRowProvider(WavetableOsc& owner) : module(&owner) {}

    std::uint64_t getNumSamples() override
    {
        return static_cast<std::uint64_t>(module->wavetableSettings().wavetableLength);
    }

    float getSample(std::uint64_t index) override
    {
        const auto& set = module->getWavetableSet();
        if (set == nullptr || set->empty())
            return 0.0f;
        // The set keeps the rows it was built with; settings changed since may ask for more.
        const int row =
            std::min(module->rowForValue(module->getParameter(WavetableOsc::Index)), static_cast<int>(set->size()) - 1);
        const auto* table = (*set)[static_cast<std::size_t>(row)]->getTableForNote(0);
        if (table == nullptr || table->length == 0)
            return 0.0f;
        // The sample count reported above follows the present settings, while this table may be
        // shorter because it was built under earlier ones; indices past its end repeat the last
        // sample.
        return table->samples[std::min<std::uint64_t>(index, table->length - 1)];
    }

private:
    WavetableOsc* module;
};

} // namespace

// Settings ------------------------------------------------------------------------------------------

const SettingsFields<WavetableOsc::MemorySamplePlayerSettings>& WavetableOsc::MemorySamplePlayerSettings::fields()
{
    using S = MemorySamplePlayerSettings;
    static const SettingsFields<S> table{
        field("oversampleAmount", &S::oversampleAmount, 0),
        field("tablesPerOctave", &S::tablesPerOctaveIndex, 5),
        field("numWavetablesIdx", &S::numWavetablesIdx, 3),
        field("wavetableLengthIdx", &S::wavetableLengthIdx, 2),
        field("interpolation", &S::interpolation, 0),
        field("removeRipples", &S::removeRipples, true),
        field("fixedTableSize", &S::fixedTableSize, true),
        field("levelsDezipTimeMillis", &S::levelsDezipTimeMillis, 20.0f),
        field("phaseDezipTimeMillis", &S::phaseDezipTimeMillis, 20.0f),
    };
    return table;
}

bool WavetableOsc::MemorySamplePlayerSettings::setState(picojson::value& in)
{
    // Starting from the defaults keeps values of the previous state from carrying over. The clamp
    // has to follow the read, since the row count and row length are derived from the indices just
    // read.
    reset();
    fields().read(*this, in);
    clampAndSize();
    return true;
}

void WavetableOsc::MemorySamplePlayerSettings::reset()
{
    TableSettings<MemorySamplePlayerSettings>::reset();
    // The base knows only the listed fields; the derived sizes must be worked out again or they
    // would still belong to the old indices.
    clampAndSize();
}

void WavetableOsc::MemorySamplePlayerSettings::clampAndSize() noexcept
{
    // The voices have kernels for three interpolations and three factors, the
    // definitions six table spacings; sizes beyond the largest would ask for
    // gigabytes. Saved states keep what the oscillator plays.
    oversampleAmount = std::clamp<std::int64_t>(oversampleAmount, 0, 2);
    interpolation = std::clamp<std::int64_t>(interpolation, 0, 2);
    tablesPerOctaveIndex = std::clamp<std::int64_t>(tablesPerOctaveIndex, 0, 5);
    numWavetablesIdx = std::clamp<std::int64_t>(numWavetablesIdx, 0, maxRowsIndex);
    wavetableLengthIdx = std::clamp<std::int64_t>(wavetableLengthIdx, 0, maxLengthIndex);
    levelsDezipTimeMillis = std::max(levelsDezipTimeMillis, 0.0f);
    phaseDezipTimeMillis = std::max(phaseDezipTimeMillis, 0.0f);
    // The clamps above bound these shifts. The default indices 3 and 2 give 16 << 3 = 128 rows of
    // 512 << 2 = 2048 samples.
    numWavetables = std::int64_t{16} << numWavetablesIdx;
    wavetableLength = std::int64_t{512} << wavetableLengthIdx;
}

int WavetableOsc::MemorySamplePlayerSettings::getTablesPerOctave() const noexcept
{
    // Clamped here as well, so the lookup stays within the six entries even if the index was
    // written without a clampAndSize after it.
    return tablesPerOctaveValues[static_cast<std::size_t>(std::clamp<std::int64_t>(tablesPerOctaveIndex, 0, 5))];
}

// The default row of 2048 samples gives 1024 harmonics and the shortest, 512, gives 256; longer
// rows stay at 1024.
std::int64_t WavetableOsc::MemorySamplePlayerSettings::getNumHarmonics() const noexcept
{
    // A row of L samples holds harmonics below L / 2; more would read past the analysed frame.
    return std::min<std::int64_t>(1024, wavetableLength / 2);
}

// Loader ---------------------------------------------------------------------------------------------

WavetableOsc::WavetableChanger::~WavetableChanger() = default;

void WavetableOsc::WavetableChanger::execute()
{
    // A load armed before a state was read is dropped: the state chose the file.
    if (owner->armedGeneration.load(std::memory_order_acquire) !=
        owner->stateGeneration.load(std::memory_order_acquire))
        return;
    owner->loadSelectedSystemWavetable();
}

// Module -----------------------------------------------------------------------------------------------

WavetableOsc::WavetableOsc(InstrumentContext* instrument, const std::string& name)
    : ModuleRow(instrument, name, wavetableParameterTable),
      memorySettings(std::make_unique<MemorySamplePlayerSettings>()),
      scratchBuffers(numScratchChannels, static_cast<std::uint32_t>(std::max(getControlBlockSize(), 1))),
      changer(getMainTimer(), this)
{
    // Chains this module's own settings behind the base oscillator's. The chain holds a raw
    // pointer; ownership stays with memorySettings.
    getOscSettings().next = memorySettings.get();
    reloadSystemWavetables();
}

WavetableOsc::~WavetableOsc()
{
    // memorySettings is destroyed before the base destructor runs, so the link is cut first and
    // the base cannot follow a dangling pointer.
    getOscSettings().next = nullptr;
}

void WavetableOsc::start()
{
    // The block size and the timer taken in the constructor may have changed by now, so both are
    // passed on again before the base starts. The lower bound of 1 avoids buffers of zero frames.
    scratchBuffers.setBlockSize(static_cast<std::uint32_t>(std::max(getControlBlockSize(), 1)));
    changer.setMainTimer(getMainTimer());
    ZntOsc::start();
}

bool WavetableOsc::isParameterBipolar(int index)
{
    // Covers the detunes and pans by range, which holds only while they stay contiguous in the
    // enum, directly before Volume1.
    if (index >= NumOscParameters)
        return index >= Detune1 && index < Volume1;
    return ZntOsc::isParameterBipolar(index);
}

void WavetableOsc::setParameter(int index, float value)
{
    // The base takes the value first, because a load started below reads it back through
    // getParameter.
    ZntOsc::setParameter(index, value);
    if (index == Index)
        raiseDataVersion();
    // The flag is down while readState runs, so a selector value set from a state is stored
    // without starting a load of its own.
    if (index != WavetableSelect || !acceptSelectChanges.load(std::memory_order_acquire))
        return;
    InstrumentContext* owner = getInstrument();
    // While the instrument is setting its state on the UI thread the file is loaded at once, not
    // later through the timer. Both conditions are needed: loading reads files, allocates and may
    // wait for voices, which no audio thread may do.
    if (owner != nullptr && owner->isSettingState() && Platform::UiThread::isCurrent())
    {
        loadSelectedSystemWavetable();
        return;
    }
    // Any thread, the audio thread too: only the throttled loader is armed.
    armedGeneration.store(stateGeneration.load(std::memory_order_acquire), std::memory_order_release);
    changer.trigger(100);
}

int WavetableOsc::rowForValue(float value) const noexcept
{
    // Rounds to the nearest row by adding one half and truncating. With 128 rows, 0.25 gives 31.75
    // + 0.5 = 32.25, row 32; 1.0 gives 127.5, row 127. Negative values and NaN give row 0.
    const float rows = static_cast<float>(memorySettings->numWavetables - 1);
    const float position = rows * value + 0.5f;
    return position > 0.0f ? std::min(static_cast<int>(position), static_cast<int>(rows)) : 0;
}

std::string WavetableOsc::getParameterDisplay(int index, float value)
{
    switch (index)
    {
    case Index:
        // Shows the row counted from zero, so 128 rows read 0 to 127.
        return fmt::format("{}", static_cast<std::int64_t>(
                                     std::nearbyint(static_cast<float>(memorySettings->numWavetables - 1) * value)));
    case XFade: return Tamber::formatTime(0.1f * value * value);
    case WavetableSelect:
        if (systemWavetables.empty())
            return "---";
        return ModuleDisplay::getFileDisplayName(systemWavetables[entryForValue(value, systemWavetables.size())]);
    default: break;
    }
    if (index >= NumOscParameters)
        return getGenericDisplay(index, value);
    return ZntOsc::getParameterDisplay(index, value);
}

bool WavetableOsc::readState(picojson::value& in, bool fullState)
{
    // No "WavetableSelect" change may arm the loader meanwhile, and a load armed
    // before the state came must not replace the file the state names.
    acceptSelectChanges.store(false, std::memory_order_release);
    stateGeneration.fetch_add(1, std::memory_order_acq_rel);
    // Raises the flag again on every way out, the early return and exceptions included; otherwise
    // the selector would stay dead after a failed read.
    struct Accept
    {
        std::atomic<bool>& flag;
        ~Accept() { flag.store(true, std::memory_order_release); }
    } accept{acceptSelectChanges};

    if (!ZntOsc::readState(in, fullState))
        return false;
    const std::string sample = Tamber::Json::stringOr(in, "sample");
    if (sample.starts_with(systemFolder))
    {
        // The selector is moved to match the file name, since the value alone changes meaning when
        // files join or leave the list. A name not in the list gives −1 and leaves the selector as
        // it is.
        const float position = findSystemWavetable(sample.substr(std::string_view(systemFolder).size()));
        if (position >= 0.0f)
            setParameter(WavetableSelect, position);
    }
    // The key, the shape test and the tables all use memorySettings as they stand at this call, so
    // it comes after the base has read its part.
    selectWavetable(sample);
    return true;
}

void WavetableOsc::writeState(picojson::value& out, bool omitSelf)
{
    ZntOsc::writeState(out, omitSelf);
    // Writes the path last asked for, even if its file could not be loaded, so saving does not
    // lose the choice.
    if (out.is<picojson::object>())
        out.get<picojson::object>()["sample"] = picojson::value(wavetablePath);
}

Tamber::IVoiceManager* WavetableOsc::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, 2);
}

std::unique_ptr<Tamber::SampleProvider> WavetableOsc::getWaveformProvider(int, int, int)
{
    // The arguments are ignored: the provider shows one whole row whatever size or cycle count is
    // asked for.
    return std::make_unique<CurrentRowProvider>(*this);
}

// Loading ------------------------------------------------------------------------------------------------

ZntProject* WavetableOsc::findProject() const
{
    return ZntProjectContext::projectOf(getProject());
}

void WavetableOsc::reloadSystemWavetables()
{
    systemWavetables.clear();
    ZntProject* project = findProject();
    ZntExpansion* main = project != nullptr ? project->getMainExpansion() : nullptr;
    const FileSystem* files = main != nullptr ? main->getFileSystem() : nullptr;
    if (files == nullptr)
        return;
    files->enumerate(
        [this](const std::string& name) {
            if (FileSystem::pathExtension(name) == ".znts")
                systemWavetables.push_back(name);
        },
        systemFolder, -1);
    // A fixed order makes a selector value mean the same entry however the file system enumerates.
    std::sort(systemWavetables.begin(), systemWavetables.end());
}

float WavetableOsc::findSystemWavetable(const std::string& name) const
{
    const auto found = std::find(systemWavetables.begin(), systemWavetables.end(), name);
    if (found == systemWavetables.end())
        return -1.0f;
    const std::size_t count = systemWavetables.size();
    if (count == 1)
        return 0.0f;
    // The inverse of entryForValue: entry 2 of 5 gives 2 / 4 = 0.5, which maps back to 0.5 × 4 =
    // 2. A single entry is handled above, as it would divide by zero.
    return static_cast<float>(found - systemWavetables.begin()) / static_cast<float>(count - 1);
}

void WavetableOsc::loadSelectedSystemWavetable()
{
    const std::string name =
        systemWavetables.empty()
            ? std::string("---")
            : systemWavetables[entryForValue(getParameter(WavetableSelect), systemWavetables.size())];
    selectWavetable(systemFolder + name);
}

WavetableOsc::SampleSource WavetableOsc::locateExpansionSample(ZntProject& project, const std::string& path) const
{
    std::string relative = path;
    // Paths may carry backslashes; the expansion lookup and the existence test below both use the
    // forward-slash form.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    ZntExpansion* expansion = project.findExpansionForPathStrict(relative);
    auto holds = [&relative](ZntExpansion* e) {
        return e != nullptr && e->getFileSystem() != nullptr && e->getFileSystem()->exists(e->resolvePath(relative));
    };
    if (!holds(expansion))
    {
        // The file may belong to the expansion the current preset came from.
        InstrumentContext* owner = getInstrument();
        expansion = owner != nullptr ? owner->getCurrentPresetExpansion() : nullptr;
        // The main expansion is tried here only when no preset expansion is known. Whichever is
        // chosen must still pass the test below.
        if (expansion == nullptr)
            expansion = project.getMainExpansion();
    }
    if (!holds(expansion))
        return {};
    return {expansion, expansion->resolvePath(relative)};
}

WavetableOsc::SampleSource WavetableOsc::locateUserFile(ZntProject& project, const std::string& path) const
{
    if (!isUserWavetableExtension(FileSystem::pathExtension(path)))
        return {};
    ZntExpansion* user = project.getUserExpansion();
    const FileSystem* files = user != nullptr ? user->getFileSystem() : nullptr;
    if (files == nullptr)
        return {};
    // Only a regular file inside the user's folder: no absolute path, no "..", no pipe or device.
    const std::string resolved = user->resolvePath(path);
    if (!files->exists(resolved))
        return {};
    return {user, resolved};
}

bool WavetableOsc::hasWavetableShape(const SampleMetaData& description) const noexcept
{
    // With the default settings a file must be mono and hold exactly 128 × 2048 = 262144 frames.
    // buildWavetableSet relies on this, as it reads rows × length samples without a check of its
    // own.
    return description.getNumChannels() == 1 &&
           description.getNumFrames() == memorySettings->numWavetables * memorySettings->wavetableLength;
}

WavetableSetKey WavetableOsc::keyFor(const SampleMetaData& description) const
{
    // Holds each setting that shapes the built tables; the harmonic count is left out because it
    // follows from the row length. A new setting used in buildWavetableSet has to join the key, or
    // sets built differently would be shared.
    const MemorySamplePlayerSettings& s = *memorySettings;
    return {description.getName(),  s.numWavetables, s.wavetableLength,
            s.getTablesPerOctave(), s.removeRipples, s.fixedTableSize};
}

void WavetableOsc::selectWavetable(const std::string& path)
{
    if (path == wavetablePath)
        return;
    // Recorded before the search. The returns below that find or load nothing leave the installed
    // set in place, so the previous sound goes on under the new path.
    wavetablePath = path;
    if (path.empty())
        return;
    ZntProject* project = findProject();
    if (project == nullptr)
        return;

    const bool expansionSample = FileSystem::pathExtension(path) == ".znts";
    const SampleSource source =
        expansionSample ? locateExpansionSample(*project, path) : locateUserFile(*project, path);
    if (source.expansion == nullptr)
        return;
    const FileSystem& files = *source.expansion->getFileSystem();

    // The header alone first: the counts decide before anything is decoded.
    const std::string name = source.expansion->getPath() + ":" + source.path;
    const auto description = SampleMetaDataRegistry::getInstance()->obtain(name, &files, source.path);
    if (description == nullptr)
        return;
    // Filled in only when empty. Clearing the changed mark afterwards keeps this bookkeeping from
    // counting as an edit.
    if (description->getExpansionName().empty())
    {
        description->setExpansionName(source.expansion->getName());
        description->clearChanged();
    }

    const WavetableSetKey key = keyFor(*description);
    // A set already built for the same key is taken as it is, which skips decoding and table
    // building.
    if (auto shared = WavetableDataRegistry::getInstance()->findLive(key))
    {
        installWavetableSet(std::move(shared));
        return;
    }
    if (!hasWavetableShape(*description))
    {
        // Only a user's own file brings up a message; a .znts sample of the wrong shape is passed
        // over silently.
        if (!expansionSample)
            Tamber::alert("Error", "This file is not a wavetable", 0, false);
        return;
    }
    const auto data = InMemorySampleData::get(description, &files, 0, nullptr);
    if (data == nullptr || !data->isLoaded() || data->getChannelData(0) == nullptr)
        return;

    description->setRootNote(24);
    auto set = buildWavetableSet(*data);
    WavetableDataRegistry::getInstance()->store(key, set);
    installWavetableSet(std::move(set));
}

std::shared_ptr<const WavetableSet> WavetableOsc::buildWavetableSet(const InMemorySampleData& data) const
{
    const MemorySamplePlayerSettings& s = *memorySettings;
    const auto rows = static_cast<std::size_t>(s.numWavetables);
    const auto length = static_cast<std::size_t>(s.wavetableLength);
    const float* samples = data.getChannelData(0);
    auto set = std::make_shared<WavetableSet>();
    set->reserve(rows);
    for (std::size_t row = 0; row < rows; ++row)
    {
        auto definition =
            std::make_unique<WavetableDefinition>(length, static_cast<std::size_t>(s.getNumHarmonics()), 0);
        definition->setBandLimited(true, false);
        definition->setOptions(s.getTablesPerOctave(), s.fixedTableSize, s.removeRipples, true);
        // Each row is a consecutive slice of the one channel: at 2048 samples per row, row 3
        // starts at sample 6144.
        definition->setFromSamples(samples + row * length, static_cast<int>(length));
        definition->rebuildTables();
        set->push_back(std::move(definition));
    }
    return set;
}

void WavetableOsc::installWavetableSet(std::shared_ptr<const WavetableSet> set)
{
    // The new pointer must be out before the count is read: a voice that registers after the count
    // was seen at zero then finds the new set. Sequential consistency matters, since weaker orders
    // would let the load below overtake this store.
    audioWavetableSet.store(set.get(), std::memory_order_seq_cst);
    audioSetGeneration.fetch_add(1, std::memory_order_seq_cst);
    // A voice inside its render may still read the previous set: it goes once none is.
    while (audioReaderCount.load(std::memory_order_seq_cst) != 0)
        Platform::cpuPause();
    // Drops this module's hold on the previous set, and frees it here if no one else shares it.
    // Done any earlier, it could pull the tables from under a running voice.
    wavetableSet = std::move(set);
    raiseDataVersion();
}

void WavetableOsc::listStateMembers(StateMembers& members)
{
    ZntOsc::listStateMembers(members);
    // Must stay the same key that readState and writeState use.
    members.read("sample", TextKind);
}

} // namespace Znt::Osc
