#pragma once

#include "dsplib/core/kxObserver.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7StreamManager.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// What the benchmarks and the module prints play a library instrument through.

/** A host budget without limits: every voice asked for is granted. */
struct GrantEverything : Fenn::Q7M::kxObserver
{
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t, void* data, std::size_t size, float) override
    {
        if (kind == Fenn::Q7M::kxEventVoiceRequest && data != nullptr && size >= sizeof(std::int32_t))
        {
            const std::int32_t yes = 1;
            std::memcpy(data, &yes, sizeof yes);
        }
    }
};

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
