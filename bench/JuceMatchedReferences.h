#pragma once

#include <benchmark/benchmark.h>

// References built from JUCE's dsp parts to do the work of one module each, where no
// single JUCE processor does: the same number of lines, voices, taps, filters and
// modulators as the module at its defaults. Each runs on the shared stereo noise block
// at the rate state.range(0), as the other references do.

/** A feedback delay network of 16 lines (one dsp::DelayLine of 16 channels), a one-pole
    low-pass in every line, a 16-point butterfly mix, stereo taps out and two shelves. */
void benchmarkJuceFeedbackDelayNetwork16(benchmark::State& state);
/** Two analog-style oscillators (sine, square and saw dsp::Oscillators each, their levels
    gliding), ring modulation and noise, a state-variable filter into a ladder. */
void benchmarkJuceTwoOscillatorVoice(benchmark::State& state);
/** One period-tracked pitch shifter on the mono sum, its period refined at the full rate, and a shelf. */
void benchmarkJucePitchVoice(benchmark::State& state);
/** Four period-tracked pitch shifters, each delayed and panned, and three peaking sections. */
void benchmarkJuceFourPitchVoices(benchmark::State& state);
/** Four doubles, each two crossfaded taps of one line with a wandering delay, and a
    band-pass period tracker. */
void benchmarkJuceFourDoubles(benchmark::State& state);
/** A band split by two one-poles, a glitch line, sample-and-hold bit reduction, a DC and
    a wet low-pass, an envelope follower. */
void benchmarkJuceBandBitCrusher(benchmark::State& state);
/** Sample-and-hold with a quantiser and a DC filter, its rate from an LFO every 32 frames. */
void benchmarkJuceBitCrusher(benchmark::State& state);
/** Generated record noise: six random draws, ten IIR sections, one-poles, a short line, an
    envelope follower and a triangle hum. */
void benchmarkJuceNoiseBed(benchmark::State& state);
/** A tremolo of a fast and a slow table LFO per channel, seven glides and a random drift. */
void benchmarkJuceTwoLfoTremolo(benchmark::State& state);
/** A mono line with feedback through a low and a high cut, eight taps each through a
    state-variable filter, panned. */
void benchmarkJuceEightFilteredTaps(benchmark::State& state);
/** Tape-style vibrato: per channel a one-second line read at a delay swept by a fast and a
    slow LFO, their rates and depth gliding, and the compressed cross product of dry and read. */
void benchmarkJuceDoubleVibrato(benchmark::State& state);
/** A tape echo with one head sounding: a soft-clipped record stage into a four-second line
    moved by flutter, four Linkwitz-Riley low-passes (record, feedback, two outputs) and
    three one-pole low cuts. */
void benchmarkJuceTapeEcho(benchmark::State& state);
/** A chorus of four voices on the high band of each channel (two lines, the delays of one
    LFO spaced in phase, planned every 32 frames and ramped), a treble lift and width. */
void benchmarkJuceFourVoiceChorus(benchmark::State& state);
/** A square from the input's polarity at its envelope's level, worked out twice a frame,
    between two IIR sections on the way in and two on the way out, per channel. */
void benchmarkJuceDiodeSquare(benchmark::State& state);
/** A stereo echo as the engine's delay runs one: two linearly interpolated lines, an input
    balance and a feedback matrix, a two-stage low-pass and a clip in the loop, a gliding mix. */
void benchmarkJuceDampedStereoEcho(benchmark::State& state);
/** A wave folder: a driven triangle fold on every sample, mixed half wet with the dry signal. */
void benchmarkJuceWaveFolder(benchmark::State& state);
