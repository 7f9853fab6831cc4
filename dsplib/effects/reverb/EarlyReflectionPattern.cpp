#include "dsplib/effects/reverb/EarlyReflectionPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Fenn::Q7M {

namespace {

constexpr float speedOfSound = 343.0f;
constexpr int highestOrder = 3;
// Images with |nx| + |ny| + |nz| of 1 to 3: the lattice points of an octahedron bar its centre.
constexpr int maxImages = 62;

/** The image of coordinate x in a room side of size, mirrored n times: even n keep x,
    odd n take it mirrored, and each pair of bounces moves it on by twice the side. */
float imageCoordinate(int n, float x, float size) noexcept
{
    return static_cast<float>(n) * size + (n % 2 == 0 ? x : size - x);
}

struct Image
{
    float distance;
    float lateral; ///< -1 from the far left .. 1 from the far right
    int order;
};

} // namespace

EarlyReflectionPattern EarlyReflectionPattern::of(const Space& space) noexcept
{
    EarlyReflectionPattern pattern;
    const float sides[3] = {space.length, space.width, space.height};
    if (!(sides[0] > 0.0f && sides[1] > 0.0f && sides[2] > 0.0f))
        return pattern;
    float source[3];
    float listener[3];
    for (int a = 0; a < 3; ++a)
    {
        source[a] = space.sourceAt[a] * sides[a];
        listener[a] = space.listenerAt[a] * sides[a];
    }
    const float direct =
        std::max(0.1f, std::hypot(source[0] - listener[0], source[1] - listener[1], source[2] - listener[2]));

    Image images[maxImages];
    int count = 0;
    for (int nx = -highestOrder; nx <= highestOrder; ++nx)
        for (int ny = -highestOrder; ny <= highestOrder; ++ny)
            for (int nz = -highestOrder; nz <= highestOrder; ++nz)
            {
                const int order = std::abs(nx) + std::abs(ny) + std::abs(nz);
                if (order == 0 || order > highestOrder || count == maxImages)
                    continue;
                const float dx = imageCoordinate(nx, source[0], sides[0]) - listener[0];
                const float dy = imageCoordinate(ny, source[1], sides[1]) - listener[1];
                const float dz = imageCoordinate(nz, source[2], sides[2]) - listener[2];
                const float distance = std::max(direct, std::hypot(dx, dy, dz));
                images[count++] = {distance, dy / distance, order};
            }
    std::sort(images, images + count, [](const Image& a, const Image& b) { return a.distance < b.distance; });

    const int used = std::min(count, numTaps);
    const float lastSeconds = std::max(1e-4f, (images[used - 1].distance - direct) / speedOfSound);
    const float timeScale = space.spanSeconds / lastSeconds;
    float energy = 0.0f;
    for (int k = 0; k < used; ++k)
    {
        const Image& image = images[k];
        Tap& tap = pattern.taps[static_cast<std::size_t>(k)];
        const float g = direct / image.distance * std::pow(space.reflection, static_cast<float>(image.order));
        const float place = 0.5f * (1.0f + std::clamp(image.lateral, -1.0f, 1.0f));
        tap.seconds = (image.distance - direct) / speedOfSound * timeScale;
        tap.left = g * std::sqrt(1.0f - place);
        tap.right = g * std::sqrt(place);
        tap.side = image.lateral < 0.0f ? 0 : 1;
        energy += g * g;
    }
    const float normal = energy > 0.0f ? 1.0f / std::sqrt(energy) : 0.0f;
    for (Tap& tap : pattern.taps)
    {
        tap.left *= normal;
        tap.right *= normal;
    }
    return pattern;
}

} // namespace Fenn::Q7M
