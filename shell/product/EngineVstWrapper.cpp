#include "shell/product/EngineVstWrapper.h"

#include "engine/project/description/DataPath.h"
#include "platform/Alert.h"
#include "shell/product/EngineEntry.h"

#include <string>

namespace Znt {

namespace {

std::string archivePath(const std::string& folder, const std::string& archive)
{
    if (folder.empty() || folder.back() == '/')
        return folder + archive;
    return folder + "/" + archive;
}

// The description has told what keeps the data from opening (missing, damaged); the
// parameters' loader would tell the same problem a second time.
EngineParameters parametersOf(const std::string& path)
{
    return DataPath::open(path) != nullptr ? EngineParameters(path) : EngineParameters();
}

// The four-character id of a description's "vstid"; 0 without one.
int32_t idOfDescription(std::string_view text)
{
    const Tamber::JsonPluginDescription built{std::string(text)};
    const std::string id = built.getVstId();
    return id.size() >= 4 ? vstFourCharCode(id[0], id[1], id[2], id[3]) : 0;
}

} // namespace

EngineFiles::EngineFiles(const std::string& folder, const std::string& archive)
    : dataFolder(folder), archiveName(archive), description(archivePath(folder, archive)),
      parameters(parametersOf(archivePath(folder, archive)))
{
    // The face reads "config.json" and the data paths from the description's folder.
    description.setDataFolder(folder);

    const EngineEntry::BuiltInProduct* builtIn = EngineEntry::builtInProduct();
    if (builtIn == nullptr)
        return;
    builtInId = idOfDescription(builtIn->descriptionText);
    EngineParameters announced = EngineParameters::fromText(std::string(builtIn->parametersText));
    if (description.getName().empty())
    {
        // No data to play (what keeps it away has been told): the host still meets the
        // parameters it saved values and automation for.
        parameters = announced;
        return;
    }
    if (parameters.announcesSameAs(announced))
        return;
    // Other parameters at the indices a host keys its automation by would play a saved
    // session's lanes on the wrong controls: such data is not used, as damaged data is not.
    const auto count = [](const EngineParameters& list) {
        const int n = list.getNumParameters();
        return std::to_string(n) + (n == 1 ? " parameter" : " parameters");
    };
    Tamber::alert(DataPath::alertTitle,
                  "The parameter list of the data in " + DataPath::absolute(archivePath(folder, archive)) + " (" +
                      count(parameters) + ") is not the one this plug-in was made with (" + count(announced) +
                      "): the data is not used. The plug-in passes silence and keeps every "
                      "state a host gives it as it came.");
    description.forget();
    parameters = announced;
}

EngineVstWrapper::EngineVstWrapper(audioMasterCallback host, const std::string& folder, const std::string& archive)
    : EngineFiles(folder, archive), EngineVst(host, &description, &parameters)
{
    // Without its data the engine still saves banks under the product's id, so that the
    // session opens as the product's wherever the data is back.
    if (description.getName().empty() && builtInId != 0)
        setUniqueID(builtInId);
    startUpHold.reset();
}

void EngineVstWrapper::open()
{
    const Platform::AlertHold hold(&alertLog);
    EngineVst::open();
}

std::string EngineVstWrapper::getDataFolder()
{
    std::string folder = dataFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string EngineVstWrapper::getProjectPath()
{
    return getDataFilePath(archiveName);
}

} // namespace Znt
