#pragma once

#include "platform/vst2/Vst2Abi.h"

class AudioEffect;

// The editor an effect shows inside a window the host gives it. The effect's
// dispatcher routes the editor opcodes here; a concrete editor draws the controls.
class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) noexcept : effect(effect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    /** The editor's size for effEditGetRect; sets rect (or null) and answers whether it did. */
    virtual bool getRect(ERect** rect)
    {
        if (rect != nullptr)
            *rect = nullptr;
        return false;
    }

    /** Opens inside the host's native window; answers whether the editor is now shown. */
    virtual bool open(void* parentWindow)
    {
        systemWindow = parentWindow;
        return false;
    }

    /** Closes the editor; the host's window stays. */
    virtual void close() { systemWindow = nullptr; }

    /** True between open and close. */
    virtual bool isOpen() const { return systemWindow != nullptr; }

    /** The host's periodic idle while the editor is open. */
    virtual void idle() {}

    /** The effect this editor belongs to. */
    AudioEffect* getEffect() const noexcept { return effect; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
};
