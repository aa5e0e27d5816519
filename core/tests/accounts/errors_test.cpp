/*
 * Checks how ui_error turns an error text into a code the screens can word. A known code passes
 * unchanged, two exact Portuguese sentences become codes of their own, texts that start with ai_
 * or text_ pass as they are, and the other texts tried here become network_failed. The first and
 * last tests share kScreenCodes, a hand-kept copy of the agreed codes, so a code added to or
 * dropped from the normaliser has to be changed here as well.
 */
#include "accounts/errors.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace corvella::accounts {
namespace {

// The codes the screens word, written down here independently of the normaliser's own list.
const std::vector<std::string> kScreenCodes = {"action_busy",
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
                                               "wrong_account"};

// The counts and the loop catch different mistakes. The loop finds a listed code that ui_error
// does not keep, but it cannot see a code that only kept_codes() has; that one shows as a size of
// 64 instead of 63.
TEST(UiError, KeepsEveryCodeTheScreensWord) {
    // Stops the test if the list in this file has itself lost or gained an entry, since the checks
    // below would then measure against the wrong set.
    ASSERT_EQ(kScreenCodes.size(), 63u);
    EXPECT_EQ(kept_codes().size(), 63u);
    for (const auto& code : kScreenCodes)
        EXPECT_EQ(ui_error(code), code);
}

// Whole texts match with no trimming and no case folding: a capital P, a final full stop or one
// space beside busy is enough to lose the match and end as network_failed.
TEST(UiError, MapsTextsByTheirExactBytes) {
    // The prefix rows need the underscore: ai_ passes even with nothing after it, while ai and
    // AI_failed do not. gmail_unavailable and logout_failed look like codes but are not in the
    // kept list. The last row gives the length 5 so that the zero byte after busy belongs to the
    // string; without it the text would end at busy and be kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"permissão IMAP/SMTP não concedida pelo Google", "scope_denied"},
        {"autorização Google recusada pelo usuário", "authorization_denied"},
        {"Permissão IMAP/SMTP não concedida pelo Google", "network_failed"},
        {"autorização Google recusada pelo usuário.", "network_failed"},
        {"ai_", "ai_"},
        {"ai_unreachable", "ai_unreachable"},
        {"ai", "network_failed"},
        {"AI_failed", "network_failed"},
        {"text_", "text_"},
        {"text_timeout", "text_timeout"},
        {"text", "network_failed"},
        {"", "network_failed"},
        {"busy", "busy"},
        {"Busy", "network_failed"},
        {"busy!", "network_failed"},
        {"busy ", "network_failed"},
        {" busy", "network_failed"},
        {"gmail_unavailable", "network_failed"},
        {"gmail_not_found", "network_failed"},
        {"logout_failed", "network_failed"},
        {"tempo limite de rede; nenhuma tentativa automática", "network_failed"},
        {"network_failed", "network_failed"},
        {std::string("busy\0", 5), "network_failed"},
    };
    // Many rows expect the same code, so the input is printed to tell which row broke.
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(ui_error(given), expected) << given;
}

// This holds because each result maps to itself: scope_denied and authorization_denied are kept
// codes, prefixed texts pass again, and network_failed, which is not in the list, still answers
// itself. For busy! the first pass gives network_failed and the second leaves it so.
TEST(UiError, NormalisingTwiceEqualsNormalisingOnce) {
    std::vector<std::string> inputs = kScreenCodes;
    // Adds inputs for the paths the kept codes do not take: both sentences, both prefixes, near
    // misses and unknown text.
    for (auto extra :
         {"permissão IMAP/SMTP não concedida pelo Google", "autorização Google recusada pelo usuário", "ai_",
          "text_x", "text", "", "Busy", "busy!", "qualquer coisa"})
        inputs.emplace_back(extra);
    for (const auto& input : inputs)
        EXPECT_EQ(ui_error(ui_error(input)), ui_error(input)) << input;
}

} // namespace
} // namespace corvella::accounts
