/*
 * Passes the project's questions straight to the face and keeps no state, while the VU pace
 * bypasses the face.
 */
#include "engine/face/vst/VstProjectHost.h"

#include "engine/face/vst/VstPlugin.h"
#include "engine/face/vu/VuMetersUpdater.h"

namespace Znt {

Tamber::PluginDescription* VstProjectHost::getPluginDescription()
{
    return face.getPluginDescription();
}

std::string VstProjectHost::getDataFilePath(const std::string& name)
{
    return face.getDataFilePath(name);
}

Tamber::Configuration* VstProjectHost::getConfiguration()
{
    return face.getConfiguration();
}

void VstProjectHost::setVuMetersFireTime(unsigned milliseconds)
{
    // The interval belongs to the whole process, so the last instance to set it wins.
    Tamber::VuMetersUpdater::getVuMetersUpdater(false)->setFireTime(milliseconds);
}

} // namespace Znt
