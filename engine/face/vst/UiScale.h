#pragma once

#include <string>

namespace Tamber {

// The editor's scale factor and bitmap-folder suffix, chosen by every engine
// instance as it is constructed and shared by the whole process. The UI toolkit
// installs its receiver once (its property store multiplies skin sizes by the
// scale); until then the choice is only kept here. UI thread only.
using UiScaleReceiver = void (*)(float scale, const std::string& folder);

/** Installs where chosen scales go (null: nowhere but here). */
void setUiScaleReceiver(UiScaleReceiver receiver) noexcept;

/** Makes scale and folder the process-wide UI scale and hands them to the receiver. */
void setUiScale(float scale, const std::string& folder);

/** The last scale chosen; 1 before any. */
float getUiScale() noexcept;

/** The bitmap-folder suffix of the last scale chosen; empty before any. */
std::string getUiScaleFolder();

} // namespace Tamber
