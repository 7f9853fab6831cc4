#pragma once

namespace Tamber {

// Sets a flag for the length of a scope and puts its earlier value back when the
// scope ends, also when an exception leaves it (such scopes nest).
class FlagScope
{
public:
    explicit FlagScope(bool& flag, bool value = true) noexcept : flag_(flag), previous_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = previous_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace Tamber
