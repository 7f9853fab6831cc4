/*
 * Turns the host's play-head position into a VST2 time record and publishes copies of it for other
 * threads. update runs take, stampSystemTime and publish in that order on the private record, so
 * readers see a block's changes together. The published copy is guarded by a version count that is
 * odd during a write; copyPublished retries until it reads the same even count on both sides of
 * its copy. This scheme needs a single writer at a time, as publish takes no lock.
 */
#include "host/adapter/VstHostTimeInfo.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace juce {

void VstHostTimeInfo::reset(double sampleRate) noexcept
{
    info = {};
    // Tempo and time signature get usable values here but no valid flags; those come with the
    // first position that carries the items.
    info.tempo = 120.0;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.sampleRate = sampleRate;
    info.samplePos = 0.0;
    info.flags = kVstNanosValid | kVstAutomationWriting | kVstAutomationReading;
    publish();
}

void VstHostTimeInfo::publish() noexcept
{
    // The words start at zero, so bytes past the record's end in the last word are defined.
    std::array<uint64_t, publishedWords> words{};
    std::memcpy(words.data(), &info, sizeof(info));
    // Each word is released after the odd count, and read back with acquire before
    // the reader's second look at the count: a reader that sees a new word sees the
    // count moved. (No fences: ThreadSanitizer does not follow them.)
    const uint32_t version = publishedVersion.load(std::memory_order_relaxed);
    publishedVersion.store(version + 1, std::memory_order_relaxed);
    for (size_t i = 0; i < publishedWords; ++i)
        published[i].store(words[i], std::memory_order_release);
    // The count is even again and differs from the one before. From 6 it goes to 7 during the copy
    // and to 8 after it, so a reader that began at 6 and saw a new word finds 7 or 8 and retries.
    publishedVersion.store(version + 2, std::memory_order_release);
}

void VstHostTimeInfo::copyPublished(VstTimeInfo& target) const noexcept
{
    std::array<uint64_t, publishedWords> words{};
    for (;;)
    {
        const uint32_t before = publishedVersion.load(std::memory_order_acquire);
        if (before % 2 == 0)
        {
            for (size_t i = 0; i < publishedWords; ++i)
                words[i] = published[i].load(std::memory_order_acquire);
            if (publishedVersion.load(std::memory_order_relaxed) == before)
                break;
        }
        std::this_thread::yield();
    }
    std::memcpy(&target, words.data(), sizeof(target));
}

void VstHostTimeInfo::setFlag(int32_t flag, bool on) noexcept
{
    info.flags = on ? (info.flags | flag) : (info.flags & ~flag);
}

int VstHostTimeInfo::smpteFrameRateCode(const AudioPlayHead::FrameRate& rate) noexcept
{
    const bool pullDown = rate.isPullDown();
    switch (rate.getBaseRate())
    {
    // Pull-down means the base rate divided by 1.001: base 24 with it is 23.976 fps. The
    // drop-frame mark is looked at for base 30 alone.
    case 24: return pullDown ? kVstSmpte239fps : kVstSmpte24fps;
    case 25: return pullDown ? kVstSmpte249fps : kVstSmpte25fps;
    case 30:
        if (rate.isDrop())
            return pullDown ? kVstSmpte2997dfps : kVstSmpte30dfps;
        return pullDown ? kVstSmpte2997fps : kVstSmpte30fps;
    case 60: return pullDown ? kVstSmpte599fps : kVstSmpte60fps;
    default: return -1;
    }
}

void VstHostTimeInfo::update(const AudioPlayHead::PositionInfo* position) noexcept
{
    if (position != nullptr)
        take(*position);
    // Runs after take, so the clock reading replaces a host time that take wrote into the same
    // field.
    stampSystemTime();
    publish();
}

void VstHostTimeInfo::take(const AudioPlayHead::PositionInfo& position) noexcept
{
    if (const auto samples = position.getTimeInSamples())
        info.samplePos = static_cast<double>(*samples);

    takeItem(position.getTimeSignature(), kVstTimeSigValid, [this](const AudioPlayHead::TimeSignature& signature) {
        info.timeSigNumerator = signature.numerator;
        info.timeSigDenominator = signature.denominator;
    });
    takeItem(position.getPpqPosition(), kVstPpqPosValid, [this](double ppq) { info.ppqPos = ppq; });
    takeItem(position.getPpqPositionOfLastBarStart(), kVstBarsValid, [this](double ppq) { info.barStartPos = ppq; });
    takeItem(position.getHostTimeNs(), kVstNanosValid,
             [this](uint64_t nanos) { info.nanoSeconds = static_cast<double>(nanos); });
    takeItem(position.getBpm(), kVstTempoValid, [this](double bpm) { info.tempo = bpm; });
    takeItem(position.getLoopPoints(), kVstCyclePosValid, [this](const AudioPlayHead::LoopPoints& loop) {
        info.cycleStartPos = loop.ppqStart;
        info.cycleEndPos = loop.ppqEnd;
    });

    const int32_t transport =
        (position.getIsPlaying() ? kVstTransportPlaying : 0) | (position.getIsRecording() ? kVstTransportRecording : 0);
    constexpr int32_t transportBits = kVstTransportPlaying | kVstTransportRecording;
    // Compared before the old bits are overwritten. The first playing block after a stop is
    // flagged as changed, and the next playing block clears the flag again.
    const bool changed = (info.flags & transportBits) != transport;
    info.flags = (info.flags & ~transportBits) | transport;
    setFlag(kVstTransportChanged, changed);
    setFlag(kVstTransportCycleActive, position.getIsLooping());

    double effectiveRate = 0.0;
    const auto frameRate = position.getFrameRate();
    // Zero stays when the host gives no frame rate or one without a code.
    info.smpteFrameRate = 0;
    if (frameRate)
    {
        const int code = smpteFrameRateCode(*frameRate);
        if (code >= 0)
        {
            info.smpteFrameRate = code;
            setFlag(kVstSmpteValid, true);
        }
        // The rate is kept even when it has no VST2 code, so the offset below still counts in the
        // host's frames. Without a frame rate it stays 0 and the offset comes out as 0.
        effectiveRate = frameRate->isPullDown() ? frameRate->getBaseRate() / 1.001 : frameRate->getBaseRate();
    }
    const double seconds = position.getTimeInSeconds().orFallback(0.0);
    // The offset is counted in eightieths of a frame; days of timeline would overflow it.
    const double offset = effectiveRate * seconds * 80.0 + 0.5;
    // The cast drops the fraction, so the added half rounds a non-negative offset: 25 fps at 2
    // seconds gives 4000.5, stored as 4000.
    info.smpteOffset = static_cast<int32_t>(jlimit(-2147483648.0, 2147483647.0, offset));
}

void VstHostTimeInfo::stampSystemTime() noexcept
{
    // Full microsecond count of the monotonic clock: a double holds it exactly for
    // months, where a 32-bit counter would wrap every 71 minutes.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
    info.nanoSeconds = static_cast<double>(micros.count()) * 1000.0;
}

} // namespace juce
