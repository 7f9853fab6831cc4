#pragma once

#include <stdexcept>

namespace Platform::Script {

// Thrown by a native function or constructor to raise an ordinary script Error with
// this text, which the script may catch; any other C++ exception ends the evaluation.
class ScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace Platform::Script
