#pragma once

namespace Znt {

// What an oscillator voice asks of its layer: portamento settings, the notes the
// layer holds, the glide offset a mono layer shares between its voices, and the
// smoothed pitch bend of each MIDI channel. The layer implements it; an
// oscillator outside such a layer plays without them.
class OscLayerContext
{
public:
    virtual ~OscLayerContext() = default;

    /** Notes the layer holds now. */
    virtual int getNumHeldNotes() = 0;
    /** Portamento only between overlapping notes. */
    virtual bool isPortamentoLegato() = 0;
    /** Voices restored by a legato manager glide too. */
    virtual bool isPortamentoRestoringVoices() = 0;
    /** The glide offset (semitones) the voices of a mono layer hand on to each other. */
    virtual float getSharedGlideOffset() = 0;
    virtual void setSharedGlideOffset(float semitones) = 0;
    /** The current smoothed pitch bend of a MIDI channel, in semitones. */
    virtual float getChannelPitchBend(int channel) = 0;
};

// The instrument's tuning offsets that every oscillator voice adds to its pitch.
class OscTuningContext
{
public:
    virtual ~OscTuningContext() = default;

    /** Global transpose in whole semitones. */
    virtual int getGlobalTranspose() = 0;
    /** Master fine tune in semitones. */
    virtual float getMasterFineTune() = 0;
};

// The offsets a layer's global oscillator voice hands to the oscillator voices
// it is the parent of.
class OscParentOffsets
{
public:
    virtual ~OscParentOffsets() = default;

    /** Semitones added to the coarse pitch. */
    virtual float getTransposeOffset() = 0;
    /** Semitones added to the fine tune. */
    virtual float getTuneOffset() = 0;
    /** Semitones added to the pitch shift. */
    virtual float getPitchShiftOffset() = 0;
};

} // namespace Znt
