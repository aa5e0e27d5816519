#include "accounts/errors.h"

#include <algorithm>
#include <array>

namespace corvella::accounts {

namespace {

// Sorted, so a lookup is a binary search. "attachment_empty" and "authorization_denied" are kept
// although the first list of the screens' codes left them out: the composer words the first, the
// account screens the second, and the normaliser itself answers "authorization_denied" below, so
// leaving it out would turn it into "network_failed" on a second pass.
constexpr std::array<std::string_view, 63> kKept = {
    "action_busy",
    "already_connected",
    "attachment_blocked",
    "attachment_empty",
    "attachment_missing",
    "attachment_too_large",
    "authorization_denied",
    "authorization_failed",
    "authorization_timeout",
    "body_too_large",
    "browser_failed",
    "busy",
    "callback_unavailable",
    "cancelled",
    "credential_unavailable",
    "download_failed",
    "empty_body",
    "empty_query",
    "file_failed",
    "gmail_api_disabled",
    "gmail_app_password_invalid",
    "gmail_forbidden",
    "gmail_rate_limited",
    "google_not_configured",
    "identity_failed",
    "idle_unavailable",
    "imap_disabled",
    "imap_unreachable",
    "invalid_address",
    "invalid_alias",
    "invalid_answer",
    "invalid_folder",
    "invalid_label",
    "invalid_pref",
    "invalid_recipient",
    "invalid_rule",
    "invalid_sender",
    "invalid_server",
    "invalid_signature",
    "invalid_subject",
    "invalid_template",
    "invalid_time",
    "invite_missing",
    "message_moved",
    "microsoft_not_configured",
    "no_recipient",
    "not_connected",
    "password_rejected",
    "refresh_failed",
    "refresh_missing",
    "scope_denied",
    "send_uncertain",
    "session_expired",
    "smtp_rejected",
    "smtp_unreachable",
    "spam_missing",
    "storage_failed",
    "too_late",
    "too_many_recipients",
    "unsupported_provider",
    "verify_before_send",
    "verify_unavailable",
    "wrong_account",
};

static_assert(std::ranges::is_sorted(kKept));

} // namespace

std::span<const std::string_view> kept_codes() {
    return kKept;
}

std::string ui_error(std::string_view failure) {
    if (std::ranges::binary_search(kKept, failure))
        return std::string(failure);
    if (failure == "permissão IMAP/SMTP não concedida pelo Google")
        return "scope_denied";
    if (failure == "autorização Google recusada pelo usuário")
        return "authorization_denied";
    if ((failure.size() >= 5 && failure.starts_with("text_")) ||
        (failure.size() >= 3 && failure.starts_with("ai_")))
        return std::string(failure);
    return "network_failed";
}

} // namespace corvella::accounts
