/*
 * Publishes the expansions and the project to a Duktape context, and withdraws single objects from
 * it before they are destroyed. registerScriptApi stores the context that the retire functions use
 * later; before it has run, or after forgetScriptContext, they do nothing.
 */
#include "engine/project/loading/ScriptOptional.h"
#include "engine/project/loading/ZntProject.h"
#include "platform/script/Script.h"

namespace Znt {

using namespace Platform::Script;

bool ZntProject::registerScriptApi(duk_context* ctx)
{
    if (ctx == nullptr)
        return false;
    // Kept even when a registration below fails, so that objects can still be retired from this
    // context.
    scriptContext = ctx;
    // The expansion class first: the project's members hand out expansions.
    bool ok = registerProperty(ctx, "name", &ZntExpansion::getName, nullptr) &&
              registerProperty(ctx, "id", &ZntExpansion::getId, nullptr) &&
              registerProperty(ctx, "numMultisamples", &ZntExpansion::getNumMultisamples, nullptr) &&
              registerMethod(ctx, "getMultisample", &ZntExpansion::getMultisample) &&
              registerProperty(ctx, "numSamples", &ZntExpansion::getNumSamples, nullptr) &&
              registerMethod(ctx, "getSample", &ZntExpansion::getSample) &&
              registerProperty(ctx, "numPresets", &ZntExpansion::getNumPresets, nullptr) &&
              registerProperty(ctx, "isPlayable", &ZntExpansion::isPlayable, nullptr) &&
              registerProperty(ctx, "isHidden", &ZntExpansion::isHidden, nullptr) &&
              registerMethod(ctx, "getPreset", &ZntExpansion::getPreset) &&
              registerMethod(ctx, "loadPreset", &ZntExpansion::loadPreset) &&
              registerMethod(ctx, "readFile", &ZntExpansion::readFile) &&
              registerMethod(ctx, "importFile", &ZntExpansion::importFile);

    // The chain stops at the first failure: members registered before it stay, and later ones are
    // not tried.
    ok = ok && registerProperty(ctx, "numExpansions", &ZntProject::getNumExpansions, nullptr) &&
         registerMethod(ctx, "getExpansion", &ZntProject::getExpansion) &&
         registerMethod(ctx, "getExpansionById", &ZntProject::getExpansionById) &&
         registerProperty(ctx, "numUserInstruments", &ZntProject::getNumUserInstruments, nullptr) &&
         registerMethod(ctx, "reloadUserInstruments", &ZntProject::reloadUserInstruments) &&
         registerMethod(ctx, "getUserInstrument", &ZntProject::getUserInstrument) &&
         registerProperty(ctx, "userFilesystem", &ZntProject::getUserFileSystem, nullptr) &&
         registerProperty(ctx, "userExpansion", &ZntProject::getUserExpansion, nullptr);
    return ok;
}

// Has to run before the context is destroyed, because loading a project and destroying it both
// retire objects through the stored pointer.
void ZntProject::forgetScriptContext() noexcept
{
    scriptContext = nullptr;
}

// Call this while the expansion is still alive, since its file system is asked of it here. The
// file system is retired as well because scripts can hold it on its own, as userFilesystem hands
// it out.
void ZntProject::retireScriptObjects(ZntExpansion* expansion)
{
    if (scriptContext == nullptr || expansion == nullptr)
        return;
    invalidate(scriptContext, expansion);
    invalidate(scriptContext, expansion->getFileSystem());
}

void ZntProject::retireScriptObject(FileSystem* files)
{
    if (scriptContext != nullptr && files != nullptr)
        invalidate(scriptContext, files);
}

} // namespace Znt
