/*
 * Checks the new-mail pane's rules as plain functions: each test passes values straight to
 * NewMailRules and compares what comes back, with no model or engine started. The content and send
 * rules run through tables of named cases, while the title, addressee, label and body rules are
 * checked with single calls. The last test covers Qt's own Portuguese list joining instead.
 */
#include "composer/NewMailRules.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

// A blank subject, even one of spaces and a tab, gives the default title, but any other subject
// comes back untrimmed. The first argument wins over the subject: with true, "Olá" is ignored.
TEST(NewMailRules, Title) {
    EXPECT_EQ(NewMailRules::title(false, ""), "Nova conversa");
    EXPECT_EQ(NewMailRules::title(false, " \t "), "Nova conversa");
    EXPECT_EQ(NewMailRules::title(false, " Olá"), " Olá"); // the subject as typed
    EXPECT_EQ(NewMailRules::title(true, "Olá"), "Revisar e enviar");
}

TEST(NewMailRules, HasContent) {
    using C = NewMailRules::Content;
    const struct {
        const char* name;
        C content;
        bool asks;
    } cases[] = {
        {"fresh", C{}, false},
        {"only spaces in the subject", C{.subject = "   "}, false},
        {"a subject", C{.subject = " a"}, true},
        {"only a Cc", C{.cc = {"a@x"}}, true},
        {"only a Bcc", C{.bcc = {"a@x"}}, true},
        {"only line breaks", C{.body = "\n\n "}, false},
        {"a body", C{.body = "oi"}, true},
        {"a file", C{.files = 1}, true},
        {"sent", C{.sent = true, .to = {"a@x"}, .body = "oi"}, false},
        {"a prepared mail never asks", C{.prepared = true, .to = {"a@x"}, .body = "oi", .files = 2}, false},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every failing row, and the streamed
    // name tells which.
    for (const auto& c : cases)
        EXPECT_EQ(NewMailRules::hasContent(c.content), c.asks) << c.name;
}

TEST(NewMailRules, CanSend) {
    using S = NewMailRules::Sendable;
    // The sendable baseline. Each refused row below departs from it in a single respect, so a
    // failure points at one condition.
    const S ready{.knownAccount = true, .hasRecipients = true, .body = "oi"};
    EXPECT_TRUE(NewMailRules::canSend(ready));
    const struct {
        const char* name;
        S s;
        bool can;
    } cases[] = {
        {"no account", S{.hasRecipients = true, .body = "oi"}, false},
        {"sending", S{.knownAccount = true, .sending = true, .hasRecipients = true, .body = "oi"}, false},
        {"a picture is being stored",
         S{.knownAccount = true, .imageBusy = true, .hasRecipients = true, .body = "oi"}, false},
        {"signed out", S{.knownAccount = true, .blocked = true, .hasRecipients = true, .body = "oi"}, false},
        {"copies alone", S{.knownAccount = true, .body = "oi"}, false},
        {"a file on its way", S{.knownAccount = true, .hasRecipients = true, .adding = 1, .body = "oi"},
         false},
        {"downloading", S{.knownAccount = true, .hasRecipients = true, .loadingForward = true, .body = "oi"},
         false},
        {"message files failed",
         S{.knownAccount = true, .hasRecipients = true, .sourceAttachmentError = true, .body = "oi"}, false},
        {"line breaks only", S{.knownAccount = true, .hasRecipients = true, .body = "\n\n"}, false},
        {"line breaks and a forward",
         S{.knownAccount = true, .hasRecipients = true, .body = "\n\n", .forwarded = true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewMailRules::canSend(c.s), c.can) << c.name;
}

TEST(NewMailRules, FirstAddressee) {
    EXPECT_EQ(NewMailRules::firstAddressee({}), std::nullopt);
    // Only the first entry counts: its display name is returned without the quotes, and "b@x" is
    // ignored. With no name, the bare address is used, stripped of its angle brackets.
    EXPECT_EQ(NewMailRules::firstAddressee({"\"Ana Lima\" <a@x>", "b@x"}),
              std::optional<QString>("Ana Lima"));
    EXPECT_EQ(NewMailRules::firstAddressee({"a@x"}), std::optional<QString>("a@x"));
    EXPECT_EQ(NewMailRules::firstAddressee({"<a@x>"}), std::optional<QString>("a@x"));
}

TEST(NewMailRules, SendLabelAndBody) {
    EXPECT_EQ(NewMailRules::sendLabel(true, QString("Trabalho")), "Agendar");
    EXPECT_EQ(NewMailRules::sendLabel(false, QString("Trabalho")), "Enviar via Trabalho");
    EXPECT_EQ(NewMailRules::sendLabel(false, std::nullopt), "Enviar");
    EXPECT_EQ(NewMailRules::composedBody("oi", std::nullopt, std::nullopt), "oi");
    // Body, signature and quote are joined by blank lines, the signature under a "-- " line. An
    // empty body keeps the leading blank line, as the next case shows.
    EXPECT_EQ(NewMailRules::composedBody("oi", QString("Ana"), QString("> q")), "oi\n\n-- \nAna\n\n> q");
    EXPECT_EQ(NewMailRules::composedBody("", QString("Ana"), QString("> q")), "\n\n-- \nAna\n\n> q");
    // A line break is not among the trimmed characters, so the final "\n" stays and shields the
    // space before it.
    EXPECT_EQ(NewMailRules::trimSpacesAndTabs("  \tAssunto \n"), "Assunto \n");
}

TEST(NewMailRules, SkippedNamesAsAPortugueseList) {
    // This changes the default for the whole process and is not restored, though the checks here
    // use their own locale object.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    EXPECT_EQ(pt.createSeparatedList({"a", "b", "c"}), "a, b e c");
    EXPECT_EQ(pt.createSeparatedList({"a"}), "a");
}

} // namespace
