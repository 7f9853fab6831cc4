// vantor-make-rotary-impulses: writes the impulse row of a rotating speaker cabinet that
// the library's convolution speaker plays ("tonewheels/leslie760.wav" of a patch's
// content). The row is synthesised, not recorded: one short impulse response per rotor
// position, all of one length, stored back to back in a mono 32-bit float WAVE file
// whose sampler chunk loops the first impulse, so that the loop length tells a reader
// the length of one impulse.
//
// Each response is the sum of what a listener in front of the cabinet hears:
// - the horn (treble above 800 Hz): its path length follows the horn's turn (the
//   Doppler movement), it is loudest and brightest when it faces the listener;
// - two wall reflections of the horn, strongest when it faces away;
// - the drum (bass below 800 Hz), turning the other way, with a gentler level change.
// Every path is a band-limited pulse (a windowed sinc) at a fractional delay, so that
// the rows change smoothly from one position to the next.
//
//     vantor-make-rotary-impulses <output.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int impulseLength = 512; // samples of one response (the loop length)
constexpr int positions = 64;      // rotor positions in one turn
constexpr double sampleRate = 44100.0;
constexpr double crossover = 800.0; // Hz between drum and horn
constexpr int halfWidth = 64;       // samples each side of a pulse's centre
constexpr double loudestNorm = 4.0; // energy gain of the loudest response

/** A low-pass pulse with cutoff hz centred at delay (samples), added into out with gain. */
void addLowPass(std::vector<double>& out, double delay, double hz, double gain)
{
    const double band = 2.0 * hz / sampleRate;
    const int first = std::max(0, static_cast<int>(std::ceil(delay - halfWidth)));
    const int last = std::min(static_cast<int>(out.size()) - 1, static_cast<int>(std::floor(delay + halfWidth)));
    for (int n = first; n <= last; ++n)
    {
        const double t = n - delay;
        const double x = std::numbers::pi * band * t;
        const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(x) / x;
        const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * t / halfWidth);
        out[static_cast<std::size_t>(n)] += gain * band * sinc * window;
    }
}

/** A band-pass pulse from lowHz to highHz: the difference of two low-pass pulses. */
void addBand(std::vector<double>& out, double delay, double lowHz, double highHz, double gain)
{
    addLowPass(out, delay, highHz, gain);
    addLowPass(out, delay, lowHz, -gain);
}

/** The response at rotor angle (radians; 0 = horn facing the listener). */
std::vector<double> responseAt(double angle)
{
    std::vector<double> out(impulseLength, 0.0);
    const double facing = 0.5 * (1.0 + std::cos(angle)); // 1 facing, 0 away
    const double side = std::sin(angle);

    // Horn: about 0.19 m of radius, so its path changes by some 49 samples a turn.
    const double hornDelay = halfWidth + 2.0 + 24.5 * (1.0 - std::cos(angle));
    addBand(out, hornDelay, crossover, 3000.0 + 9000.0 * facing, 0.25 + 0.75 * std::pow(facing, 1.5));
    addBand(out, hornDelay + 90.0 + 20.0 * side, crossover, 4000.0, 0.1 + 0.35 * (1.0 - facing));
    addBand(out, hornDelay + 170.0 - 15.0 * side, crossover, 3000.0, 0.2);

    // Drum: turning against the horn, a wider baffle and so a smaller level change.
    const double drumAngle = -angle + 0.9;
    const double drumFacing = 0.5 * (1.0 + std::cos(drumAngle));
    addLowPass(out, halfWidth + 2.0 + 6.0 * (1.0 - std::cos(drumAngle)), crossover, 0.55 + 0.45 * drumFacing);
    return out;
}

void put16(std::string& bytes, std::uint32_t v)
{
    bytes += static_cast<char>(v & 0xFFu);
    bytes += static_cast<char>((v >> 8) & 0xFFu);
}

void put32(std::string& bytes, std::uint32_t v)
{
    put16(bytes, v & 0xFFFFu);
    put16(bytes, v >> 16);
}

void putChunk(std::string& bytes, const char* id, const std::string& body)
{
    bytes.append(id, 4);
    put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes += body;
    if (body.size() % 2 != 0)
        bytes += '\0';
}

/** The WAVE file of samples: mono floats, a sampler chunk with root key 60 and one loop of loopLength. */
std::string waveFile(const std::vector<float>& samples, int loopLength)
{
    std::string format;
    put16(format, 3); // IEEE float
    put16(format, 1);
    put32(format, static_cast<std::uint32_t>(sampleRate));
    put32(format, static_cast<std::uint32_t>(sampleRate) * 4u);
    put16(format, 4);
    put16(format, 32);

    std::string fact;
    put32(fact, static_cast<std::uint32_t>(samples.size()));

    std::string data;
    for (float value : samples)
    {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof value);
        std::memcpy(&bits, &value, sizeof bits);
        put32(data, bits);
    }

    std::string sampler;
    put32(sampler, 0);                                                  // manufacturer
    put32(sampler, 0);                                                  // product
    put32(sampler, static_cast<std::uint32_t>(1e9 / sampleRate + 0.5)); // sample period, ns
    put32(sampler, 60);                                                 // root key
    put32(sampler, 0);                                                  // pitch fraction
    put32(sampler, 0);                                                  // SMPTE format
    put32(sampler, 0);                                                  // SMPTE offset
    put32(sampler, 1);                                                  // loops
    put32(sampler, 0);                                                  // sampler data bytes
    put32(sampler, 0);                                                  // loop: cue point id
    put32(sampler, 0);                                                  // forward
    put32(sampler, 0);                                                  // first frame
    put32(sampler, static_cast<std::uint32_t>(loopLength - 1));         // last frame
    put32(sampler, 0);                                                  // fraction
    put32(sampler, 0);                                                  // endless

    std::string body = "WAVE";
    putChunk(body, "fmt ", format);
    putChunk(body, "fact", fact);
    putChunk(body, "data", data);
    putChunk(body, "smpl", sampler);
    std::string file = "RIFF";
    put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<double>> rows;
    double loudest = 0.0;
    for (int i = 0; i < positions; ++i)
    {
        rows.push_back(responseAt(2.0 * std::numbers::pi * i / positions));
        double energy = 0.0;
        for (double v : rows.back())
            energy += v * v;
        loudest = std::max(loudest, std::sqrt(energy));
    }
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(positions) * impulseLength);
    for (const auto& row : rows)
        for (double v : row)
            samples.push_back(static_cast<float>(v * loudestNorm / loudest));

    const std::filesystem::path output = argv[1];
    std::error_code error;
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path(), error);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    const std::string bytes = waveFile(samples, impulseLength);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
