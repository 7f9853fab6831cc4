/*
 * Connects a modulation source to a target and works out what that connection contributes to a
 * parameter. create takes a link from the source's pool and setUp threads it into the lists of
 * both ends; unlink undoes this through detach and gives the link back. In between, accumulate
 * shapes a source value and folds it into the caller's multiplier and offset. The lists hold raw
 * pointers, so a link has to leave both before it is reused or destroyed.
 */
#include "framework/modulation/ModulationLink.h"

#include "framework/modulation/ModulationLinksModel.h"
#include "framework/modulation/ModulationSource.h"
#include "framework/modulation/ModulationTarget.h"

#include <cmath>

namespace Tamber {

namespace {

bool isTableIndex(std::int64_t parameter) noexcept
{
    return parameter >= 0 && parameter < ModulationLink::maxParameters;
}

} // namespace

ModulationLink::~ModulationLink()
{
    detach(false);
}

bool ModulationLink::setUp(ModulationSource* newSource, ModulationTarget* newTarget, const ModulationLinksModel& links,
                           std::size_t index)
{
    // All checks come before the first write, so create can return a refused link to the pool just
    // as it was taken.
    if (newSource == nullptr || newTarget == nullptr || index >= links.size())
        return false;
    const auto& shared = links.getLink(index);
    if (!shared || !isTableIndex(shared->getTargetParameter()))
        return false;

    record = shared;
    record->renewLinkId();
    source = newSource;
    target = newTarget;
    // The old head must be saved in nextInSource before it is overwritten, or the source's other
    // links would be lost from the list.
    nextInSource = newSource->connections_;
    newSource->connections_ = this;
    newTarget->addConnection(this);
    return true;
}

ModulationLink* ModulationLink::create(ModulationSource& source, ModulationTarget& target,
                                       const ModulationLinksModel& links, std::size_t index)
{
    ModulationLinkPool* pool = source.getLinkPool();
    if (pool == nullptr)
        return nullptr;
    ModulationLink* link = pool->take();
    if (link == nullptr)
        return nullptr;
    if (!link->setUp(&source, &target, links, index))
    {
        pool->giveBack(link);
        return nullptr;
    }
    return link;
}

void ModulationLink::unlink(ModulationLink* link)
{
    if (link == nullptr)
        return;
    // The pool has to be looked up before detach, which clears source. A link without a source is
    // detached but goes to no pool.
    ModulationLinkPool* pool = link->source != nullptr ? link->source->getLinkPool() : nullptr;
    link->detach(true);
    if (pool != nullptr)
        pool->giveBack(link);
}

void ModulationLink::detach(bool restoreParameter)
{
    if (source != nullptr)
    {
        // slot is the address of the pointer that leads to the current link: first the list head,
        // then each nextInSource. Removing the head therefore needs no case of its own.
        for (ModulationLink** slot = &source->connections_; *slot != nullptr; slot = &(*slot)->nextInSource)
        {
            if (*slot == this)
            {
                *slot = nextInSource;
                break;
            }
        }
    }

    if (target != nullptr)
    {
        for (ModulationLink** slot = &target->connections_; *slot != nullptr; slot = &(*slot)->nextInTarget)
        {
            if (*slot == this)
            {
                *slot = nextInTarget;
                break;
            }
        }

        // A parameter whose last link goes must not keep its last modulated value:
        // no pass runs for a target without links, and a remaining link's pass
        // would not touch it either once it has left the set.
        if (restoreParameter)
        {
            if (target->connections_ == nullptr)
            {
                // With no link left, every parameter that was modulated returns to its own value.
                // The modulated_ words are cleared only after this loop.
                for (int i = 0; i < maxParameters; ++i)
                    if (target->wasModulated(i))
                        target->setModulation(i, target->getParameterValue(i));
            }
            else if (record && isTableIndex(record->getTargetParameter()))
            {
                const auto parameter = static_cast<int>(record->getTargetParameter());
                // This link has already left the target's list, so the walk finds only other links
                // to the same parameter; one is enough to leave the value to that link.
                bool stillLinked = false;
                for (const ModulationLink* other = target->connections_; other != nullptr && !stillLinked;
                     other = other->nextInTarget)
                    stillLinked = other->record && other->record->getTargetParameter() == parameter;
                if (!stillLinked && target->wasModulated(parameter))
                {
                    target->setModulation(parameter, target->getParameterValue(parameter));
                    // One bit per parameter, 64 to a word: parameter 70 is bit 6 of modulated_[1].
                    // The isTableIndex check above keeps the word index at 0 or 1.
                    target->modulated_[parameter / 64] &= ~(std::uint64_t{1} << (parameter % 64));
                }
            }
        }
        if (target->connections_ == nullptr)
        {
            target->modulated_[0] = 0;
            target->modulated_[1] = 0;
        }
    }

    // Clearing both ends makes a later detach harmless, such as the one the destructor runs when
    // the pool deletes its free links.
    source = nullptr;
    target = nullptr;
    nextInSource = nullptr;
    nextInTarget = nullptr;
    record.reset();
}

float ModulationLink::shapeValue(const ModulationLinkModel& link, float x) noexcept
{
    // For x in 0..1 every curve stays in 0..1. The Inv curves are the power curves turned about
    // the centre: at 0.5, Square gives 0.25 and InvSquare 0.75. An unlisted curve returns x
    // unchanged.
    switch (link.getCurve())
    {
    case ModulationLinkModel::Square: return x * x;
    case ModulationLinkModel::Cubic: return x * x * x;
    case ModulationLinkModel::InvSquare: return 1.0f - (1.0f - x) * (1.0f - x);
    case ModulationLinkModel::InvCubic: return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
    case ModulationLinkModel::SquareRoot: return std::sqrt(x);
    case ModulationLinkModel::CubeRoot: return std::cbrt(x);
    // A polynomial S-curve rather than a real sine: 0.25 gives 2.5 * 0.0625 = 0.15625, while 0,
    // 0.5 and 1 stay put. DoubleSine runs the result through it again.
    case ModulationLinkModel::Sine: return (3.0f - 2.0f * x) * x * x;
    case ModulationLinkModel::DoubleSine:
    {
        const float s = (3.0f - 2.0f * x) * x * x;
        return (3.0f - 2.0f * s) * s * s;
    }
    // These cases are gates that answer 0 or 1. A boundary belongs to the upper gate: 0.25 gives 0
    // here but 1 in Quantize2550.
    case ModulationLinkModel::Quantize0025: return x < 0.25f ? 1.0f : 0.0f;
    case ModulationLinkModel::Quantize0050: return x < 0.5f ? 1.0f : 0.0f;
    case ModulationLinkModel::Quantize0075: return x < 0.75f ? 1.0f : 0.0f;
    case ModulationLinkModel::Quantize2550: return x >= 0.25f && x < 0.5f ? 1.0f : 0.0f;
    case ModulationLinkModel::Quantize5075: return x >= 0.5f && x < 0.75f ? 1.0f : 0.0f;
    case ModulationLinkModel::Quantize75100: return x >= 0.75f ? 1.0f : 0.0f;
    default: return x;
    }
}

void ModulationLink::accumulate(float& multiplier, float& offset, float sourceValue) const noexcept
{
    if (!record)
        return;
    const ModulationLinkModel& link = *record;
    // The curve amount blends the plain value with the shaped one: Square at 0.5 with amount 0.5
    // gives (0.25 - 0.5) * 0.5 + 0.5 = 0.375.
    float v = (shapeValue(link, sourceValue) - sourceValue) * link.getCurveAmount() + sourceValue;

    float level = source != nullptr ? source->getOutputLevel() : 1.0f;
    const int kind = source != nullptr ? source->getOutputKind() : 0;
    // Sources of another kind carry a bipolar level: above 0.5 it drives the
    // value as it is, below 0.5 it drives the value turned upside down.
    if (kind != 0)
    {
        // Level 0.75 and level 0.25 both become 0.5, the latter with v inverted; exactly 0.5
        // becomes 0, and the link then changes nothing. Kind 1 also brings v from -1..1 into 0..1.
        if (level > 0.5f)
        {
            level = 2.0f * level - 1.0f;
            if (kind == 1)
                v = (v + 1.0f) * 0.5f;
        }
        else
        {
            level = 1.0f - 2.0f * level;
            v = kind == 1 ? (1.0f - v) * 0.5f : 1.0f - v;
        }
    }

    const std::uint32_t polarity = link.getPolarity();
    if (polarity >= ModulationLinkModel::NumPolarities)
        return;

    const float minimum = link.getRangeMin();
    // y runs from the range minimum at v = 0 to the maximum at v = 1, so a minimum above the
    // maximum reverses the direction.
    const float y = v * (link.getRangeMax() - minimum) + minimum;
    const float a = level * link.getAmount();

    // The three scaled cases share one factor: a = 0.5 and y = 0.2 give 0.6. CenterScaled also
    // adds 0.2 and ReverseScaled 0.4, so 0.6 * value + offset leaves 0.5 or 1 respectively where
    // it was, as Scaled does with 0.
    switch (polarity)
    {
    case ModulationLinkModel::Scaled: multiplier *= 1.0f + a * (y - 1.0f); break;
    // y = 0.5 adds nothing; 0 and 1 add -a and +a.
    case ModulationLinkModel::Bipolar: offset += a * (2.0f * y - 1.0f); break;
    case ModulationLinkModel::CenterScaled:
        multiplier *= 1.0f - a * (1.0f - y);
        offset += a * (1.0f - y) * 0.5f;
        break;
    case ModulationLinkModel::ReverseScaled:
        multiplier *= 1.0f - a * (1.0f - y);
        offset += a * (1.0f - y);
        break;
    case ModulationLinkModel::Unipolar: offset += a * y; break;
    case ModulationLinkModel::ReverseUnipolar: offset -= a * y; break;
    default: break;
    }
}

} // namespace Tamber
