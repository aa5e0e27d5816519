#pragma once

#include <QString>

// The sentences and phrases shown for the engine's snake_case failure codes of sending, attaching
// and downloading. Codes compare whole and case-sensitively; every code, the empty one too, has a
// text.
namespace corvella::app {

// The short lower-case reason shown under a failed outbox message for the failure code that the
// engine stored on it; "motivo desconhecido" for any code without its own text.
QString sendFailureReason(const QString& code);

// A failed send or composer action; codes beginning "attachment_" take attachmentErrorMessage.
QString sendErrorMessage(const QString& code);
// A failed attachment operation of the composer.
QString attachmentErrorMessage(const QString& code);
// A failed opening or saving of a received message's attachment.
QString downloadErrorMessage(const QString& code);

// The total size that the attachments of one message may have, in bytes.
constexpr qint64 attachmentLimitBytes = 18LL * 1024 * 1024;

} // namespace corvella::app
