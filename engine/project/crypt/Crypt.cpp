#include "engine/project/crypt/Crypt.h"

#include "engine/project/crypt/Base64.h"
#include "engine/project/crypt/ObfuscationConstants.h"
#include "framework/singletons/Executionner.h"

#include <numeric>
#include <utility>

namespace Znt {

namespace O = Obfuscation;

Crypt::Crypt(std::string_view key)
{
    for (std::size_t k = 0; k < 4; ++k)
    {
        // Key characters count as signed bytes, as the engine has always read them.
        const std::int32_t character = k < key.size() ? static_cast<std::int8_t>(key[k]) : 0;
        state_[k] = O::scramblerSeeds[k] + static_cast<std::uint32_t>(character);
    }
    carry_ = O::scramblerCarryStart;

    std::iota(table_.begin(), table_.end(), 0);
    for (int round = 0; round < O::scramblerRounds; ++round)
    {
        const std::uint32_t a = draw() & 0xff;
        const std::uint32_t b = draw() & 0xff;
        std::swap(table_[a], table_[b]);
    }
    for (int i = 0; i < 256; ++i)
        inverse_[table_[i]] = static_cast<std::uint8_t>(i);
}

std::uint32_t Crypt::draw()
{
    // Linear congruential on word 0, a two-word xorshift on words 1 and 3, and
    // multiply-with-carry on word 2; the draw is the sum of the three outputs.
    state_[0] = O::scramblerLcgMultiplier * state_[0] + O::scramblerLcgIncrement;

    std::uint32_t t = state_[1] ^ (state_[1] << O::scramblerXorShiftA);
    state_[1] = state_[3];
    state_[3] = state_[3] ^ (state_[3] >> O::scramblerXorShiftB) ^ t ^ (t >> O::scramblerXorShiftC);

    const std::uint64_t product = O::scramblerMwcMultiplier * state_[2] + carry_;
    carry_ = product >> 32;
    state_[2] = static_cast<std::uint32_t>(product);

    return state_[0] + state_[3] + state_[2];
}

void Crypt::scramble(std::string& text) const
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        text[i] = static_cast<char>(table_[static_cast<std::uint8_t>(byte + i)]);
    }
}

void Crypt::unscramble(std::string& text) const
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        text[i] = static_cast<char>(static_cast<std::uint8_t>(inverse_[byte] - i));
    }
}

std::string Crypt::scrambleToBase64(std::string_view text) const
{
    std::string copy(text);
    scramble(copy);
    return base64Encode(copy.data(), copy.size());
}

std::string Crypt::unscrambleFromBase64(std::string_view text) const
{
    std::string bytes = base64Decode(text);
    unscramble(bytes);
    return bytes;
}

GlobalCrypt::GlobalCrypt() : Crypt(O::engineKeyWord) {}

GlobalCrypt* GlobalCrypt::getInstance()
{
    return Tamber::Singleton<GlobalCrypt>::getInstance();
}

const std::string& GlobalCrypt::getString(int index)
{
    static const std::string table[] = {"/", ".json", "\")", "%d", "@ZnInstrument", "TemplatePreset"};
    static const std::string none;
    if (index < 0 || index >= static_cast<int>(std::size(table)))
        return none;
    return table[index];
}

} // namespace Znt
