#pragma once
// The one way to include picojson: always with 64-bit integers, so integer and
// double members stay different kinds. The build also defines the macro for every
// translation unit, so a stray direct include cannot change the value's layout.
#ifndef PICOJSON_USE_INT64
#define PICOJSON_USE_INT64
#endif
#include <picojson.h>
