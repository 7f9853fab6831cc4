#pragma once

// A standalone host of the platform as the device settings panel meets it: a VST2
// effect whose host callback writes down every vendor-specific call and answers the
// queries from texts the test sets. The engine side is the effect's own
// hostVendorSpecific, so the calls cross the real callback.

#include "platform/vst2/AudioEffectX.h"
#include "platform/vst2/VendorRequests.h"
#include "ui/settings/DeviceSettingsEngine.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace SettingsTest {

/** The four characters of a selector ("znt4"). */
inline std::string selectorName(intptr_t selector)
{
    const auto code = static_cast<uint32_t>(selector);
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

/** text times over: the stuff of host texts nested deeper than any stack allows. */
inline std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

class SettingsTestHost final : public Znt::DeviceSettingsEngine
{
public:
    SettingsTestHost() : effect_(&SettingsTestHost::callback) { current = this; }
    ~SettingsTestHost() override { current = nullptr; }

    SettingsTestHost(const SettingsTestHost&) = delete;
    SettingsTestHost& operator=(const SettingsTestHost&) = delete;

    intptr_t askHostVendorSpecific(intptr_t lArg1, intptr_t lArg2, void* ptrArg, float floatArg) override
    {
        return effect_.hostVendorSpecific(lArg1, lArg2, ptrArg, floatArg);
    }
    void applyHostTempo(float tempo) override { tempos.push_back(tempo); }

    /** The selectors asked or sent, in order ("znt4", "znt1", ...). */
    std::vector<std::string> calls;
    /** The texts sent with "znt5". */
    std::vector<std::string> applied;
    /** The tempi handed to the engine. */
    std::vector<float> tempos;
    /** What the host answers per selector; a selector without an answer fails. */
    std::map<std::string, std::string> answers;
    /** Selectors answered with the success code but no text. */
    std::vector<std::string> answersWithoutText;
    /** Calls whose request code or opt was not the exchange's. */
    int strangeCalls = 0;

private:
    class Effect final : public AudioEffectX
    {
    public:
        explicit Effect(audioMasterCallback host) : AudioEffectX(host, 0, 0) {}
        void processReplacing(float**, float**, int32_t) noexcept override {}
    };

    static intptr_t callback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
    {
        return current != nullptr && opcode == audioMasterVendorSpecific ? current->answer(index, value, ptr, opt) : 0;
    }

    intptr_t answer(int32_t index, intptr_t value, void* ptr, float opt)
    {
        using namespace Platform::VendorRequests;
        if (index != requestCode || opt != 0.0f)
            ++strangeCalls;
        const std::string name = selectorName(value);
        calls.push_back(name);
        if (value == applySettingsSelector)
        {
            applied.emplace_back(static_cast<const char*>(ptr));
            return answerCode;
        }
        for (const std::string& empty : answersWithoutText)
            if (empty == name)
                return answerCode;
        const auto found = answers.find(name);
        if (found == answers.end())
            return 0;
        // The text stays the host's until control comes back to it.
        lastText_ = found->second;
        *static_cast<const char**>(ptr) = lastText_.c_str();
        return answerCode;
    }

    inline static SettingsTestHost* current = nullptr;
    Effect effect_;
    std::string lastText_;
};

} // namespace SettingsTest
