#include "engine/face/progress/HostProgressNotifier.h"

#include "framework/events/LocalEvents.h"

#include <cmath>

namespace Znt {

HostProgressNotifier::HostProgressNotifier(Tamber::LocalEvents* hub)
{
    if (hub == nullptr)
        return;
    loadedSubscription = hub->sampleSetLoaded.subscribe([this](const std::string& uid, const std::string& name) {
        std::lock_guard lock(mutex);
        entries[uid] = Entry{name, 0.0f};
    });
    progressSubscription = hub->sampleLoadingProgress.subscribe([this](const std::string& uid, float fraction) {
        std::lock_guard lock(mutex);
        entries[uid].progress = fraction;
    });
    startedSubscription = hub->sampleSetLoadStarted.subscribe([this](const std::string& uid) {
        std::lock_guard lock(mutex);
        entries.erase(uid);
    });
}

HostProgressNotifier::~HostProgressNotifier() = default;

void HostProgressNotifier::update()
{
    enum class Call
    {
        none,
        start,
        progress,
        end
    };
    Call call = Call::none;
    std::string message;
    float average = 0.0f;
    {
        std::lock_guard lock(mutex);
        if (entries.empty())
            return;
        float sum = 0.0f;
        const Entry* chosen = nullptr;
        for (const auto& [uid, entry] : entries)
        {
            sum += entry.progress;
            if (chosen == nullptr || (entry.progress > std::floor(chosen->progress) && entry.progress < 1.0f))
                chosen = &entry;
        }
        const auto count = static_cast<float>(entries.size());
        message = chosen->message;
        if (sum >= count)
        {
            entries.clear();
            call = idle ? Call::none : Call::end;
            idle = true;
        }
        else if (idle)
        {
            call = Call::start;
            idle = false;
        }
        else
        {
            call = Call::progress;
            average = sum / count;
        }
    }
    switch (call)
    {
    case Call::start: onProgressStart(message); break;
    case Call::progress: onProgress(message, average); break;
    case Call::end: onProgressEnd(); break;
    case Call::none: break;
    }
}

bool HostProgressNotifier::isIdle() const
{
    std::lock_guard lock(mutex);
    return idle;
}

std::size_t HostProgressNotifier::getNumEntries() const
{
    std::lock_guard lock(mutex);
    return entries.size();
}

} // namespace Znt
