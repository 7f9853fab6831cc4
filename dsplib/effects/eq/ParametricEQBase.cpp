/*
 * Turns the normalised 0..1 parameters into designs for eight filter sections and an output gain,
 * and answers the keyed requests for a response curve. A changed parameter reaches applyParameter,
 * which redesigns the whole group it belongs to from the stored values. The design functions find
 * a group's members by offset from its first index, so the order of the Parameter enum, the table
 * rows and those offsets must change together. A new stream repeats this for the full set with
 * smoothing off, once the sample rate is known. The curve multiplies the sections' magnitudes and
 * leaves the output gain out.
 */
#include "dsplib/effects/eq/ParametricEQBase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

// These objects serve both the descriptors and the design functions, so changing a range here
// moves the displayed value and the filter together. The slope texts must keep the row order of
// cutStages, because the chosen index selects the row.
const kxParameterTypeExp lowCutFreqType("Hz", nullptr, 20.0f, 8000.0f);
const kxParameterTypeString slopeType("6 dB|12 dB|18 dB|24 dB", -1);
const kxParameterTypeString bandSwitchType("Off|On", -1);
const kxParameterTypeExp lowBandFreqType("Hz", nullptr, 20.0f, 1000.0f);
const kxParameterTypeCutBoost shelfGainType(12.0f);
const kxParameterTypeCutBoost bellGainType(18.0f);
const kxParameterTypeExp shelfQType(nullptr, "%.2f", 0.4f, 2.0f);
const kxParameterTypeExp bellQType(nullptr, "%.2f", 0.4f, 10.0f);
const kxParameterTypeString bandTypeType("Shelf|Bell", -1);
const kxParameterTypeExp lowMidFreqType("Hz", nullptr, 40.0f, 8000.0f);
const kxParameterTypeExp highMidFreqType("Hz", nullptr, 120.0f, 16000.0f);
const kxParameterTypeExp highBandFreqType("Hz", nullptr, 1200.0f, 20000.0f);
const kxParameterTypeExp highCutFreqType("Hz", nullptr, 120.0f, 20000.0f);
const kxParameterTypeCutBoost outputGainType(20.0f);

// Rows stand in the order of the Parameter enum: the constructor picks descriptors with
// table[LowGain] and the like, and the number after the empty text repeats the row's index, which
// isSwitch is later asked about.
const kxParameterInfo equaliserParameters[ParametricEQBase::NumParameters] = {
    {"LowCutFreq", "Low Cut Freq", &lowCutFreqType, "", 0, 0, 0.0f, 0},
    {"LowCutType", "Low Cut Type", &slopeType, "", 1, 0, 0.4f, 2},
    {"LowCutIn", "Low Cut", &bandSwitchType, "", 2, 0, 0.0f, 0},
    {"LowFreq", "Low Freq", &lowBandFreqType, "", 3, 0, 0.4114f, 0},
    {"LowGain", "Low Gain", &shelfGainType, "", 4, 0, 0.5f, 0},
    {"LowQ", "Low Q", &shelfQType, "", 5, 0, 0.57f, 0},
    {"LowType", "Low Type", &bandTypeType, "", 6, 0, 0.0f, 2},
    {"LowIn", "Low", &bandSwitchType, "", 7, 0, 1.0f, 0},
    {"LowMidFreq", "Low Mid Freq", &lowMidFreqType, "", 8, 0, 0.3038f, 0},
    {"LowMidGain", "Low Mid Gain", &bellGainType, "", 9, 0, 0.5f, 0},
    {"LowMidQ", "Low Mid Q", &bellQType, "", 10, 0, 0.2839f, 0},
    {"LowMidIn", "Low Mid", &bandSwitchType, "", 11, 0, 1.0f, 0},
    {"HighMidFreq", "High Mid Freq", &highMidFreqType, "", 12, 0, 0.575f, 0},
    {"HighMidGain", "High Mid Gain", &bellGainType, "", 13, 0, 0.5f, 0},
    {"HighMidQ", "High Mid Q", &bellQType, "", 14, 0, 0.2839f, 0},
    {"HighMidIn", "High Mid", &bandSwitchType, "", 15, 0, 1.0f, 0},
    {"HighFreq", "High Freq", &highBandFreqType, "", 16, 0, 0.5721f, 0},
    {"HighGain", "High Gain", &shelfGainType, "", 17, 0, 0.5f, 0},
    {"HighQ", "High Q", &shelfQType, "", 18, 0, 0.57f, 0},
    {"HighType", "High Type", &bandTypeType, "", 19, 0, 0.0f, 2},
    {"HighIn", "High", &bandSwitchType, "", 20, 0, 1.0f, 0},
    {"HighCutFreq", "High Cut Freq", &highCutFreqType, "", 21, 0, 1.0f, 0},
    {"HighCutType", "High Cut Type", &slopeType, "", 22, 0, 0.4f, 2},
    {"HighCutIn", "High Cut", &bandSwitchType, "", 23, 0, 0.0f, 0},
    {"Gain", "Output", &outputGainType, "", 24, 0, 0.5f, 0},
};

// The switch threshold is inclusive: a stored 0.5 counts as on, 0.49 as off.
bool isOn(float normalised)
{
    return normalised >= 0.5f;
}

// One of the two cascaded sections that make up a cut. Slopes that need a single section still
// fill both entries, so a slope change also redesigns the section it no longer uses.
struct CutStage
{
    bool firstOrder;
    // Overrides the user's switch: the section stays off even while the cut is on.
    bool alwaysOff;
    // The reciprocal of Q, as the bells pass it: 1.847759 and 0.765367 are Q 0.541 and 1.307,
    // whose product is 0.707.
    float damping;
};

// The two sections of a cut for each slope: 6, 12, 18 and 24 dB per octave.
constexpr CutStage cutStages[4][2] = {
    {{true, false, 1.0f}, {false, true, 1.414f}},
    {{false, false, 1.414f}, {false, true, 1.414f}},
    {{true, false, 1.0f}, {false, false, 1.111f}},
    {{false, false, 1.847759f}, {false, false, 0.765367f}},
};

} // namespace

// Five descriptors are copied per instance because their type pointer changes at run time; writing
// to the shared table would change the ranges of other instances too.
ParametricEQBase::ParametricEQBase(kxDSP_Parent* parent_, kxStreamInfo* info, const kxParameterInfo* table,
                                   bool announceTypeChanges_)
    : DispatchedEffect(parent_, info), lowGainInfo(table[LowGain]), lowQInfo(table[LowQ]),
      lowMidFreqInfo(table[LowMidFreq]), highGainInfo(table[HighGain]), highQInfo(table[HighQ]),
      announceTypeChanges(announceTypeChanges_)
{
    initParameters(table, NumParameters, NumParameters);
}

ParametricEQBase::~ParametricEQBase() = default;

const kxParameterInfo* ParametricEQBase::offOnDescriptors() noexcept
{
    return equaliserParameters;
}

bool ParametricEQBase::isSwitch(std::int64_t index) noexcept
{
    return index == LowCutIn || index == LowIn || index == LowMidIn || index == HighMidIn || index == HighIn ||
           index == HighCutIn;
}

// Answers with this instance's copies where the range can change. The returned pointer stays the
// same after a Shelf/Bell change while the type behind it differs, so a caller that kept the type
// pointer would hold the old range.
const kxParameterInfo* ParametricEQBase::getParameterInfo(std::int64_t index)
{
    switch (index)
    {
    case LowGain: return &lowGainInfo;
    case LowQ: return &lowQInfo;
    case LowMidFreq: return &lowMidFreqInfo;
    case HighGain: return &highGainInfo;
    case HighQ: return &highQInfo;
    default: return kxDSP::getParameterInfo(index);
    }
}

bool ParametricEQBase::setStreamInfo(kxStreamInfo* info)
{
    // Comes first because it supplies the sampleRate that the lines below and every design use.
    Q7Effect::setStreamInfo(info);
    outputGain.setSampleRate(sampleRate);
    outputGain.setSmoothing(false);
    for (auto& band : bands)
    {
        band.setSampleRate(sampleRate);
        band.setSmoothing(false);
    }
    // A new stream takes every design at once; glides are for changes while running.
    reapplyParameters(NumParameters);
    outputGain.setSmoothing(true);
    for (auto& band : bands)
        band.setSmoothing(true);
    // Drops the curve drawn for the previous stream; the next request for key 27 fills it again.
    std::fill(std::begin(curve), std::end(curve), 0.0f);
    return true;
}

// Sends a parameter to the designer of its group. Only Gain uses the value passed in; the others
// read the stored values, so the new value must be stored before this runs.
void ParametricEQBase::applyParameter(std::int64_t index, float value)
{
    // The group is designed from the stored values, this one included.
    switch (index)
    {
    case LowCutFreq:
    case LowCutType:
    case LowCutIn: designCut(false); break;
    case LowFreq:
    case LowGain:
    case LowQ:
    case LowType:
    case LowIn:
        designShelfOrBell(false);
        // The stored values are sent again unchanged, through kxDSP's own setParameter by name,
        // which bypasses overrides. It must follow the design call, which has already swapped the
        // two descriptors' types.
        if (index == LowType && announceTypeChanges)
        {
            // Their ranges changed: listeners read their texts again.
            kxDSP::setParameter(LowGain, getParameter(LowGain));
            kxDSP::setParameter(LowQ, getParameter(LowQ));
        }
        break;
    case LowMidFreq:
    case LowMidGain:
    case LowMidQ:
    case LowMidIn: designBell(LowMidBand, LowMidFreq); break;
    case HighMidFreq:
    case HighMidGain:
    case HighMidQ:
    case HighMidIn: designBell(HighMidBand, HighMidFreq); break;
    case HighFreq:
    case HighGain:
    case HighQ:
    case HighType:
    case HighIn:
        designShelfOrBell(true);
        if (index == HighType && announceTypeChanges)
        {
            kxDSP::setParameter(HighGain, getParameter(HighGain));
            kxDSP::setParameter(HighQ, getParameter(HighQ));
        }
        break;
    case HighCutFreq:
    case HighCutType:
    case HighCutIn: designCut(true); break;
    case Gain: outputGain.setGain(outputGainType.normalisedToValue(value)); break;
    default: break;
    }
}

void ParametricEQBase::setLowMidFrequencyType(const kxParameterType* type)
{
    // The type is replaced before the value is set again, since designBell reads it from this
    // descriptor. The stored 0..1 value stays, so the frequency in Hz moves with the new range.
    lowMidFreqInfo.type = type;
    setParameter(LowMidFreq, getParameter(LowMidFreq));
}

// Expects frequency, slope and switch at first, first + 1 and first + 2. For 18 dB the row is 2: a
// first-order section with damping 1.0, followed by a second-order one with 1.111, both at the
// same frequency.
void ParametricEQBase::designCut(bool high) noexcept
{
    const std::int32_t first = high ? HighCutFreq : LowCutFreq;
    const kxParameterTypeExp& frequencyType = high ? highCutFreqType : lowCutFreqType;
    // Frequencies go to the sections as a fraction of half the sample rate: 12000 Hz at 48000 Hz
    // becomes 0.5.
    const float frequency = normalisedFrequency(frequencyType.normalisedToValue(getParameter(first)));
    // The clamp keeps the index within the four rows of cutStages.
    const std::int32_t slope = std::clamp(slopeType.normalisedToIndex(getParameter(first + 1)), 0, 3);
    const bool on = isOn(getParameter(first + 2));
    const std::int64_t firstOrderType = high ? EQBand::FirstOrderLowpass : EQBand::FirstOrderHighpass;
    const std::int64_t secondOrderType = high ? EQBand::Lowpass : EQBand::Highpass;
    const Section sections[2] = {high ? HighCut1 : LowCut1, high ? HighCut2 : LowCut2};
    for (int s = 0; s < 2; ++s)
    {
        const CutStage& stage = cutStages[slope][s];
        bands[sections[s]].design(stage.firstOrder ? firstOrderType : secondOrderType, on && !stage.alwaysOff,
                                  frequency, stage.damping, 0.0f);
    }
}

// Expects frequency, gain, Q, type and switch at offsets 0 to 4. The type is read first because it
// decides how gain and Q are mapped: a stored gain of 1.0 means 12 dB as a shelf but 18 dB as a
// bell.
void ParametricEQBase::designShelfOrBell(bool high) noexcept
{
    const std::int32_t first = high ? HighFreq : LowFreq;
    const bool shelf = bandTypeType.normalisedToIndex(getParameter(first + 3)) == 0;
    kxParameterInfo& gainInfo = high ? highGainInfo : lowGainInfo;
    kxParameterInfo& qInfo = high ? highQInfo : lowQInfo;
    // Both descriptors are switched before the mapping below, which goes through them, so the text
    // shown and the filter use one range.
    gainInfo.type = shelf ? &shelfGainType : &bellGainType;
    qInfo.type = shelf ? &shelfQType : &bellQType;

    const kxParameterTypeExp& frequencyType = high ? highBandFreqType : lowBandFreqType;
    const Section section = high ? HighBand : LowBand;
    const float frequency = normalisedFrequency(mapped(frequencies[section], frequencyType, getParameter(first)));
    const float gainDb = gainInfo.type->normalisedToValue(getParameter(first + 1));
    const float q = mapped(qualities[section], *qInfo.type, getParameter(first + 2));
    const bool on = isOn(getParameter(first + 4));
    const std::int64_t type = shelf ? (high ? EQBand::HighShelf : EQBand::LowShelf) : EQBand::Bell;
    // Q is at least 0.4 in both ranges, so the division is defined; damping runs from 2.5 down to
    // 0.1.
    bands[section].design(type, on, frequency, 1.0f / q, gainDb);
}

// Expects frequency, gain, Q and switch at offsets 0 to 3; there is no type entry, unlike in the
// shelf groups. The low mid frequency goes through its descriptor because setLowMidFrequencyType
// can replace that range.
void ParametricEQBase::designBell(Section section, std::int32_t first) noexcept
{
    const kxParameterType* frequencyType = section == LowMidBand ? lowMidFreqInfo.type : &highMidFreqType;
    const float frequency = normalisedFrequency(mapped(frequencies[section], *frequencyType, getParameter(first)));
    const float gainDb = bellGainType.normalisedToValue(getParameter(first + 1));
    const float q = mapped(qualities[section], bellQType, getParameter(first + 2));
    const bool on = isOn(getParameter(first + 3));
    bands[section].design(EQBand::Bell, on, frequency, 1.0f / q, gainDb);
}

float ParametricEQBase::mapped(MappedValue& memo, const kxParameterType& type, float normalised) noexcept
{
    const auto bits = std::bit_cast<std::uint32_t>(normalised);
    // The type is part of the key: when a band turns from shelf to bell its stored Q keeps the
    // same bits but needs another curve. The result is in Hz or Q, not relative to the sample
    // rate, so a new stream leaves it valid.
    if (bits != memo.normalisedBits || &type != memo.type)
        memo = {bits, &type, type.normalisedToValue(normalised)};
    return memo.value;
}

bool ParametricEQBase::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != curvePointsKey)
        return false;
    std::int32_t points = 0;
    if (!data || size < sizeof(points))
        return false;
    // Copied bytewise, so the caller's data needs no alignment. A refused count leaves the
    // previous one in force.
    std::memcpy(&points, data, sizeof(points));
    if (points < 1 || points > maxCurvePoints)
        return false;
    curvePoints = points;
    return true;
}

// The answer points into this object: a later curve request overwrites it. An unknown key gives
// null and size 0, and size itself may be null.
void* ParametricEQBase::getData(std::uint32_t key, std::size_t* size)
{
    std::size_t bytes = 0;
    void* answer = nullptr;
    if (key == curvePointsKey)
    {
        bytes = sizeof(curvePoints);
        answer = &curvePoints;
    }
    else if (key == responseCurveKey)
    {
        // The buffer holds one value more than the size counts.
        computeResponse(curvePoints);
        // 512 points report 511 values, 2044 bytes; a count of 1 reports 0 bytes.
        bytes = static_cast<std::size_t>(curvePoints - 1) * sizeof(float);
        answer = curve;
    }
    if (size)
        *size = bytes;
    return answer;
}

void ParametricEQBase::computeResponse(std::int32_t points) noexcept
{
    // At least 10 steps are computed even for a smaller count, and at most 511, so index n stays
    // inside the 512-value arrays.
    const std::int32_t n = std::clamp(points - 1, 10, maxCurvePoints - 1);
    const double rate = sampleRate;
    const double lo = 20.0;
    // The top stays just under half the sample rate: 15984 Hz at 32000, but 20000 Hz at 48000.
    const double hi = std::min(0.4995 * rate, 20000.0);
    const double start = std::min(lo, hi) * 2.0 / rate;
    const double end = hi * 2.0 / rate;
    // Points are evenly spaced in pitch. At 48000 Hz with n = 511 the span of 20 to 20000 Hz is a
    // factor of 1000, so each step multiplies by about 1.0136.
    const double ratio = std::exp(std::log(end / start) / n);

    // This local array hides the member of the same name, which holds the remembered mappings.
    float frequencies[maxCurvePoints];
    float magnitudes[maxCurvePoints];
    float product[maxCurvePoints];
    double f = start;
    for (std::int32_t k = 0; k <= n; ++k)
    {
        frequencies[k] = static_cast<float>(f);
        product[k] = 1.0f;
        f *= ratio;
    }
    // The sections run in series, so their magnitudes multiply; one that answers false leaves the
    // product as it was.
    for (const auto& band : bands)
        if (band.magnitudeResponse(frequencies, magnitudes, n))
            for (std::int32_t k = 0; k <= n; ++k)
                product[k] *= magnitudes[k];
    // The floor keeps the logarithm finite: a magnitude of zero is drawn as -300 dB.
    for (std::int32_t k = 0; k <= n; ++k)
        curve[k] = 20.0f * std::log10(std::max(product[k], 1e-15f));
}

// Lets a caller go on processing in silence until glides are finished.
bool ParametricEQBase::isChanging() const noexcept
{
    if (outputGain.isChanging())
        return true;
    return std::any_of(std::begin(bands), std::end(bands), [](const EQBand& b) { return b.isChanging(); });
}

bool ParametricEQBase::tailHasEnded(std::uint64_t& flags, std::int64_t numSamples) noexcept
{
    if ((flags & kxProcessInputSilent) == 0)
    {
        tailRemaining = tailLength;
        return false;
    }
    // The block that uses up the tail still counts as tail: with 1000 samples left and blocks of
    // 512, the count goes to 488, then -24, and the third silent block answers true. A caller that
    // processes that block anyway has to clear the output flag set here.
    if (tailRemaining > 0)
    {
        tailRemaining -= numSamples;
        return false;
    }
    flags |= kxProcessOutputSilent;
    return true;
}

} // namespace Fenn::Q7M
