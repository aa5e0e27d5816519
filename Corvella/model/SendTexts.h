#pragma once

#include <QString>

namespace corvella::app {

// The short lower-case reason shown under a failed outbox message for the failure code that the
// engine stored on it; "motivo desconhecido" for any code without its own text.
QString sendFailureReason(const QString& code);

} // namespace corvella::app
