#pragma once

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7StreamManager.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"

#include <cstddef>
#include <memory>

// What the benchmarks and the module prints play a library instrument through.

/** A patch with the services its instruments take voices and content from, voices of up to voiceBytes each. */
struct InstrumentPatchHost
{
    InstrumentPatchHost(float rate, int blockSize, std::size_t voiceBytes)
        : voices(voiceBytes, Fenn::Q7M::Q7VoiceManager::maxVoices)
    {
        stream.setSampleRate(rate);
        stream.blockSize = blockSize;
        stream.updateDerived();
        streams.prepare(blockSize, 2);
        patch = std::make_unique<Fenn::Q7M::Q7Patch>(nullptr, &stream, &content, &voices, &streams);
        patch->setStreamInfo(&stream);
    }

    Fenn::Q7M::kxStreamInfo stream;
    Fenn::Q7M::Q7ContentManager content;
    Fenn::Q7M::Q7VoiceManager voices;
    Fenn::Q7M::Q7StreamManager streams;
    std::unique_ptr<Fenn::Q7M::Q7Patch> patch;
};
