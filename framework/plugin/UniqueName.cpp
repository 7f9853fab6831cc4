/*
 * Turns the clock into names by comparing each time text with the last one handed out and sleeping
 * until they differ.
 */
#include "framework/plugin/UniqueName.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

namespace Tamber {

namespace {

std::mutex lastNameMutex;
std::string lastName;

std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[100];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return std::string(text, length);
}

} // namespace

std::string makeUniqueName()
{
    try
    {
        // Held through the sleep too, so a second caller waits here and then compares against the
        // name the first one stored.
        std::lock_guard lock(lastNameMutex);
        for (;;)
        {
            std::string name = localTimeText();
            if (name != lastName)
            {
                lastName = name;
                return name;
            }
            // Called at 10:00:00.3 with that second already used, the loop retries near 00.8 and
            // succeeds near 01.3.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    catch (...)
    {
        // An interrupted wait still yields a name; it is not remembered.
        return std::to_string(std::rand());
    }
}

} // namespace Tamber
