#pragma once

// The ends of a knob's value arc, in the draw context's arc degrees (0 at twelve
// o'clock, counter-clockwise); the arc runs from start to end. A new knob's arc is
// the whole dial, from 210 to 150 degrees, until its first value.
class KnobArcData
{
public:
    virtual ~KnobArcData() = default;

    float arcStart = 210.0f;
    float arcEnd = 150.0f;
};
