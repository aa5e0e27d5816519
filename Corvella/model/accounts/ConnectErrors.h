#pragma once

#include "model/accounts/Provider.h"

#include <QString>
#include <optional>

namespace corvella::app {

// The sentence for the failure code of an account command, never empty. The code is compared
// exactly; with the provider gmailPassword six codes get Google's own wording; any unknown code
// gets the network sentence.
QString connectErrorMessage(const QString& code, std::optional<Provider> provider);

} // namespace corvella::app
