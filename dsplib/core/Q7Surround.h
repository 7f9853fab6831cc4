#pragma once

namespace Fenn::Q7M {

/** Second base of effects and of the patch's stream manager; only a virtual destructor. */
class Q7Surround
{
public:
    virtual ~Q7Surround() = default;
};

} // namespace Fenn::Q7M
