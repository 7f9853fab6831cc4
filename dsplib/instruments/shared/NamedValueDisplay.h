#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace Fenn::Q7M {

/**
    A parameter type that reads as its base Type except at N particular normalised values,
    where it shows a fixed word ("Legato" at 1.0, "OFF" at 0.0, "Saw" at 0.5) and takes
    that word back as typed text. The word replaces the whole display text, unit included.
    The base's constructor arguments follow the specials:
    SpecialParameterDisplay<kxParameterTypePercent, 1>({1.0f}, {"Legato"}, "%.0f", "%", 0.0f, 100.0f).

    Like every type it is built once and read from any thread afterwards.
*/
template <class Type, std::size_t N>
class SpecialParameterDisplay : public Type
{
    static_assert(N > 0, "a special display has at least one special value");

public:
    template <typename... Args>
    SpecialParameterDisplay(const std::array<float, N>& values, const std::array<const char*, N>& texts,
                            Args&&... baseArguments)
        : Type(std::forward<Args>(baseArguments)...), specialValues(values)
    {
        for (std::size_t k = 0; k < N; ++k)
            specialTexts[k] = texts[k] ? texts[k] : "";
    }

    void valueToText(float value, char* text, std::size_t size) const override
    {
        if (!copySpecial(value, text, size))
            Type::valueToText(value, text, size);
    }

    void getDisplayText(float value, char* text, std::size_t size) const override
    {
        if (!copySpecial(value, text, size))
            Type::getDisplayText(value, text, size);
    }

    float textToNormalised(const char* text, float current) const override
    {
        if (text != nullptr)
            for (std::size_t k = 0; k < N; ++k)
                if (specialTexts[k] == text)
                    return specialValues[k];
        return Type::textToNormalised(text, current);
    }

    float specialValue(std::size_t k) const noexcept { return specialValues[k]; }
    const char* specialText(std::size_t k) const noexcept { return specialTexts[k].c_str(); }

private:
    /** The word of an exactly special value into text (cut to size); false when the value is ordinary. */
    bool copySpecial(float value, char* text, std::size_t size) const
    {
        for (std::size_t k = 0; k < N; ++k)
        {
            if (value != specialValues[k])
                continue;
            if (text != nullptr && size > 0)
            {
                const std::size_t n = std::min(size - 1, specialTexts[k].size());
                std::memcpy(text, specialTexts[k].data(), n);
                text[n] = '\0';
            }
            return true;
        }
        return false;
    }

    std::array<float, N> specialValues;
    std::array<std::string, N> specialTexts;
};

} // namespace Fenn::Q7M
