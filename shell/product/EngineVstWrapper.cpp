#include "shell/product/EngineVstWrapper.h"

#include "engine/project/description/DataPath.h"
#include "engine/project/description/JsonPluginDescription.h"
#include "platform/Alert.h"
#include "shell/product/EngineEntry.h"

#include <optional>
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

// One parameter of a list as the message about another list names it.
std::string describeRow(const EngineParameters& list, std::int32_t index)
{
    if (index >= list.getNumParameters())
        return "no parameter";
    return "\"" + list.getParameterId(index) + "\" (\"" + list.getParameterName(index) + "\"" +
           (list.isAutomatable(index) ? "" : ", not automatable") + ")";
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
    // What a host sees of the product is the bundle's own, with the data or without it: the
    // parameters (every field of them), the number of programs and the id banks are saved under.
    productBuiltIn = true;
    const Tamber::JsonPluginDescription built{std::string(builtIn->descriptionText)};
    const std::string id = built.getVstId();
    builtInId = id.size() >= 4 ? vstFourCharCode(id[0], id[1], id[2], id[3]) : 0;
    builtInPrograms = built.getNumPrograms();
    EngineParameters announced = EngineParameters::fromText(std::string(builtIn->parametersText));
    const bool hasData = !description.getName().empty();
    if (hasData)
        if (const std::optional<std::int32_t> row = parameters.firstAnnouncedDifference(announced))
        {
            // Other parameters at the indices a host keys its automation by would play a saved
            // session's lanes on the wrong controls: such data is not used, as damaged data is not.
            Tamber::alert(DataPath::alertTitle,
                          "The parameter list of the data in " + DataPath::absolute(archivePath(folder, archive)) +
                              " is not the one this plug-in was made with: at index " + std::to_string(*row) +
                              " the data has " + describeRow(parameters, *row) + " where the plug-in has " +
                              describeRow(announced, *row) +
                              ". The data is not used: the plug-in passes silence and keeps every state a host "
                              "gives it as it came.");
            description.forget();
        }
    // Without data to play (what keeps it away has been told) the host still meets the
    // parameters it saved values and automation for.
    parameters = std::move(announced);
}

EngineVstWrapper::EngineVstWrapper(audioMasterCallback host, const std::string& folder, const std::string& archive)
    : EngineFiles(folder, archive), EngineVst(host, &description, &parameters)
{
    // Without its data the engine still saves banks under the product's id, so that the
    // session opens as the product's wherever the data is back.
    if (builtInId != 0)
        setUniqueID(builtInId);
    if (builtInPrograms > 0)
        announcePrograms(builtInPrograms);
    if (productBuiltIn)
        announceDefaultsOf(&parameters);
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
