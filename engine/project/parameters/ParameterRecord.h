#pragma once

#include "engine/project/parameters/ParameterTargets.h"
#include "platform/PicoJson.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// A pointer cached by whichever thread resolved it; copyable so records can be.
template <class T>
struct CachedPointer
{
    CachedPointer() = default;
    CachedPointer(const CachedPointer& other) noexcept : pointer(other.get()) {}
    CachedPointer& operator=(const CachedPointer& other) noexcept
    {
        set(other.get());
        return *this;
    }
    T* get() const noexcept { return pointer.load(std::memory_order_acquire); }
    void set(T* value) noexcept { pointer.store(value, std::memory_order_release); }

private:
    std::atomic<T*> pointer{nullptr};
};

// One module parameter (or link property) a host parameter drives.
struct ParameterTarget
{
    std::string moduleName;
    std::int32_t index = 0; ///< module parameter, or link property with a link index
    std::int32_t link = -1; ///< modulation link number; -1 for a module parameter
    float l = 0.0f, h = 1.0f, x1 = 0.0f, x2 = 1.0f;
    float reciprocal = 1.0f; ///< 1 / (x2 − x1); 1 when x1 equals x2
    CachedPointer<Tamber::InternalPlugin> module;
    CachedPointer<ModulatorLinks> modulator;

    /** The module value of host value v. */
    float map(float v) const noexcept;
    /** The host value of module value m, in [0, 1]; x1 when the module range is empty. */
    float inverse(float m) const noexcept;
    /** True when v lies in [x1, x2]. */
    bool contains(float v) const noexcept { return x1 <= v && v <= x2; }
};

// A parameter link: when its source changes, an action about its destination.
struct ParameterLink
{
    std::int32_t destination = 0;
    std::int32_t action = 0;
    std::int32_t delay = 0;
    bool onEndEdit = false;
};

// One parameter of "parameters.json", as read; the module pointers are the binding
// cache's, empty until the definitions are bound to an instrument.
struct ParameterRecord
{
    ParameterRecord() = default;
    ParameterRecord(const ParameterRecord& other);
    ParameterRecord& operator=(const ParameterRecord& other);

    // What a host sees of the parameter, read whatever else the object holds.
    std::string id;          ///< "id", the name scripts know it by
    std::string name;        ///< "n"
    bool automatable = true; ///< "cba"; anything but a switch leaves it automatable
    std::int64_t flags = 0;  ///< "fl", the VST2 property bits

    std::vector<ParameterTarget> targets;
    std::vector<std::string> macroIds;      ///< "M"
    std::vector<std::int32_t> macroIndices; ///< "M" resolved
    std::vector<ParameterLink> links;       ///< links this parameter starts
    std::vector<std::int32_t> reapply;      ///< "pa"
    std::atomic<bool> reentry{false};       ///< set while "pa" is re-applied
    bool canModifyOtherParams = false;
    bool hidden = false;
    char submenuDelimiter = 0;
    std::int64_t group = -1;
    bool isSwitch = false;
    bool trigger = false;
    std::int32_t type = -1;
    std::string randomizeTag;
    float defaultValue = -1.0f;
    std::string displayModuleName;     ///< "du"
    std::int32_t displayParameter = 0; ///< "dp"
    std::vector<picojson::value> displayTexts;
    std::string unit;
    CachedPointer<Tamber::InternalPlugin> displayModule;
};

} // namespace Znt
