#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    A library effect whose parameters each drive some of its state. setParameter stores
    the value as kxDSP does and hands the index of a parameter the effect has to
    applyParameter, where the effect sets what that parameter drives; an index out of
    range is only stored (that is, ignored). A new stream sets the parameters again
    through setParameter, so that what depends on the rate follows it.
*/
class DispatchedEffect : public Q7Effect
{
public:
    using Q7Effect::Q7Effect;

    void setParameter(std::int64_t index, float value) override
    {
        kxDSP::setParameter(index, value);
        if (isValidParameterIndex(index))
            applyParameter(index, value);
    }

protected:
    /** The effect's part of setParameter, for a valid index; value as passed. */
    virtual void applyParameter(std::int64_t index, float value) = 0;

    /** Sets parameters 0 .. count - 1 again, in order, from their stored values. */
    void reapplyParameters(std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i)
            setParameter(i, getParameter(i));
    }
};

} // namespace Fenn::Q7M
