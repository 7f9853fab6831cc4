#pragma once

// The whole family of parameter types, for DSPs that declare their descriptor tables.
#include "dsplib/core/kxParameterType.h"
#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/core/kxParameterTypeDisplay.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/core/kxParameterTypeInt.h"
