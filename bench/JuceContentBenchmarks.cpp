/*
 * Builds two synthetic inputs in memory, a WAV file and an XML text, and times JUCE's WAV reader
 * and XML parser on them. Each benchmark makes its input once before the loop and reads it afresh
 * in every iteration, so creating and freeing the reader, the sample buffer or the element tree
 * counts in the time. Throughput is reported in bytes of input.
 */
#include "JuceContentBenchmarks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

std::string benchWavFile(int bits)
{
    const std::uint32_t rate = 44100;
    const std::uint32_t frames = 10 * rate;
    const std::uint32_t bytesPerSample = static_cast<std::uint32_t>(bits) / 8;
    std::string data;
    data.reserve(frames * 2 * bytesPerSample);
    for (std::uint32_t i = 0; i < frames * 2; ++i)
    {
        // The shift scales a 16-bit ramp to the file's depth, so bits must be at least 16. The 200
        // steps run over interleaved values, even ones left and odd ones right, so the ramp
        // repeats every 100 frames, at 441 Hz.
        const std::int32_t v = static_cast<std::int32_t>((i % 200) * 100) << (bits - 16);
        for (std::uint32_t b = 0; b < bytesPerSample; ++b)
            data.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    }
    auto le = [](std::uint32_t v, int width) {
        std::string s;
        for (int b = 0; b < width; ++b)
            s.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
        return s;
    };
    const std::uint32_t align = 2 * bytesPerSample;
    const std::string fmt = le(1, 2) + le(2, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) +
                            le(static_cast<std::uint32_t>(bits), 2);
    const std::string body =
        "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" + le(static_cast<std::uint32_t>(data.size()), 4) + data;
    // The RIFF size counts everything after itself: 36 bytes of headers plus the samples, 1764036
    // for 16 bits.
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string benchPatchXml()
{
    std::string xml = "<?xml version=\"1.0\"?>\r\n<Q7Patch version=\"2\" name=\"Bench &amp; Co\">\r\n";
    for (int part = 0; part < 16; ++part)
    {
        xml += "\t<Part type=\"Delay\" index=\"" + std::to_string(part) + "\">\r\n";
        for (int p = 0; p < 40; ++p)
            xml += "\t\t<Param name=\"Parameter " + std::to_string(p) + "\" value=\"0." +
                   std::to_string(p * 7919 % 1000) + "\"/>\r\n";
        xml += "\t\t<chnk>0A1B2C3D4E5F60718293A4B5C6D7E8F9</chnk>\r\n\t</Part>\r\n";
    }
    return xml + "</Q7Patch>\r\n";
}

void benchmarkJuceWavRead(benchmark::State& state)
{
    const std::string file = benchWavFile(static_cast<int>(state.range(0)));
    juce::WavAudioFormat format;
    for (auto _ : state)
    {
        // The stream reads the string's bytes without copying them, so file must outlive the
        // reader. The last argument has the stream deleted if no reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader(
            format.createReaderFor(new juce::MemoryInputStream(file.data(), file.size(), false), true));
        juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels),
                                        static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, static_cast<int>(reader->lengthInSamples), 0, true, true);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}

void benchmarkJuceXmlParse(benchmark::State& state)
{
    const juce::String text(benchPatchXml());
    for (auto _ : state)
    {
        auto root = juce::XmlDocument::parse(text);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * text.getNumBytesAsUTF8());
}
