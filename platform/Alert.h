#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/** One modal alert as the system asks for it. */
struct AlertRequest
{
    std::string title;
    std::string message;
    unsigned level = 0;               ///< 0 informational, 1 caution, 2 stop
    std::vector<std::string> buttons; ///< first is the default button; never empty
};

// Where the system's message boxes go: a modal window in the product, a recorder in
// tests, standard error in the offline renderer.
class AlertSink
{
public:
    /** What show answers for an alert dismissed without a button, as the system reports it. */
    static constexpr int cancelled = 3;

    virtual ~AlertSink() = default;

    /** Shows the alert and answers the index of the chosen button, or cancelled. */
    virtual int show(const AlertRequest& request) = 0;
};

// The messages an instance told without a window, for its editor to show: each text
// once, in the order told.
//
// Threads: any.
class AlertLog
{
public:
    /** Keeps the request's message; false when the log holds it already. */
    bool add(const AlertRequest& request);

    /** Every message kept, one "title: message" line each. */
    std::vector<std::string> lines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// While one lives on a thread, the product's alerts asked on that thread open no
// window: they are told (tellWithoutWindow) and the default button answers. An
// instance holds its alerts while a host makes it and while its editor opens, so that
// neither waits for a click nor puts a window up that the host did not ask for.
// Holds nest; the innermost one's log keeps the messages.
class AlertHold
{
public:
    /** Holds the calling thread's alerts; log, when given, keeps them. */
    explicit AlertHold(AlertLog* log = nullptr);
    ~AlertHold();

    AlertHold(const AlertHold&) = delete;
    AlertHold& operator=(const AlertHold&) = delete;

    /** The calling thread's innermost hold, or null. */
    static const AlertHold* current() noexcept;

    /** The log that keeps this hold's messages, or null. */
    AlertLog* log() const noexcept { return log_; }

private:
    AlertLog* log_;
    const AlertHold* outer_;
};

// While one lives on a thread, every alert asked on that thread (shown in a window or
// told without one) is said on standard error once per its log, the told lines of one
// instance, instead of once per process, and kept for the caller: what a host's state
// was refused for is then said by each instance that meets it, and shown in its editor.
// Witnesses nest; the innermost one keeps the alerts. The audio thread asks none.
class AlertWitness
{
public:
    /** Witnesses the calling thread's alerts; told keeps what its instance said on standard error. */
    explicit AlertWitness(AlertLog& told);
    ~AlertWitness();

    AlertWitness(const AlertWitness&) = delete;
    AlertWitness& operator=(const AlertWitness&) = delete;

    /** The calling thread's innermost witness, or null. */
    static AlertWitness* current() noexcept;

    /** An alert asked while it lives: said on standard error (once per told log) and kept. */
    void asked(const AlertRequest& request);

    /** The alerts asked while it lived, one "title: message" line each, in the order asked. */
    const std::vector<std::string>& lines() const noexcept { return lines_; }

private:
    AlertLog& told_;
    std::vector<std::string> lines_;
    AlertWitness* outer_;
};

/**
 * Tells a message that no window shows: on standard error the first time the process
 * tells its text (a host's scan and its instances meet the same missing file over and
 * over), and into the log of the calling thread's hold, if any.
 */
void tellWithoutWindow(const AlertRequest& request);

/**
 * Says request on standard error the first time told (the lines one instance said there)
 * meets its text: each instance that meets a fault says it, where tellWithoutWindow says a
 * text once per process. The process counts it as told, so that no sink says it again.
 */
void tellOnStandardError(const AlertRequest& request, AlertLog& told);

/** Installs the sink every alert goes to; null restores the standard-error sink. */
void setAlertSink(AlertSink* sink);

/**
 * How many alerts the process has asked for so far, shown or told: a caller that must
 * say something when a step failed in silence compares it before and after. Any thread.
 */
std::uint64_t alertsAsked() noexcept;

/** The sink currently installed. */
AlertSink& alertSink();

} // namespace Platform

namespace Tamber {

/**
 * A modal alert with one default button and, when asked, a "Cancel" button.
 * Answers true only when a "Cancel" was offered and the user did not choose the
 * default button ("Cancel", or the alert dismissed). Takes text objects and plain
 * character strings alike. Refused on an audio thread (nothing shown, false).
 */
bool alert(std::string_view title, std::string_view message, unsigned level = 0, bool withCancel = false);

/**
 * A modal alert with up to three buttons: the default, the alternate and the other.
 * Answers the chosen button's index (0, 1 or 2), or AlertSink::cancelled (3) when the
 * alert was dismissed without one; an empty label list shows a single "OK".
 * Refused on an audio thread (nothing shown, 0).
 */
int alertEx(const std::string& title, const std::string& message, unsigned level,
            const std::vector<std::string>& buttonLabels);

} // namespace Tamber
