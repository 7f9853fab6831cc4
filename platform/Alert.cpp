#include "platform/Alert.h"

#include "platform/AudioThread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace Platform {
namespace {

// Without a window system the message still has to reach the user.
class StandardErrorSink final : public AlertSink
{
public:
    int show(const AlertRequest& request) override
    {
        std::fprintf(stderr, "[%s] %s\n", request.title.c_str(), request.message.c_str());
        return 0;
    }
};

StandardErrorSink standardErrorSink;
std::atomic<AlertSink*> installedSink{nullptr};
std::atomic<std::uint64_t> askedAlerts{0};

thread_local const AlertHold* innermostHold = nullptr;
thread_local AlertWitness* innermostWitness = nullptr;

// Made when the library loads, before any sink or engine: it goes after them, so an
// alert told while they go still finds it.
AlertLog toldByTheProcess;

std::string lineOf(const AlertRequest& request)
{
    return request.title + ": " + request.message;
}

} // namespace

bool AlertLog::add(const AlertRequest& request)
{
    std::string line = lineOf(request);
    const std::lock_guard lock(mutex_);
    if (std::find(lines_.begin(), lines_.end(), line) != lines_.end())
        return false;
    lines_.push_back(std::move(line));
    return true;
}

std::vector<std::string> AlertLog::lines() const
{
    const std::lock_guard lock(mutex_);
    return lines_;
}

AlertHold::AlertHold(AlertLog* log) : log_(log), outer_(innermostHold)
{
    innermostHold = this;
}

AlertHold::~AlertHold()
{
    innermostHold = outer_;
}

const AlertHold* AlertHold::current() noexcept
{
    return innermostHold;
}

AlertWitness::AlertWitness(AlertLog& told) : told_(told), outer_(innermostWitness)
{
    innermostWitness = this;
}

AlertWitness::~AlertWitness()
{
    innermostWitness = outer_;
}

AlertWitness* AlertWitness::current() noexcept
{
    return innermostWitness;
}

void AlertWitness::asked(const AlertRequest& request)
{
    tellOnStandardError(request, told_);
    lines_.push_back(lineOf(request));
}

void tellOnStandardError(const AlertRequest& request, AlertLog& told)
{
    toldByTheProcess.add(request);
    if (told.add(request))
        std::fprintf(stderr, "[%s] %s\n", request.title.c_str(), request.message.c_str());
}

void tellWithoutWindow(const AlertRequest& request)
{
    if (toldByTheProcess.add(request))
        std::fprintf(stderr, "[%s] %s\n", request.title.c_str(), request.message.c_str());
    if (const AlertHold* hold = AlertHold::current(); hold != nullptr && hold->log() != nullptr)
        hold->log()->add(request);
}

void setAlertSink(AlertSink* sink)
{
    installedSink.store(sink, std::memory_order_release);
}

AlertSink& alertSink()
{
    auto* sink = installedSink.load(std::memory_order_acquire);
    return sink != nullptr ? *sink : standardErrorSink;
}

std::uint64_t alertsAsked() noexcept
{
    return askedAlerts.load(std::memory_order_acquire);
}

} // namespace Platform

namespace Tamber {

bool alert(std::string_view title, std::string_view message, unsigned level, bool withCancel)
{
    // A modal box would stall the audio; the caller gets the default answer, and
    // nothing is allocated for the request.
    if (Platform::AudioThread::isCurrent())
        return false;
    Platform::askedAlerts.fetch_add(1, std::memory_order_acq_rel);
    Platform::AlertRequest request{std::string(title), std::string(message), level, {"OK"}};
    if (withCancel)
        request.buttons.emplace_back("Cancel");
    if (Platform::AlertWitness* witness = Platform::AlertWitness::current())
        witness->asked(request);
    const int chosen = Platform::alertSink().show(request);
    // A dismissed confirmation must not go on as if OK had been chosen.
    return withCancel && chosen != 0;
}

int alertEx(const std::string& title, const std::string& message, unsigned level,
            const std::vector<std::string>& buttonLabels)
{
    if (Platform::AudioThread::isCurrent())
        return 0;
    Platform::askedAlerts.fetch_add(1, std::memory_order_acq_rel);
    Platform::AlertRequest request{title, message, level, buttonLabels};
    if (request.buttons.empty())
        request.buttons.emplace_back("OK");
    if (request.buttons.size() > 3)
        request.buttons.resize(3);
    if (Platform::AlertWitness* witness = Platform::AlertWitness::current())
        witness->asked(request);
    const int chosen = Platform::alertSink().show(request);
    // An answer that names no shown button is no choice: reading it as the default
    // button would take a dismissed question for a yes.
    return chosen >= 0 && chosen < static_cast<int>(request.buttons.size()) ? chosen : Platform::AlertSink::cancelled;
}

} // namespace Tamber
