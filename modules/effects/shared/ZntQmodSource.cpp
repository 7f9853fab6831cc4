/*
 * Holds the outputs as two parallel vectors, one of values and one of names, and passes the values
 * between threads through atomic views of plain floats.
 */
#include "modules/effects/shared/ZntQmodSource.h"

#include <atomic>

namespace Znt {

ZntQmodSource::~ZntQmodSource() = default;

int ZntQmodSource::addOutput(const std::string& name, float initial)
{
    values.push_back(initial);
    names.push_back(name);
    return static_cast<int>(values.size()) - 1;
}

const std::string& ZntQmodSource::getControlOutputName(int index) const noexcept
{
    // Static, because the function returns a reference that has to outlive the call.
    static const std::string none;
    return index >= 0 && index < getNumControlOutputs() ? names[static_cast<std::size_t>(index)] : none;
}

float ZntQmodSource::getControlOutputValue(int index) const noexcept
{
    if (index < 0 || index >= getNumControlOutputs())
        return 0.0f;
    // The atomic view needs a non-const float, hence the cast; the value is only loaded here. Both
    // sides must go through such a view for the concurrent access to be defined.
    return std::atomic_ref<float>(const_cast<float&>(values[static_cast<std::size_t>(index)]))
        .load(std::memory_order_relaxed);
}

void ZntQmodSource::setControlOutputValue(int index, float value) noexcept
{
    if (index < 0 || index >= getNumControlOutputs())
        return;
    // Written as a clamp that also turns a NaN into 0, so no reader sees a value outside 0..1.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    std::atomic_ref<float>(values[static_cast<std::size_t>(index)]).store(clamped, std::memory_order_relaxed);
}

} // namespace Znt
