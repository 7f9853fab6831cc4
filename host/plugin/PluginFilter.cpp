// The VST3 client's factory: one hosting instance per plug-in instance, around the
// engine that the bundle links in.

#include "host/plugin/EngineEntry.h"
#include "host/plugin/ProductInstance.h"
#include "host/plugin/ProductServices.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Znt::installProductServices();
    return Znt::createInnerInstance(Znt::engineMainEntry(), Znt::engineCreationBlockSize, Znt::engineCreationSampleRate)
        .release();
}
