#pragma once

#include <string>

namespace Tamber {

/**
 * A fresh uid for a processing object: the local time as "%Y%m%d%H%M%S", unique
 * within the process. When the time text equals the last uid made, waits 500 ms
 * and tries again, so two uids made within one second cost the second up to a
 * second. UI thread.
 */
std::string makeUniqueName();

} // namespace Tamber
