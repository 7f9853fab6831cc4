#include "host/analytics/Session.h"

namespace Analytics {

void Session::resetIdentity()
{
    identify({}, {});
}

} // namespace Analytics
