#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Znt {

class FileSystem;
class ModuleEvents;
class ZntPlugin;

// Panel presets: program states of a module stored as JSON files under
// "panelPresets/" + module identifier + "/" + folder, either in an expansion's file
// system (the product's) or in the user's content. A preset's name is its path below
// the folder without ".json", so presets in sub-folders have names with '/'. Names
// and folders never climb out: a ".." component, a '\' or an absolute path is
// refused, and the name a preset is saved under (the module's program name) must be
// a bare file name. UI thread only.
namespace PanelPresets {

/**
 * Calls a script function of the instance ("plugin.whenPanelPresetChanged") with
 * the module's uid as its argument. The uid is data and never becomes source text.
 */
using ScriptNotifier = std::function<void(const char* function, const std::string& uid)>;

/**
 * A notifier for modules that hold no script context: it asks the hub to evaluate
 * function("<uid>"); with the uid as an escaped string literal. Nothing without a hub.
 */
ScriptNotifier notifierThroughHub(ModuleEvents* hub);

/** "panelPresets/" + the module's identifier + "/" + folder. */
std::string folderPath(ZntPlugin& module, const std::string& folder);

/** The names of every panel preset below folder in files, at any depth, sorted bytewise; empty without files. */
std::vector<std::string> list(ZntPlugin& module, const std::string& folder, const FileSystem* files);

/** Calls fn with every panel-preset name of the module's own folder in the project's main expansion. */
void enumerate(ZntPlugin& module, const std::function<void(const std::string&)>& fn);

/**
 * Loads the preset name (its extension replaced by ".json") from the module's
 * panel-preset folder in files, with the instrument's processing suspended; the
 * Bypass value and the panel-preset folder stay. When the description wants
 * panel-preset notifications, notify hears "plugin.beforePanelPresetChanged"
 * before and "plugin.whenPanelPresetChanged" after. False when the name is refused
 * or there is no file system; a missing file loads nothing (the notifications
 * still come).
 */
bool load(ZntPlugin& module, const std::string& name, const FileSystem* files, const ScriptNotifier& notify);

/**
 * Writes the module's program state as folder + "/" + program name + ".json" below
 * the module's panel-preset directory of files, replacing an existing file. False
 * when the folder or program name is refused, or the file is not written.
 */
bool saveUser(ZntPlugin& module, const std::string& folder, FileSystem* files);

/**
 * Whether the module's instrument lets it take text, a program state (or with
 * settingsOnly its settings alone), within the memory its modules may take: false, the
 * instrument's alert said, when they would take more. True without an instrument, and
 * for a text that is no state (the module refuses that itself).
 */
bool admitsStateText(ZntPlugin& module, const std::string& text, bool settingsOnly);

/** True for a folder or preset name that stays inside the panel-preset directory. */
bool isConfinedName(const std::string& name);

} // namespace PanelPresets
} // namespace Znt
