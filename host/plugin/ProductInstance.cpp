#include "host/plugin/ProductInstance.h"

#include "host/adapter/ZNTVSTPluginFormat.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Znt {

juce::Array<int> exposedEngineParameters()
{
    // Inclusive ranges of engine-parameter indices.
    static constexpr int ranges[][2] = {{15, 22},  {35, 48},   {57, 60},   {71, 80},
                                        {94, 107}, {117, 122}, {133, 134}, {139, 140}};
    juce::Array<int> indices;
    for (const auto& range : ranges)
        for (int index = range[0]; index <= range[1]; ++index)
            indices.add(index);
    return indices;
}

std::unique_ptr<juce::ZNTVSTPluginInstance> createInnerInstance(VstMainEntry entry, int blockSize, double sampleRate)
{
    if (juce::JUCEApplicationBase::createInstance != nullptr && juce::TopLevelWindow::getNumTopLevelWindows() == 1)
        if (auto* window = dynamic_cast<juce::DocumentWindow*>(juce::TopLevelWindow::getTopLevelWindow(0)))
            window->setUsingNativeTitleBar(true);

    return juce::ZNTVSTPluginFormat::createCustomVSTFromMainCall(entry, blockSize, exposedEngineParameters(),
                                                                 productCode, sampleRate);
}

} // namespace Znt
