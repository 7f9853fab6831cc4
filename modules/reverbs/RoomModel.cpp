#include "modules/reverbs/RoomModel.h"

#include "dspblocks/delay/TappedDelayLine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>

namespace Znt {

namespace {

// A source exactly at the microphone would make every level a ratio of zero
// distances: no image is nearer than one sample.
constexpr float minimumDistance = 1.0f;
constexpr float takenOut = 2e11f;

// The ten image offsets along one axis: the room size, the microphone and source
// coordinates; reflection counts |-4, -5, -2, -3, 0, -1, 2, 1, 4, 3|.
void axisOffsets(float size, float mic, float source, std::array<float, 10>& offsets)
{
    const float d = mic - source;
    const float twice = size + size;
    const float factors[5] = {-(twice + twice), -twice, 0.0f, twice, twice + twice};
    for (int q = 0; q < 5; ++q)
    {
        offsets[static_cast<std::size_t>(2 * q)] = factors[q] - d;
        offsets[static_cast<std::size_t>(2 * q + 1)] = factors[q] - d - 2.0f * source;
    }
}

constexpr std::array<int, 10> axisReflections{4, 5, 2, 3, 0, 1, 2, 1, 4, 3};

// Gives each of 16 images a sector: its own if free, else the nearest free one,
// searching first towards the side it lies on.
void assignSectors(const std::int32_t* wanted, std::array<std::int32_t, RoomModel::numLines>& taken)
{
    std::array<bool, RoomModel::numSectors> occupied{};
    for (int a = 0; a < RoomModel::numLines; ++a)
    {
        const std::int32_t s = wanted[a];
        std::int32_t chosen = -1;
        if (!occupied[static_cast<std::size_t>(s)])
            chosen = s;
        for (int step = 1; chosen < 0 && step <= 7; ++step)
        {
            const std::int32_t first = s <= 7 ? s + step : s + 16 - step;
            const std::int32_t second = s <= 7 ? s + 16 - step : s + step;
            if (!occupied[static_cast<std::size_t>(first % 16)])
                chosen = first % 16;
            else if (!occupied[static_cast<std::size_t>(second % 16)])
                chosen = second % 16;
        }
        if (chosen < 0)
            chosen = (s + 8) % 16;
        occupied[static_cast<std::size_t>(chosen)] = true;
        taken[static_cast<std::size_t>(a)] = chosen;
    }
}

} // namespace

std::int32_t RoomModel::sectorOf(float x, float y) noexcept
{
    float g = std::atan2(x, y) / 3.14159f;
    if (g < 0.0f)
        g += 2.0f;
    // Just below a full turn rounds to 2 in float and would be sector 16.
    const auto sector = static_cast<std::int32_t>(g * 0.5f * 16.0f);
    return std::clamp(sector, 0, numSectors - 1);
}

void RoomModel::compute(const Geometry& geometry, Lines& lines, Images* images)
{
    // About 20 KB: kept off the stack of whoever asks.
    auto workspace = std::make_unique<Workspace>();
    compute(geometry, lines, *workspace);
    if (images != nullptr)
        *images = workspace->images;
}

void RoomModel::compute(const Geometry& geometry, Lines& lines, Workspace& workspace) noexcept
{
    Images& im = workspace.images;

    // 1. Room and positions, in samples.
    const float sz = geometry.roomSize * 0.99f + 0.01f;
    const float W = geometry.width * 5999.0f * sz + 1.0f;
    const float L = geometry.length * 5999.0f * sz + 1.0f;
    const float H = geometry.height * 5999.0f * sz + 1.0f;
    std::array<float, 10> X, Y, Z;
    axisOffsets(L, geometry.micLeftRight * L, geometry.sourceLeftRight * L, X);
    axisOffsets(W, (1.0f - geometry.micFrontBack) * W, (1.0f - geometry.sourceFrontBack) * W, Y);
    axisOffsets(H, geometry.micDownUp * H, geometry.sourceDownUp * H, Z);

    // 2. Every image: distance, reflections, sector. The sector depends on the length
    // and width offsets only: one atan2 per pair, not per image.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
        {
            const std::int32_t sector = sectorOf(X[static_cast<std::size_t>(i)], Y[static_cast<std::size_t>(j)]);
            for (int k = 0; k < 10; ++k)
            {
                const std::size_t n = static_cast<std::size_t>(100 * i + 10 * j + k);
                const float x = X[static_cast<std::size_t>(i)], y = Y[static_cast<std::size_t>(j)],
                            z = Z[static_cast<std::size_t>(k)];
                // No nearer than one sample; a NaN (never from the module's values) counts as that too,
                // so the ranking's sort always sees an order.
                const float d = std::sqrt(z * z + (y * y + x * x));
                im.distance[n] = d >= minimumDistance ? d : minimumDistance;
                im.reflections[n] = std::min(axisReflections[static_cast<std::size_t>(i)] +
                                                 axisReflections[static_cast<std::size_t>(j)] +
                                                 axisReflections[static_cast<std::size_t>(k)],
                                             maxReflections);
                im.sector[n] = sector;
            }
        }
    std::array<float, numImages>& distance = workspace.distance;
    distance = im.distance;

    // 3. Direct sound: the nearest image (lowest index among equals), then taken out.
    const auto nearest = [&distance]() {
        return static_cast<std::size_t>(std::min_element(distance.begin(), distance.end()) - distance.begin());
    };
    const std::size_t direct = nearest();
    const float D0 = distance[direct];
    lines.directGainLeft = leftGain[static_cast<std::size_t>(im.sector[direct])];
    lines.directGainRight = rightGain[static_cast<std::size_t>(im.sector[direct])];
    distance[direct] = takenOut;

    // 4. First reflection.
    const float D1 = distance[nearest()];
    lines.preDelayGap = D1 - D0;
    const float ratio = D1 / D0;
    lines.directGain = std::min(3.0f, ratio * ratio);

    // 5. Ranking by distance, lowest index first among equals (the index decides, so an
    // in-place sort gives a stable sort's order without the buffer a stable sort
    // allocates). Images at a distance already ranked come after every distinct
    // distance, in distance order: a symmetric placement with fewer than 32 distinct
    // distances still fills every rank.
    std::array<std::int32_t, numImages>& order = workspace.order;
    std::iota(order.begin(), order.end(), 0);
    const auto closer = [&distance](std::int32_t a, std::int32_t b) {
        const float da = distance[static_cast<std::size_t>(a)], db = distance[static_cast<std::size_t>(b)];
        return da < db || (da == db && a < b);
    };
    // The walk over the first count of the order: ranks from distinct distances, the
    // rest kept as ties.
    int tieCount = 0;
    const auto walk = [&](std::size_t count) {
        int ranked = 0;
        float last = 0.0f;
        tieCount = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::int32_t n = order[i];
            const float d = distance[static_cast<std::size_t>(n)];
            if (d >= takenOut)
                continue;
            if (d > last && ranked < numRanked)
            {
                im.ranking[static_cast<std::size_t>(ranked++)] = n;
                last = d;
            }
            else
                workspace.ties[static_cast<std::size_t>(tieCount++)] = n;
        }
        return ranked;
    };
    constexpr std::size_t nearestCount = 128;
    const auto nearestEnd = order.begin() + static_cast<std::ptrdiff_t>(nearestCount);
    std::nth_element(order.begin(), nearestEnd, order.end(), closer);
    std::sort(order.begin(), nearestEnd, closer);
    // Every rank filled from distinct distances among the nearest is the ranking of the
    // whole order: what lies beyond could only have become a tie, and ties fill only
    // ranks that distinct distances leave empty.
    int ranked = walk(nearestCount);
    if (ranked < numRanked)
    {
        std::sort(nearestEnd, order.end(), closer);
        ranked = walk(order.size());
    }
    for (int t = 0; ranked < numRanked && t < tieCount; ++t)
        im.ranking[static_cast<std::size_t>(ranked++)] = workspace.ties[static_cast<std::size_t>(t)];

    std::array<float, numRanked> reduced{};
    std::array<float, numRanked> amplitude{};
    std::array<std::int32_t, numRanked> wanted{};
    for (int r = 0; r < numRanked; ++r)
    {
        const auto n = static_cast<std::size_t>(im.ranking[static_cast<std::size_t>(r)]);
        const float level = D0 / distance[n];
        const float sign = (im.reflections[n] & 1) != 0 ? -1.0f : 1.0f;
        amplitude[static_cast<std::size_t>(r)] = level * level * lines.directGain * sign;
        reduced[static_cast<std::size_t>(r)] = std::max(0.0f, distance[n] - D1);
        wanted[static_cast<std::size_t>(r)] = im.sector[n];
    }

    // 6. Sectors: one pass for the lines' own reflections, one for the next sixteen.
    std::array<std::int32_t, numLines> first{}, second{};
    assignSectors(wanted.data(), first);
    assignSectors(wanted.data() + numLines, second);

    // 7. Spacing and image delay of each line.
    for (int a = 0; a < numLines; ++a)
    {
        const auto line = static_cast<std::size_t>(a);
        const auto pair =
            static_cast<std::size_t>(std::find(second.begin(), second.end(), first[line]) - second.begin());
        const float b = reduced[numLines + std::min<std::size_t>(pair, numLines - 1)];
        const float c = reduced[line];
        lines.sector[line] = first[line];
        lines.spacing[line] = std::max(1.0f, b - c);
        lines.imageDelay[line] = std::max(1.0f, c);
        const auto n = static_cast<std::size_t>(im.ranking[line]);
        lines.reflections[line] = im.reflections[n];
        lines.amplitude[line] = amplitude[line];
    }

    // 8. Lengths from the room's dimensions and diagonals, made long enough for the
    // line's taps with a small deterministic spread.
    const float hw = std::sqrt(H * H + W * W);
    const float wl = std::sqrt(W * W + L * L);
    const float lh = std::sqrt(L * L + H * H);
    const float nominal[numLines] = {W,
                                     hw,
                                     wl,
                                     1.0194459f * lh,
                                     1.0594795f * L,
                                     1.0392699f * lh,
                                     1.0392699f * wl,
                                     1.0594795f * H,
                                     1.0594795f * W,
                                     H,
                                     1.0594795f * wl,
                                     1.0594795f * lh,
                                     L,
                                     lh,
                                     1.0194459f * wl,
                                     1.0594795f * hw};
    std::uint32_t p = 46423, q = 22299, r = 17583;
    const auto draw = [&]() { return static_cast<float>(nextNoiseWord(p, q, r) & 0xFFFFu) / 65536.0f; };
    for (int a = 0; a < numLines; ++a)
    {
        const auto line = static_cast<std::size_t>(a);
        float length = nominal[a];
        const float x = lines.imageDelay[line];
        if (a < 2 || length < lines.spacing[line] + x + 50.0f)
        {
            if (static_cast<double>(x) + 100.0 > static_cast<double>(length))
                length = x + (draw() * 50.0f + 100.0f);
            const float offset = length - (draw() * 50.0f + (x + 50.0f));
            lines.spacing[line] = offset;
            const float tail = draw() * 50.0f + 50.0f;
            length = offset + x + tail;
        }
        lines.length[line] = length;
    }
}

} // namespace Znt
