#pragma once

#include <QString>
#include <optional>

// The version line and the short diagnostics a user pastes into a support request: versions, the
// system, counts and states only, never an address, a subject, a text or a secret.
namespace corvella::app {

class AppModel;

// "0.1.0 (1)", a missing part as "?", and " · local <source>" for a local build.
QString appVersionText(const QString& shortVersion, const QString& build,
                       const std::optional<QString>& localSource = std::nullopt);

// Six lines joined by line feeds, none after the last.
QString diagnosticsText(AppModel& model, const QString& versionText);

} // namespace corvella::app
