// Pure rules of the mail connectors: server settings, LOGIN refusals, bare addresses, folder names
// and the folder map.
#include "domain/server.h"
#include "imap/connect.h"
#include "imap/folders.h"

#include <gtest/gtest.h>

namespace corvella::imap {
namespace {

using domain::server::Security;
using domain::server::Server;
using imap::response::ListEntry;

// The settings the tests start from; they change one field at a time, so a refusal can be put down
// to that field.
Server valid() {
    return Server{"imap.example.org", 993, "smtp.example.org", 587, Security::starttls};
}

TEST(ServerSettings, HostRuleAndPorts) {
    EXPECT_TRUE(Server::validate(valid()).has_value());
    struct Case {
        const char* name;
        std::string host;
    };
    const Case bad[] = {
        {"no dot", "localhost"},
        {"leading hyphen", "-imap.example.org"},
        {"64-character label", std::string(64, 'a') + ".org"},
        {"trailing dot", "imap.example.org."},
        {"empty label", "imap..org"},
        {"underscore", "im_ap.example.org"},
        {"space", "imap .example.org"},
        {"too long", std::string(250, 'a') + ".org"},
    };
    for (const auto& c : bad) {
        // Each bad host is tried in both fields. Starting again from valid() before the second try
        // matters: with the bad IMAP host still in place, the SMTP check would pass without
        // proving anything.
        auto s = valid();
        s.imap_host = c.host;
        EXPECT_EQ(Server::validate(s).error(), "invalid_server") << c.name;
        s = valid();
        s.smtp_host = c.host;
        EXPECT_EQ(Server::validate(s).error(), "invalid_server") << c.name;
    }
    auto s = valid();
    // The longest label allowed, 63 characters; the table above has the same host with 64.
    s.imap_host = std::string(63, 'a') + ".org";
    EXPECT_TRUE(Server::validate(s).has_value());
    s = valid();
    s.imap_port = 0;
    EXPECT_FALSE(Server::validate(s).has_value());
    s = valid();
    s.smtp_port = 0;
    EXPECT_FALSE(Server::validate(s).has_value());
}

TEST(ServerSettings, Zoho) {
    Server zoho{"imappro.zoho.com.au", 993, "smtppro.zoho.com.au", 465, Security::tls};
    EXPECT_TRUE(Server::is_zoho(zoho));
    EXPECT_TRUE(Server::is_zoho(*Server::preset("zoho")));
    auto other_port = zoho;
    other_port.smtp_port = 587;
    EXPECT_FALSE(Server::is_zoho(other_port));
    auto other_suffix = zoho;
    // The IMAP host now ends in zoho.co.uk while the SMTP host still ends in zoho.com.au, and such
    // a pair does not count as Zoho. Ports must match too, and host names are compared with their
    // letter case.
    other_suffix.imap_host = "imappro.zoho.co.uk";
    EXPECT_FALSE(Server::is_zoho(other_suffix));
    auto capitals = zoho;
    capitals.smtp_host = "SMTPPRO.zoho.com.au";
    EXPECT_FALSE(Server::is_zoho(capitals));
}

TEST(ServerSettings, PresetsStoredRowsAndLogins) {
    EXPECT_EQ(Server::preset("outlook")->smtp_security, Security::starttls);
    EXPECT_EQ(Server::preset("gmail_password"), Server::gmail());
    // A name without a preset gives an empty result, so the caller must check before
    // dereferencing.
    EXPECT_FALSE(Server::preset("imap"));
    EXPECT_EQ(domain::server::parse_security("tls"), Security::tls);
    EXPECT_FALSE(domain::server::parse_security("TLS"));
    EXPECT_FALSE(domain::server::parse_security("ssl"));

    // A stored row holds the security as text, and reading it back gives the server together with
    // the user name. The round trip must lose nothing.
    const auto row = domain::server::server_record(valid(), "alice");
    EXPECT_EQ(row.smtp_security, "starttls");
    EXPECT_EQ(domain::server::server_from(row), (std::pair{valid(), std::string("alice")}));
    // Rows are validated again when read: a security word that parse_security does not know and a
    // port of 0 both give the same error as bad settings, instead of a server that cannot be used.
    auto ssl = row;
    ssl.smtp_security = "ssl";
    EXPECT_EQ(domain::server::server_from(ssl).error(), "invalid_server");
    auto port0 = row;
    port0.imap_port = 0;
    EXPECT_EQ(domain::server::server_from(port0).error(), "invalid_server");

    const auto outlook = domain::server::Login::outlook("a@b.org", "t");
    EXPECT_EQ(outlook.server, *Server::preset("outlook"));
    EXPECT_TRUE(outlook.server_keeps_sent);
    EXPECT_FALSE(outlook.gmail_api);
    // The two Gmail logins differ here: the one made by gmail() uses the API, the one made with a
    // password does not.
    EXPECT_TRUE(domain::server::Login::gmail("a@b.org", "t").gmail_api);
    EXPECT_FALSE(domain::server::Login::gmail_password("a@b.org", "p").gmail_api);
    const auto password = domain::server::Login::password("a@b.org", "user", valid(), "p");
    EXPECT_FALSE(password.server_keeps_sent);
    EXPECT_EQ(password.username, "user");
}

TEST(LoginRefusal, ReadsTheServersWords) {
    // The verdict imap_disabled takes the word IMAP together with wording that says it is off, in
    // either language and any letter case; "IMAP access denied" and "disabled account" each lack
    // one half and fall back to password_rejected. A temporary code is looked at first, so
    // [UNAVAILABLE] wins even when the text goes on to say IMAP is disabled. It counts only as the
    // whole bracketed code, which is why [UNAVAILABLEX] and a bare UNAVAILABLE change nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"[AUTHENTICATIONFAILED] Invalid credentials (Failure)", "password_rejected"},
        {"Application-specific password required", "password_rejected"},
        {"[ALERT] Your account is not enabled for IMAP use.", "imap_disabled"},
        {"IMAP access denied", "password_rejected"},
        {"ACESSO IMAP DESATIVADO", "imap_disabled"},
        {"Imap is Disabled for this user", "imap_disabled"},
        {"IMAP não habilitado", "imap_disabled"},
        {"IMAP use not permitted", "imap_disabled"},
        {"disabled account", "password_rejected"},
        // RFC 5530's temporary codes: the server could not check the password, so it is not wrong.
        {"[UNAVAILABLE] Temporary authentication failure", "autenticação IMAP falhou"},
        {"[INUSE] Mailbox is locked by another session", "autenticação IMAP falhou"},
        {"[LIMIT] Too many connections", "autenticação IMAP falhou"},
        {"[serverbug] Internal error occurred", "autenticação IMAP falhou"},
        {"[UNAVAILABLE] IMAP is disabled for this account", "autenticação IMAP falhou"},
        {"[AUTHENTICATIONFAILED] Temporary authentication failure", "password_rejected"},
        {"[UNAVAILABLEX] Invalid credentials", "password_rejected"},
        {"Server UNAVAILABLE", "password_rejected"},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(imap::login_refusal(text), code) << text;
}

TEST(BareAddress, RefusesDisplayNamesAndControls) {
    // Being strict about display names must not cost unusual but valid forms: a plus tag, letters
    // outside ASCII, a quoted local part with a space, and an address literal in brackets.
    for (const char* ok : {"alice@example.org", "a.b+tag@sub.example.org", "josé@exemplo.com.br",
                           "\"a b\"@x.org", "u@[127.0.0.1]"})
        EXPECT_TRUE(imap::validate_address(ok).has_value()) << ok;
    // Besides tab, newline and DEL, the controls include U+0085, which arrives as the two bytes C2
    // 85 and would slip past a check of single ASCII bytes. The byte FF is never valid UTF-8.
    for (const char* bad :
         {"Alice <alice@example.org>", "<alice@example.org>", "alice.example.org", "alice@", "@example.org",
          "ali\tce@example.org", "alice@example.org\n", "alice\x7F@example.org", "alice\xC2\x85@example.org",
          "a..b@example.org", "alice@exa mple.org", "\xFF@x.org"}) {
        const auto r = imap::validate_address(bad);
        // Stops here if an address was accepted, since error() may only be asked of a result that
        // holds one.
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error(), "informe um endereço de e-mail válido, sem nome de exibição");
    }
}

TEST(FolderNames, ModifiedUtf7Display) {
    // A run from "&" to "-" holds UTF-16 in base64. AOk gives 18 bits: 00 E9, which is "é", and
    // two spare bits that must be zero. AOl sets one of them, so the whole run is dropped and the
    // text around it stays. An "&" whose run is never closed, as in A&B, is kept as it stands, and
    // "&-" means a plain "&".
    const std::pair<const char*, const char*> cases[] = {
        {"Entr&AOk-e", "Entrée"},
        {"Caixa &- Arquivo", "Caixa & Arquivo"},
        {"A&B", "A&B"},
        {"&Jjo-!", "☺!"},
        {"X&AOk=-Y", "XY"},               // "=" is never valid
        {"X&AOl-Y", "XY"},                // non-zero leftover bits
        {"X&AO*-Y", "XY"},                // outside the alphabet
        {"&2D3eAA-", "\xF0\x9F\x98\x80"}, // a surrogate pair
        {"&2D0-", "\xEF\xBF\xBD"},        // an unpaired surrogate
        {"&AOkA-", "é"},                  // three bytes: the odd one is dropped
        {"Ol\xC3\xA1", "Ol\xC3\xA1"},     // raw UTF-8 stays
        {"&ZeVnLIqe-", "日本語"},
        {"a,b&AOk,-", "a,bé"}, // "," stands for "/" inside a run only
    };
    for (const auto& [raw, shown] : cases)
        EXPECT_EQ(imap::folders::display_name(raw), shown) << raw;
}

// Every entry gets "." as its delimiter, even where a name contains "/". In these tests a slash is
// thus an ordinary character of the name.
std::vector<ListEntry> list(std::initializer_list<std::pair<const char*, std::vector<std::string>>> entries) {
    std::vector<ListEntry> out;
    for (const auto& [name, attributes] : entries)
        out.push_back(ListEntry{attributes, '.', name});
    return out;
}

TEST(FolderMap, SpecialFoldersPrefixAndOrder) {
    auto nested =
        imap::folders::Folders::from_list(list({{"INBOX", {}}, {"INBOX.Sent", {}}, {"INBOX.Lixeira", {}}}));
    // The prefix is set because every other folder lies under INBOX, and state_name puts it before
    // the app's own folder. Sent is recognised by its name alone, whereas Lixeira becomes the
    // trash only once it carries \Trash.
    EXPECT_EQ(nested.prefix, "INBOX.");
    EXPECT_EQ(nested.sent, "INBOX.Sent");
    EXPECT_FALSE(nested.trash);
    EXPECT_EQ(imap::folders::Folders::state_name(nested), "INBOX.Corvella");
    auto with_trash = imap::folders::Folders::from_list(
        list({{"INBOX", {}}, {"INBOX.Sent", {}}, {"INBOX.Lixeira", {"\\Trash"}}}));
    EXPECT_EQ(with_trash.trash, "INBOX.Lixeira");

    // INBOX alone does not show that folders have to live beneath it, so there is no prefix. Nor
    // is there one when the parent is spelled "Inbox", unlike the INBOX in the same list.
    EXPECT_EQ(imap::folders::Folders::from_list(list({{"INBOX", {}}})).prefix, "");
    EXPECT_EQ(imap::folders::Folders::from_list(list({{"INBOX", {}}, {"Inbox.Work", {}}})).prefix, "");
    EXPECT_EQ(imap::folders::Folders::state_name(imap::folders::Folders::from_list({})), "Corvella");

    auto flat = imap::folders::Folders::from_list(list({{"INBOX", {}},
                                                        {"Archive", {}},
                                                        {"Archives", {}},
                                                        {"zeta", {}},
                                                        {"&AME-lbum", {}},
                                                        {"alpha", {}},
                                                        {"Junk", {}},
                                                        {"Spam", {"\\Junk"}},
                                                        {"[Gmail]/All Mail", {"\\All", "\\HasNoChildren"}},
                                                        {"[Gmail]/Important", {"\\IMPORTANT"}},
                                                        {"corvella", {}},
                                                        {"Corvella/Sub", {}},
                                                        {"lixo eletr&APQ-nico", {}}}));
    EXPECT_EQ(flat.archive, "Archive");
    // The \Junk attribute beats the name: Spam is chosen, and the folder called Junk stays in the
    // ordinary list.
    EXPECT_EQ(flat.spam, "Spam");
    EXPECT_EQ(flat.all, "[Gmail]/All Mail");
    EXPECT_EQ(flat.label, "corvella");
    // Special folders and the one marked as important are left out. The rest is sorted by the name
    // shown, ignoring case, but kept in its raw form: "&AME-lbum" is shown as "Álbum" and comes
    // after zeta, while its raw "&" would have put it first.
    EXPECT_EQ(flat.folders, (std::vector<std::string>{"alpha", "Archives", "Corvella/Sub", "Junk",
                                                      "lixo eletr&APQ-nico", "zeta", "&AME-lbum"}));
}

TEST(FolderMap, HiddenFolders) {
    // Calendar and Notas are hidden only as whole names, at the top or under INBOX, so Calendars
    // and Notas 2025 stay. Gone cannot be selected, but \Noinferiors only rules out subfolders, so
    // Kids is shown. Keep is missing from the result because it is passed in as a special folder.
    const auto shown = imap::folders::visible_folders(list({{"INBOX/Calendar", {}},
                                                            {"Calendar", {}},
                                                            {"Notas", {}},
                                                            {"Calendars", {}},
                                                            {"Notas 2025", {}},
                                                            {"Gone", {"\\Noselect"}},
                                                            {"Kids", {"\\Noinferiors", "\\Marked"}},
                                                            {"inbox", {}},
                                                            {"INBOX.corvella", {}},
                                                            {"Keep", {}}}),
                                                      imap::folders::SpecialNames{{}, {}, {}, {"Keep"}, {}});
    // The order is that of the list passed in, with no sorting; by name, Kids would come second.
    EXPECT_EQ(shown, (std::vector<std::string>{"Calendars", "Notas 2025", "Kids"}));
}

TEST(Moving, FinalFailures) {
    for (const char* code :
         {"move_unsupported", "folder_missing", "trash_missing", "spam_missing", "message_moved"})
        EXPECT_TRUE(imap::folders::permanent(code)) << code;
    // These may succeed on another attempt, and so may any text that is not a known code, such as
    // the network timeout message.
    for (const char* code : {"copy_failed", "move_failed", "store_failed", "expunge_failed", "LIST falhou",
                             "CAPABILITY falhou", "tempo limite de rede; nenhuma tentativa automática"})
        EXPECT_FALSE(imap::folders::permanent(code)) << code;
    // The label is recognised in any letter case and directly under INBOX, but not under another
    // parent such as Work.
    EXPECT_TRUE(imap::folders::is_app_label("inbox.CORVELLA"));
    EXPECT_FALSE(imap::folders::is_app_label("Work.Corvella"));
}

} // namespace
} // namespace corvella::imap
