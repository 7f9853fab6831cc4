// The VST3 client's factory: one hosting instance per plug-in instance, around the
// engine that the bundle links in.

#include "host/plugin/EngineEntry.h"
#include "host/plugin/ProductInstance.h"
#include "host/plugin/ProductServices.h"
#include "platform/Alert.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Znt::installProductServices();
    // A host making an instance (a scanner, a project loading) waits for it: what the
    // engine has to say goes to standard error and its editor, never into a window.
    const Platform::AlertHold hold;
    return Znt::createInnerInstance(Znt::engineMainEntry(), Znt::engineCreationBlockSize, Znt::engineCreationSampleRate)
        .release();
}
