#pragma once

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

/** Installs the sink every alert goes to; null restores the standard-error sink. */
void setAlertSink(AlertSink* sink);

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
