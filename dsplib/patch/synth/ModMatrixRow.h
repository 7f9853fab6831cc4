#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeCurves.h"

namespace Fenn::Q7M {

/**
    One row of the modulation matrix, seven 32-bit words: a source, optionally through
    a second source or a modifier (via) with its parameter, to a destination with an
    amount. The amount coefficient and the mode are derived by the matrix.
*/
struct ModMatrixRow
{
    std::int32_t source = 0;        ///< column 0: a source code, 0 "-"
    std::int32_t via = 0;           ///< column 1: a source code, or a modifier 33..50
    float modifierParameter = 0.5f; ///< column 2, normalised
    std::int32_t destination = 0;   ///< column 3: a destination code, 0 "-" (inactive)
    float amountCoefficient = 0.0f; ///< the amount on the destination's curve
    std::int32_t mode = 0;          ///< the routine the voices run (see ModMatrix)
    float amount = 0.5f;            ///< column 4, normalised; 0.5 is none

    /**
        Times of the smoothing modifiers: exponential 0.01 .. 100 s, except that 0.99
        and above reads "inf" (with no unit): the modifier's state then never moves.
    */
    class kxParameterTypeExpInf : public kxParameterTypeExp
    {
    public:
        kxParameterTypeExpInf();

        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };
};

} // namespace Fenn::Q7M
