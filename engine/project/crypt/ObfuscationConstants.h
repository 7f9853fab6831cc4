#pragma once

// Private to the project library: include only from .cpp files.
//
// The fixed values of the engine's byte scrambler and of the own container format.
// They hide content from a casual look and nothing more: anyone holding this code
// (or the binary) can undo them. Nothing secret may ever rely on them.
//
// They are part of the stored format: every writer and reader of a container, and
// every text scrambled by the engine, must use the same values, so they never change.

#include <cstdint>

namespace Znt::Obfuscation {

// Keyed byte scrambler (Crypt): four generator seeds (each plus one key character),
// the carry's start value, the generators' constants and the number of swaps.
inline constexpr std::uint32_t scramblerSeeds[4] = {0x6b1d2e47u, 0x39c5f08bu, 0x8e74a3d1u, 0x52f9c6e3u};
inline constexpr std::uint64_t scramblerCarryStart = 0x1c2f5a3du;
inline constexpr std::uint32_t scramblerLcgMultiplier = 69069u;
inline constexpr std::uint32_t scramblerLcgIncrement = 12345u;
inline constexpr int scramblerXorShiftA = 13;
inline constexpr int scramblerXorShiftB = 17;
inline constexpr int scramblerXorShiftC = 5;
inline constexpr std::uint64_t scramblerMwcMultiplier = 698769069u;
inline constexpr int scramblerRounds = 4096;

// The key word of the process-wide scrambler (GlobalCrypt): five characters.
inline constexpr char engineKeyWord[] = "Vntqx";

// Own container: the word an entry's key XOR check must equal, the byte content is
// masked with (flag value 1), and the permutation generator (flag value 2): two
// 16-bit multiply-with-carry multipliers, the offset added to the second seed and
// the number of swaps.
inline constexpr std::uint32_t containerCheckWord = 0x5a4e7451u;
inline constexpr std::uint8_t containerMaskByte = 0xa7u;
inline constexpr std::uint32_t containerMultiplierA = 36969u;
inline constexpr std::uint32_t containerMultiplierB = 18000u;
inline constexpr std::uint32_t containerSeedOffset = 0x2f1bu;
inline constexpr int containerRounds = 256;

} // namespace Znt::Obfuscation
