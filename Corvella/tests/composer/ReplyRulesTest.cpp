/*
 * Builds small threads in memory and checks three reply decisions: which message is answered, who
 * receives the answer and how its subject reads. The recipient and subject checks are tables of
 * inputs and exact results, so order and spelling count as well as content. Whether a message is
 * the user's own comes from a flag given to the helper, independent of the sender address, and the
 * recipient rules get the user's address as a separate argument.
 */
#include "model/compose/ReplyRules.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;

namespace {

using Texts = std::vector<QString>;

QList<MailAddress> addresses(std::initializer_list<const char*> list) {
    QList<MailAddress> out;
    for (const char* a : list)
        out.append({QString(), QString::fromUtf8(a)});
    return out;
}

// self is not worked out from sender: a message may carry my address and still count as somebody
// else's, which the last recipient row relies on.
MailMessage mail(const char* id, const char* sender, std::initializer_list<const char*> to,
                 std::initializer_list<const char*> cc = {}, std::initializer_list<const char*> replyTo = {},
                 bool self = false) {
    MailMessage m;
    m.id = QString::fromUtf8(id);
    m.senderAddress = QString::fromUtf8(sender);
    m.to = addresses(to);
    m.cc = addresses(cc);
    m.replyTo = addresses(replyTo);
    m.authorSelf = self;
    return m;
}

const QString me = QStringLiteral("eu@x.example");

TEST(ReplyTarget, LatestMessageOfSomebodyElse) {
    EXPECT_FALSE(replyTarget({}));
    const std::vector<MailMessage> thread{mail("1", "a@x", {"eu@x.example"}),
                                          mail("2", "b@x", {"eu@x.example"}),
                                          mail("3", "eu@x.example", {"b@x"}, {}, {}, true)};
    // Message 3 is the latest but my own, so the answer goes to message 2.
    EXPECT_EQ(replyTarget(thread)->id, "2");
    const std::vector<MailMessage> own{mail("1", "eu@x.example", {"a@x"}, {}, {}, true),
                                       mail("2", "eu@x.example", {"b@x"}, {}, {}, true)};
    // With nobody else in the thread, the last message is taken even though it is mine.
    EXPECT_EQ(replyTarget(own)->id, "2");
}

TEST(ReplyRecipients, Table) {
    // My address stands in both To and Cc, in two spellings; reply all must drop both.
    const MailMessage wide = mail("1", "a@x", {"eu@x.example", "b@x", "c@x"}, {"d@x", "EU@x.example"});
    // In the case-folding row the sender Ana@X comes first, so ana@x is a repeat; B@x stays and
    // b@X goes; from Cc only e@x is new.
    const struct {
        const char* name;
        std::vector<MailMessage> messages;
        ReplyMode mode;
        Texts to;
        Texts cc;
    } cases[] = {
        {"no messages", {}, ReplyMode::replyAll, {}, {}},
        {"reply all", {wide}, ReplyMode::replyAll, {"a@x", "b@x", "c@x"}, {"d@x"}},
        {"reply", {wide}, ReplyMode::reply, {"a@x"}, {}},
        {"reply-to wins over the sender",
         {mail("1", "a@x", {"eu@x.example"}, {}, {"lista@x", "r@x"})},
         ReplyMode::reply,
         {"lista@x", "r@x"},
         {}},
        {"case-folded repeats keep the first spelling; To never repeats in Cc",
         {mail("1", "Ana@X", {"ana@x", "B@x", "b@X"}, {"b@x", "ANA@x", "e@x"})},
         ReplyMode::replyAll,
         {"Ana@X", "B@x"},
         {"e@x"}},
        {"own conversation: the To of the last message without me",
         {mail("1", "eu@x.example", {"z@x"}, {}, {}, true),
          mail("2", "eu@x.example", {"Eu@X.example", "b@x"}, {"c@x"}, {}, true)},
         ReplyMode::replyAll,
         {"b@x"},
         {"c@x"}},
        {"own mail only to myself is answered to myself",
         {mail("1", "eu@x.example", {"EU@x.example"}, {}, {}, true)},
         ReplyMode::reply,
         {"eu@x.example"},
         {}},
        {"empty texts dropped, blanks kept",
         {mail("1", "a@x", {"", "  ", "b@x"})},
         ReplyMode::replyAll,
         {"a@x", "  ", "b@x"},
         {}},
        {"my own address as sender of another's copy",
         {mail("1", "EU@x.example", {"b@x"})},
         ReplyMode::reply,
         {"eu@x.example"},
         {}},
    };
    for (const auto& c : cases) {
        const auto r = replyRecipients(c.messages, me, c.mode);
        EXPECT_EQ(r.to, c.to) << c.name;
        EXPECT_EQ(r.cc, c.cc) << c.name;
    }
}

TEST(ReplySubject, Table) {
    // Re, Res, Aw and Sv count as reply prefixes in any case, also with a blank before the colon.
    // Spaces and tabs are trimmed at the ends but a line feed is not, so "\nRe: x" gets a second
    // prefix.
    const struct {
        const char* subject;
        const char* expected;
    } cases[] = {
        {"", "Re: "},
        {"Contrato", "Re: Contrato"},
        {"  \tContrato \t", "Re: Contrato"},
        {"Re: Contrato", "Re: Contrato"},
        {"RE:Contrato", "RE:Contrato"},
        {"  RES : x", "RES : x"},
        {"aw: x", "aw: x"},
        {"Sv\t: x", "Sv\t: x"},
        {"Fwd: x", "Re: Fwd: x"},
        {"Enc: x", "Re: Enc: x"},
        {"Rex: x", "Re: Rex: x"},
        {"\nRe: x", "Re: \nRe: x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replySubject(QString::fromUtf8(c.subject)), QString::fromUtf8(c.expected)) << c.subject;
}

} // namespace
