#pragma once

#include <atomic>
#include <cstdint>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    A library effect whose parameters each drive some of its state. setParameter stores
    the value as kxDSP does and hands the index of a parameter the effect has to
    applyParameter, where the effect sets what that parameter drives; an index out of
    range is only stored (that is, ignored). A new stream sets the parameters again
    through setParameter, so that what depends on the rate follows it.

    The listener hears of the value before it is applied, unless the effect's
    announcement says otherwise for that change.
*/
class DispatchedEffect : public Q7Effect
{
public:
    using Q7Effect::Q7Effect;

    void setParameter(std::int64_t index, float value) override
    {
        if (!isValidParameterIndex(index))
            return;
        const Announce when = announcement(index, value);
        if (when == Announce::BeforeApplying)
            kxDSP::setParameter(index, value);
        else
            std::atomic_ref<float>(values[index]).store(value, std::memory_order_relaxed);
        applyParameter(index, value);
        if (when == Announce::AfterApplying)
            kxDSP::setParameter(index, value);
    }

protected:
    /** When the listener hears of a value that setParameter stores. */
    enum class Announce
    {
        BeforeApplying, ///< as kxDSP does
        AfterApplying,  ///< a listener reading the effect on the event finds the value in force
        Never           ///< stored quietly: a value hosts are not to hear of
    };

    /** The effect's part of setParameter, for a valid index; value as passed. */
    virtual void applyParameter(std::int64_t index, float value) = 0;

    /** When the listener hears of value for index, asked before it is stored. */
    virtual Announce announcement(std::int64_t index, float value)
    {
        (void)index;
        (void)value;
        return Announce::BeforeApplying;
    }

    /** Sets parameters 0 .. count - 1 again, in order, from their stored values. */
    void reapplyParameters(std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i)
            setParameter(i, getParameter(i));
    }
};

} // namespace Fenn::Q7M
