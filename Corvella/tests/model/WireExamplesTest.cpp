// The application's decoders against the shared examples in tests/wire/, which the engine's tests
// prove to be exactly what its writers produce. A key spelt differently on the two sides fails here
// (a required key is missing, or an optional field stays absent where the example has a value).

#include "model/accounts/Identities.h"
#include "model/compose/DraftPayload.h"
#include "model/compose/Forwarding.h"
#include "model/mail/OperationRecords.h"
#include "model/session/AIRecords.h"
#include "model/session/JsonReader.h"
#include "model/session/MailRecords.h"
#include "model/session/MailRule.h"
#include "model/session/RemoteDrafts.h"
#include "model/session/SendRequests.h"
#include "model/session/Subscription.h"
#include "model/session/TaskRecords.h"
#include "model/turns/TurnAlerts.h"
#include "tests/support/TestSupport.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

using namespace corvella::app;
using Ordered = nlohmann::ordered_json;

namespace {

// The file is opened and parsed anew on each call, so no test can change what another one sees. A
// file that cannot be opened throws, which GoogleTest reports as a failure of the running test.
// The ordered JSON type matters: the default one sorts object keys, and the bytes written back
// from it would no longer have the engine's key order.
Ordered examples(const char* file) {
    std::ifstream in(std::string(CORVELLA_WIRE_EXAMPLES) + "/" + file);
    if (!in)
        throw std::runtime_error(std::string("missing wire example ") + file);
    return Ordered::parse(in);
}

// The example's bytes as the engine sends them: compact, keys in the written order.
QByteArray reply(const char* file, const char* name) {
    // A misspelt example name makes at() throw instead of yielding a null reply that some decoders
    // would accept. Called without an indent, dump() writes no whitespace and leaves accented
    // letters as UTF-8.
    return QByteArray::fromStdString(examples(file).at(name).dump());
}

// Decodes one named example with the given reader. A failure is recorded here with the decoder's
// own description, but the failed result is still returned, so callers have to test it before they
// dereference it.
template <class F> auto decoded(const char* file, const char* name, F&& read) {
    auto result = json::decodeReply(reply(file, name), std::forward<F>(read));
    if (!result)
        ADD_FAILURE() << file << " \"" << name << "\": " << result.error().describe().toStdString();
    return result;
}

// Falls back to an empty message when decoding fails. The failure is already recorded by then, and
// the caller can go on comparing fields without dereferencing an absent result.
MailMessage message(const char* name) {
    auto m = decoded("message.json", name, readMailMessage);
    return m ? *m : MailMessage{};
}

// Every optional field of a record, by its key: an example that holds a value there must decode with
// the field present, and null with it absent.
template <class R> using Presence = std::pair<const char*, std::function<bool(const R&)>>;

// Runs the presence checks over every example in the file, so an example added there is covered
// without touching the tests. It compares presence only; wrong or swapped values are caught by the
// field-by-field tests.
template <class R, class F>
void expectPresence(const char* file, const std::vector<Presence<R>>& fields, F&& read) {
    const Ordered all = examples(file);
    for (const auto& [name, example] : all.items()) {
        SCOPED_TRACE(std::string(file) + " " + name);
        // The reader is passed as it is rather than forwarded, because the loop uses it again for
        // the next example and a moved-from callable could not be relied on.
        const auto record = json::decodeReply(QByteArray::fromStdString(example.dump()), read);
        // A fatal assertion returns from this helper alone: the remaining examples are skipped,
        // while the calling test carries on after its call.
        ASSERT_TRUE(record) << record.error().describe().toStdString();
        for (const auto& [key, present] : fields) {
            // The key itself has to be in the example, with null standing for no value. Without
            // this check a key misspelt in the list would make at() throw instead of being named
            // in the failure.
            ASSERT_TRUE(example.contains(key)) << key;
            // The comparison works in both directions. With "quoted": null the member must be
            // empty, and with a text there it must be filled, so a reader that ignores the key
            // fails on the second kind and one that fills in a default fails on the first.
            EXPECT_EQ(present(*record), !example.at(key).is_null()) << key;
        }
    }
}

TEST(WireExamples, MessageOptionalFieldsFollowTheExamples) {
    // Pairs the key as spelt on the wire with a test of the member it should fill. The list is
    // kept by hand, so an optional member added to the message record goes unchecked until it gets
    // an entry here.
    const std::vector<Presence<MailMessage>> fields = {
        {"quoted",
         [](const MailMessage& m) {
             return m.quoted.has_value();
         }},
        {"signature",
         [](const MailMessage& m) {
             return m.signature.has_value();
         }},
        {"layout",
         [](const MailMessage& m) {
             return m.layout.has_value();
         }},
        {"lookalike",
         [](const MailMessage& m) {
             return m.lookalike.has_value();
         }},
        {"listKey",
         [](const MailMessage& m) {
             return m.listKey.has_value();
         }},
        {"signIn",
         [](const MailMessage& m) {
             return m.signIn.has_value();
         }},
        {"alert",
         [](const MailMessage& m) {
             return m.alert.has_value();
         }},
        {"senderAuth",
         [](const MailMessage& m) {
             return m.senderAuth.has_value();
         }},
        {"invite",
         [](const MailMessage& m) {
             return m.invite.has_value();
         }},
        {"category",
         [](const MailMessage& m) {
             return m.category.has_value();
         }},
        {"deadline",
         [](const MailMessage& m) {
             return m.deadline.has_value();
         }},
        {"billSource",
         [](const MailMessage& m) {
             return m.billSource.has_value();
         }},
        {"billPdfCandidate",
         [](const MailMessage& m) {
             // This member is an optional flag, and presence is asked for rather than its value:
             // the "quota" example holds false, which must still count as present.
             return m.billPdfCandidate.has_value();
         }},
        {"aiAwaits",
         [](const MailMessage& m) {
             return m.aiAwaits.has_value();
         }},
        {"aiAwaitsEvidence",
         [](const MailMessage& m) {
             return m.aiAwaitsEvidence.has_value();
         }},
        {"aiFolder",
         [](const MailMessage& m) {
             return m.aiFolder.has_value();
         }},
    };
    expectPresence("message.json", fields, readMailMessage);
}

TEST(WireExamples, OutboxOptionalFieldsFollowTheExamples) {
    // The examples differ in what they leave null: "held" has a hold time but no error or sending
    // time, "sent" has a sending time and "uncertain" has an error. Each of the three fields is
    // therefore seen with a value at least once.
    const std::vector<Presence<OutboxItem>> fields = {
        {"error",
         [](const OutboxItem& o) {
             return o.error.has_value();
         }},
        {"sentAt",
         [](const OutboxItem& o) {
             return o.sentAt.has_value();
         }},
        {"holdUntil",
         [](const OutboxItem& o) {
             return o.holdUntil.has_value();
         }},
    };
    expectPresence("outbox_item.json", fields, readOutboxItem);
}

TEST(WireExamples, InviteOptionalFieldsFollowTheExamples) {
    // The "meeting" example fills all six of these fields and "all_day" has no organizer, so the
    // organizer is tried both with and without a value.
    const std::vector<Presence<MailInvite>> fields = {
        {"end",
         [](const MailInvite& i) {
             return i.end.has_value();
         }},
        {"timeZone",
         [](const MailInvite& i) {
             return i.timeZone.has_value();
         }},
        {"location",
         [](const MailInvite& i) {
             return i.location.has_value();
         }},
        {"description",
         [](const MailInvite& i) {
             return i.description.has_value();
         }},
        {"conference",
         [](const MailInvite& i) {
             return i.conference.has_value();
         }},
        {"organizer",
         [](const MailInvite& i) {
             return i.organizer.has_value();
         }},
    };
    expectPresence("invite.json", fields, readMailInvite);
}

TEST(WireExamples, BillMessageDecodesFieldByField) {
    // Compares literal values, which the presence checks cannot do: two texts read into each
    // other's members would pass there and fail here.
    const MailMessage m = message("bill");
    EXPECT_EQ(m.id, QStringLiteral("4711"));
    EXPECT_EQ(m.accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(m.threadId, QStringLiteral("18c"));
    EXPECT_EQ(m.subject, QStringLiteral("Fatura de março"));
    EXPECT_EQ(m.sender, QStringLiteral("Loja \"Boa\""));
    EXPECT_EQ(m.senderAddress, QStringLiteral("contas@1oja.example"));
    EXPECT_FALSE(m.authorSelf);
    EXPECT_EQ(m.to,
              (QList<MailAddress>{{QStringLiteral("Ana Souza"), QStringLiteral("ana@trabalho.example")}}));
    EXPECT_TRUE(m.cc.isEmpty());
    // Qt treats a null and an empty string as equal, so this accepts either form for a missing
    // display name.
    EXPECT_EQ(m.replyTo, (QList<MailAddress>{{QString(), QStringLiteral("sac@1oja.example")}}));
    EXPECT_EQ(m.at, QStringLiteral("2025-03-01T12:00:00Z"));
    EXPECT_EQ(m.body, QStringLiteral("Olá Ana,\nsua fatura: https://1oja.example/f\n\tTotal: R$ 89,90"));
    // The segments joined in order give back the body exactly, line breaks and tab included. A
    // link segment carries its target as the second member, while plain text has none there.
    EXPECT_EQ(m.segments, (QList<BodySegment>{{QStringLiteral("Olá Ana,\nsua fatura: "), std::nullopt},
                                              {QStringLiteral("https://1oja.example/f"),
                                               QStringLiteral("https://1oja.example/f")},
                                              {QStringLiteral("\n\tTotal: R$ 89,90"), std::nullopt}}));
    EXPECT_FALSE(m.quoted);
    EXPECT_EQ(m.signature, QStringLiteral("--\nLoja Boa"));
    EXPECT_EQ(m.layout, QStringLiteral("designed"));
    EXPECT_FALSE(m.truncated);
    // In the first file the two flags differ, so reading them in the wrong order fails here. The
    // second file has both set and could not show it.
    EXPECT_EQ(m.attachments, (QList<MailAttachment>{{QStringLiteral("2"), QStringLiteral("fatura-03.pdf"),
                                                     QStringLiteral("application/pdf"), 52311, false, true},
                                                    {QStringLiteral("1.2"), QStringLiteral("logo.png"),
                                                     QStringLiteral("image/png"), 1048576, true, true}}));
    ASSERT_TRUE(m.lookalike);
    // The two domains differ in their first character alone, the digit 1 against the letter l.
    // They are easily confused when this line is edited: the sender's own domain comes first and
    // the one it resembles second.
    EXPECT_EQ(*m.lookalike, (Lookalike{QStringLiteral("1oja.example"), QStringLiteral("loja.example"),
                                       Lookalike::Reason::brand}));
    EXPECT_EQ(m.listKey, QStringLiteral("from:contas@1oja.example"));
    EXPECT_FALSE(m.signIn);
    ASSERT_TRUE(m.alert);
    // The members are given by position. An invoice alert leaves the three usage members empty and
    // fills the last two, day and amount; the usage alert of the "quota" example does the reverse.
    EXPECT_EQ(*m.alert,
              (MailAlert{MailAlert::Level::attention, MailAlert::Kind::invoiceDue, std::nullopt, std::nullopt,
                         std::nullopt, QStringLiteral("2025-03-10"), QStringLiteral("R$ 89,90")}));
    EXPECT_TRUE(m.unread);
    EXPECT_FALSE(m.flagged);
    EXPECT_EQ(m.senderAuth, QStringLiteral("verified"));
    EXPECT_FALSE(m.invite);
    EXPECT_EQ(m.category, QStringLiteral("updates"));
    EXPECT_FALSE(m.deadline);
    EXPECT_EQ(m.billSource, QStringLiteral("pdf"));
    // Comparing with true demands a value that is also true. Testing the optional by itself would
    // only ask whether a value is present, and a decoded false would pass.
    EXPECT_EQ(m.billPdfCandidate, true);
    EXPECT_FALSE(m.aiAwaits);
    EXPECT_FALSE(m.aiAwaitsEvidence);
    EXPECT_EQ(m.aiFolder, (FolderHint{QStringLiteral("folder:Contas/Casa"), QStringLiteral("Casa")}));
}

TEST(WireExamples, MessagesDecodeTheirOwnParts) {
    // The bill leaves its sign-in, deadline, quoted part, invitation and AI reply score empty. The
    // examples here supply those parts, so that each is also compared by value.
    const MailMessage quota = message("quota");
    ASSERT_TRUE(quota.alert);
    EXPECT_EQ(*quota.alert,
              (MailAlert{MailAlert::Level::urgent, MailAlert::Kind::usage, QStringLiteral("14,3 GB"),
                         QStringLiteral("15 GB"), 95, std::nullopt, std::nullopt}));
    EXPECT_TRUE(quota.replyTo.isEmpty());
    // A decoded false is not the same as no value: an absent flag would fail this comparison.
    EXPECT_EQ(quota.billPdfCandidate, false);

    const MailMessage code = message("code");
    // Comparing the whole optional with a record needs no assertion first, since an absent value
    // simply compares unequal.
    EXPECT_EQ(code.signIn, (SignIn{QStringLiteral("482913"), true}));
    EXPECT_EQ(code.senderAuth, QStringLiteral("failed"));
    EXPECT_EQ(code.category, QStringLiteral("primary"));

    const MailMessage deadline = message("deadline");
    ASSERT_TRUE(deadline.deadline);
    // Day and time stay separate texts next to the phrase they came with. No zone is applied, so
    // the day cannot shift on a machine in another zone.
    EXPECT_EQ(*deadline.deadline, (MailDeadline{QStringLiteral("2025-03-07"), QStringLiteral("14:00"),
                                                QStringLiteral("até sexta, 07/03, às 14h")}));
    EXPECT_EQ(deadline.cc,
              (QList<MailAddress>{{QStringLiteral("Caio"), QStringLiteral("caio@trabalho.example")}}));
    EXPECT_TRUE(deadline.flagged);

    const MailMessage own = message("own");
    EXPECT_TRUE(own.authorSelf);
    EXPECT_TRUE(own.truncated);
    EXPECT_EQ(own.quoted, QStringLiteral("Em 04/03, Carla escreveu:\n> Preciso dos documentos até sexta."));
    EXPECT_EQ(own.signature, QStringLiteral("Ana Souza\nFinanceiro"));
    // The size is asserted because indexing an empty list is invalid, and a plain expectation
    // would let the test run on into it.
    ASSERT_EQ(own.attachments.size(), 1);
    EXPECT_FALSE(own.attachments[0].openable);
    // An exact comparison of floating-point numbers works because nothing is calculated: 0.82 read
    // from text and 0.82 in the source give the same nearest double.
    EXPECT_EQ(own.aiAwaits, 0.82);
    EXPECT_EQ(own.aiAwaitsEvidence, QStringLiteral("Pode confirmar o recebimento?"));

    const MailMessage plain = message("plain");
    // The example with the least in it. An empty subject and empty lists are ordinary values and
    // must not make the message fail to decode.
    EXPECT_EQ(plain.id, QStringLiteral("4770"));
    EXPECT_TRUE(plain.subject.isEmpty());
    EXPECT_TRUE(plain.segments.isEmpty());
    EXPECT_TRUE(plain.attachments.isEmpty());
    EXPECT_FALSE(plain.unread);

    const MailMessage meeting = message("meeting");
    // The invitation is nested inside the message, so its fields have to survive the outer reader
    // as well. The uid is the one the "meeting" invitation has in its own example file.
    ASSERT_TRUE(meeting.invite);
    EXPECT_EQ(meeting.invite->uid, QStringLiteral("rev-2025-03@cliente.example"));
    EXPECT_EQ(meeting.to.size(), 2);
}

TEST(WireExamples, InvitationsDecodeFieldByField) {
    const auto meeting = decoded("invite.json", "meeting", readMailInvite);
    ASSERT_TRUE(meeting);
    // The expected record is filled by member name and compared as a whole. A member not set here
    // keeps its default and takes part in the comparison, so a value added to the example needs a
    // line here too.
    MailInvite expected;
    expected.method = QStringLiteral("REQUEST");
    expected.uid = QStringLiteral("rev-2025-03@cliente.example");
    expected.sequence = 2;
    expected.summary = QStringLiteral("Revisão do orçamento");
    expected.start = QStringLiteral("2025-03-10T17:00:00Z");
    expected.end = QStringLiteral("2025-03-10T18:30:00Z");
    expected.timeZone = QStringLiteral("America/Sao_Paulo");
    expected.location = QStringLiteral("Sala 3, Av. Paulista 1000");
    expected.description = QStringLiteral("Pauta:\n1. números de março\n2. próximos passos");
    expected.conference = QStringLiteral("https://meet.example/abc-defg-hij");
    expected.organizer =
        MailInvite::Person{QStringLiteral("Bia Lima"), QStringLiteral("bia@cliente.example")};
    expected.attendees = {
        {QStringLiteral("Ana Souza"), QStringLiteral("ana@trabalho.example"), QStringLiteral("NEEDS-ACTION")},
        {QString(), QStringLiteral("caio@trabalho.example"), QStringLiteral("ACCEPTED")}};
    expected.recurring = true;
    EXPECT_EQ(*meeting, expected);
    EXPECT_TRUE(meeting->expectsAnswer());

    const auto allDay = decoded("invite.json", "all_day", readMailInvite);
    ASSERT_TRUE(allDay);
    EXPECT_TRUE(allDay->allDay);
    // An all-day event has days without a time, kept as text so that no zone conversion can move
    // them. The end is exclusive, as in iCalendar: an event on 21 April alone ends on the 22nd.
    EXPECT_EQ(allDay->start, QStringLiteral("2025-04-21"));
    EXPECT_EQ(allDay->end, QStringLiteral("2025-04-22"));
    EXPECT_FALSE(allDay->organizer);
    EXPECT_TRUE(allDay->attendees.isEmpty());
    EXPECT_FALSE(allDay->recurring);

    const auto bare = decoded("invite.json", "bare", readMailInvite);
    ASSERT_TRUE(bare);
    // 4294967295 is 2^32 - 1, the largest unsigned 32-bit value and well above the 2147483647 a
    // signed one can hold. Narrowing the member to a signed 32-bit integer would break this.
    EXPECT_EQ(bare->sequence, 4294967295);
    EXPECT_EQ(bare->organizer, (MailInvite::Person{QString(), QStringLiteral("agenda@cliente.example")}));
    EXPECT_FALSE(bare->expectsAnswer()); // a cancellation asks nothing
}

TEST(WireExamples, OutboxItemsDecodeFieldByField) {
    const auto held = decoded("outbox_item.json", "held", readOutboxItem);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->id, QStringLiteral("op-5f2c"));
    EXPECT_EQ(held->accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(held->threadId, QStringLiteral("21c"));
    EXPECT_EQ(held->body, QStringLiteral("Carla, seguem os documentos.\n\nAna"));
    // Recipients of an outbox item are whole header-style texts, with name and address unsplit,
    // unlike the address records of a received message.
    EXPECT_EQ(held->to, std::vector<QString>{QStringLiteral("Carla <carla@cliente.example>")});
    EXPECT_EQ(held->cc, std::vector<QString>{QStringLiteral("caio@trabalho.example")});
    EXPECT_EQ(held->subject, QStringLiteral("Re: Documentos para o contrato"));
    EXPECT_EQ(held->state, OutboxItem::State::queued);
    EXPECT_FALSE(held->error);
    EXPECT_FALSE(held->checked);
    EXPECT_EQ(held->createdAt, QStringLiteral("2025-03-04T15:02:00Z"));
    EXPECT_FALSE(held->sentAt);
    ASSERT_EQ(held->attachments.size(), 2u);
    EXPECT_EQ(held->attachments[0].name, QStringLiteral("contrato.pdf"));
    EXPECT_EQ(held->attachments[0].size, 204800);
    // A size of zero is kept as a real value and the attachment stays in the list.
    EXPECT_EQ(held->attachments[1].size, 0);
    // Holding is a flag beside the state, not a state of its own: this item is queued and held at
    // once. Its hold ends ten seconds after creation, from 15:02:00 to 15:02:10.
    EXPECT_TRUE(held->held);
    EXPECT_EQ(held->holdUntil, QStringLiteral("2025-03-04T15:02:10Z"));

    const auto sent = decoded("outbox_item.json", "sent", readOutboxItem);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->state, OutboxItem::State::sent);
    // Thread ids are opaque texts. This one carries a "new:" prefix in front of an operation id,
    // and it has to come through whole, colon included.
    EXPECT_EQ(sent->threadId, QStringLiteral("new:op-6a01"));
    EXPECT_EQ(sent->sentAt, QStringLiteral("2025-03-04T16:00:03Z"));
    EXPECT_TRUE(sent->attachments.empty());
    EXPECT_FALSE(sent->held);

    const auto uncertain = decoded("outbox_item.json", "uncertain", readOutboxItem);
    ASSERT_TRUE(uncertain);
    EXPECT_EQ(uncertain->state, OutboxItem::State::uncertain);
    EXPECT_TRUE(uncertain->checked);
    // The error is free text passed on as received, while the outcome itself is told by the state.
    EXPECT_EQ(uncertain->error, QStringLiteral("a conexão caiu durante o envio"));
}

TEST(WireExamples, FilledSnapshotDecodesFieldByField) {
    const auto decodedSnapshot = decodeSnapshot(reply("snapshot.json", "filled"));
    ASSERT_TRUE(decodedSnapshot) << decodedSnapshot.error().describe().toStdString();
    // The reference points into the decoded result, which has to stay alive for the rest of the
    // test.
    const Snapshot& s = *decodedSnapshot;
    EXPECT_TRUE(s.configured);
    // The two configuration flags have opposite values here and the reverse ones in the empty
    // snapshot, so crossing their keys fails in both tests.
    EXPECT_FALSE(s.outlookConfigured);
    EXPECT_EQ(s.phase, QStringLiteral("refreshing"));
    // The size is asserted before the elements are read, because indexing a vector past its end is
    // undefined. The other lists of the snapshot that are read by index follow the same pattern.
    ASSERT_EQ(s.accounts.size(), 2u);
    EXPECT_EQ(s.accounts[1],
              (MailAccount{QStringLiteral("acc-imap"), QStringLiteral("imap"), QStringLiteral("Trabalho"),
                           QStringLiteral("ana@trabalho.example"), QStringLiteral("blue"),
                           QStringLiteral("connected"),
                           MailServerInfo{QStringLiteral("imap.trabalho.example"), 993,
                                          QStringLiteral("smtp.trabalho.example"), 587,
                                          QStringLiteral("starttls"), QStringLiteral("ana.souza")}}));
    // This account has no server details at all, and the optional stays empty instead of holding
    // blank hosts and zero ports. The IMAP account next to it has the full record.
    EXPECT_EQ(s.accounts[0],
              (MailAccount{QStringLiteral("acc-gmail"), QStringLiteral("gmail"), QStringLiteral("Pessoal"),
                           QStringLiteral("ana@gmail.example"), QStringLiteral("green"),
                           QStringLiteral("reconnect"), std::nullopt}));
    EXPECT_EQ(s.selectedAccountId, QStringLiteral("acc-imap"));

    ASSERT_EQ(s.messages.size(), 1u);
    // Messages inside the snapshot are only sampled, by id and one nested part. Their remaining
    // fields are compared in the message tests above, which use the same record type.
    EXPECT_EQ(s.messages[0].id, QStringLiteral("4731"));
    EXPECT_EQ(s.messages[0].signIn, (SignIn{QStringLiteral("482913"), true}));
    ASSERT_EQ(s.outbox.size(), 1u);
    EXPECT_EQ(s.outbox[0].id, QStringLiteral("op-5f2c"));
    EXPECT_TRUE(s.outbox[0].held);

    ASSERT_EQ(s.turns.size(), 1u);
    EXPECT_EQ(s.turns[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.turns[0].threadId, QStringLiteral("21c"));
    EXPECT_EQ(s.turns[0].turn, Turn::theirs);
    EXPECT_EQ(s.turns[0].anchor, QStringLiteral("4760"));

    ASSERT_EQ(s.subscriptions.size(), 1u);
    EXPECT_EQ(s.subscriptions[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.subscriptions[0].key, QStringLiteral("list:novidades.loja.example"));
    EXPECT_TRUE(s.subscriptions[0].organized);
    EXPECT_FALSE(s.subscriptions[0].notNewsletter);

    ASSERT_EQ(s.archived.size(), 1u);
    EXPECT_EQ(s.archived[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.archived[0].threadId, QStringLiteral("18c"));
    EXPECT_EQ(s.archived[0].anchor, QStringLiteral("4711"));
    // The destination is compared as an enumerator, so the reader has to map the wire's word to
    // it; other fields, such as the kind of a failed action, stay plain text.
    EXPECT_EQ(s.archived[0].destination, ConversationHidden::folder);

    ASSERT_EQ(s.failedActions.size(), 2u);
    EXPECT_EQ(s.failedActions[0].id, QStringLiteral("act-31"));
    EXPECT_EQ(s.failedActions[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.failedActions[0].threadId, QStringLiteral("18c"));
    EXPECT_EQ(s.failedActions[0].kind, QStringLiteral("move"));
    EXPECT_EQ(s.failedActions[0].target, QStringLiteral("Contas/Casa"));
    EXPECT_EQ(s.failedActions[0].subject, QStringLiteral("Fatura de março"));
    // The mail server's answer is kept word for word, with its bracketed IMAP response code. The
    // second failed action has no error text and is still a valid record.
    EXPECT_EQ(s.failedActions[0].error, QStringLiteral("NO [TRYCREATE] pasta inexistente"));
    EXPECT_EQ(s.failedActions[1].kind, QStringLiteral("star"));
    EXPECT_FALSE(s.failedActions[1].error);

    ASSERT_EQ(s.muted.size(), 1u);
    // Muting arrives as a tag link whose tag id is "muted", with the same three fields as the
    // conversation tags further down, but in a list of its own.
    EXPECT_EQ(s.muted[0].tagId, QStringLiteral("muted"));
    EXPECT_EQ(s.muted[0].accountId, QStringLiteral("acc-gmail"));
    EXPECT_EQ(s.muted[0].threadId, QStringLiteral("22d"));

    ASSERT_EQ(s.paidBills.size(), 1u);
    EXPECT_EQ(s.paidBills[0].accountId, QStringLiteral("acc-imap"));
    // A paid bill is tied to a message, not to a thread. This id is that of the bill example,
    // whose thread id, "18c", is a different text.
    EXPECT_EQ(s.paidBills[0].messageId, QStringLiteral("4711"));
    EXPECT_EQ(s.paidBills[0].paidAt, QStringLiteral("2025-03-05T11:00:00Z"));

    ASSERT_EQ(s.inviteAnswers.size(), 1u);
    EXPECT_EQ(s.inviteAnswers[0].accountId, QStringLiteral("acc-imap"));
    // An answer is matched to its invitation by uid, and this is the uid the "meeting" invitation
    // carries.
    EXPECT_EQ(s.inviteAnswers[0].uid, QStringLiteral("rev-2025-03@cliente.example"));
    EXPECT_EQ(s.inviteAnswers[0].answer, QStringLiteral("maybe"));

    ASSERT_EQ(s.snoozes.size(), 1u);
    EXPECT_EQ(s.snoozes[0].accountId, QStringLiteral("acc-gmail"));
    EXPECT_EQ(s.snoozes[0].threadId, QStringLiteral("19a"));
    EXPECT_EQ(s.snoozes[0].anchor, QStringLiteral("4720"));
    EXPECT_EQ(s.snoozes[0].until, QStringLiteral("2025-03-08T09:00:00Z"));

    ASSERT_EQ(s.followups.size(), 1u);
    EXPECT_EQ(s.followups[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.followups[0].messageId, QStringLiteral("4760"));
    EXPECT_EQ(s.followups[0].threadId, QStringLiteral("21c"));
    EXPECT_EQ(s.followups[0].sentAt, QStringLiteral("2025-03-04T15:02:00Z"));
    EXPECT_EQ(s.followups[0].dueAt, QStringLiteral("2025-03-07T15:02:00Z"));
    EXPECT_EQ(s.followups[0].subject, QStringLiteral("Re: Documentos para o contrato"));

    // "tag-2" stands before "tag-1", so the reply's order has to be kept; a decoder that sorted by
    // id would fail here.
    EXPECT_EQ(s.tags, (std::vector<TagInfo>{{QStringLiteral("tag-2"), QStringLiteral("casa")},
                                            {QStringLiteral("tag-1"), QStringLiteral("Trabalho")}}));
    ASSERT_EQ(s.conversationTags.size(), 1u);
    EXPECT_EQ(s.conversationTags[0].tagId, QStringLiteral("tag-1"));
    EXPECT_EQ(s.conversationTags[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.conversationTags[0].threadId, QStringLiteral("21c"));

    ASSERT_EQ(s.ai.size(), 2u);
    EXPECT_EQ(s.ai[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.ai[0].messageId, QStringLiteral("4752"));
    EXPECT_EQ(s.ai[0].needsReply, 0.91);
    EXPECT_EQ(s.ai[0].urgent, 0.35);
    EXPECT_EQ(s.ai[0].evidence, QStringLiteral("Preciso dos documentos até sexta"));
    // A reader that accepted only numbers with a fraction would reject this record, so whole
    // numbers must be taken for a double as well.
    EXPECT_EQ(s.ai[1].needsReply, 0.0); // written as the integer 0
    EXPECT_EQ(s.ai[1].urgent, 0.6);
    EXPECT_FALSE(s.ai[1].evidence);

    ASSERT_EQ(s.coverage.size(), 2u);
    EXPECT_EQ(s.coverage[0].accountId, QStringLiteral("acc-gmail"));
    // An account with nothing stored yet still has a coverage entry. Its counts are zero and its
    // starting date is absent, since there is no oldest message to date it by.
    EXPECT_EQ(s.coverage[0].messages, 0);
    EXPECT_FALSE(s.coverage[0].inboxSince);
    EXPECT_EQ(s.coverage[1].messages, 1204);
    EXPECT_EQ(s.coverage[1].conversations, 388);
    EXPECT_EQ(s.coverage[1].inboxSince, QStringLiteral("2024-09-01T08:00:00Z"));
    EXPECT_EQ(s.coverage[0].olderInbox.conversations, 0);
    EXPECT_EQ(s.coverage[1].olderInbox.conversations, 310);
    // The three categories below add up to this count: 71 + 20 + 5 = 96. All four numbers are
    // compared on their own, so a key read into the wrong member shows even though the sum would
    // hold.
    EXPECT_EQ(s.coverage[1].olderInbox.unread, 96);
    EXPECT_EQ(s.coverage[1].olderInbox.unreadPrimary, 71);
    EXPECT_EQ(s.coverage[1].olderInbox.unreadUpdates, 20);
    EXPECT_EQ(s.coverage[1].olderInbox.unreadPromotions, 5);

    // The first entry here is acc-imap, while accounts and coverage both begin with acc-gmail.
    // Entries of different lists therefore belong together by account id and never by index.
    ASSERT_EQ(s.sync.size(), 2u);
    EXPECT_EQ(s.sync[0].accountId, QStringLiteral("acc-imap"));
    EXPECT_EQ(s.sync[0].state, SyncStatus::State::live);
    EXPECT_EQ(s.sync[0].lastSyncedAt, QStringLiteral("2025-03-05T12:00:00Z"));
    // The two states mirror each other: the live account has a time and no error, the one to
    // reconnect has an error and no time.
    EXPECT_FALSE(s.sync[0].error);
    EXPECT_EQ(s.sync[1].state, SyncStatus::State::reconnect);
    EXPECT_FALSE(s.sync[1].lastSyncedAt);
    EXPECT_EQ(s.sync[1].error, QStringLiteral("auth_failed"));
}

TEST(WireExamples, EmptySnapshotDecodesWithNothingInIt) {
    const auto s = decodeSnapshot(reply("snapshot.json", "empty"));
    ASSERT_TRUE(s) << s.error().describe().toStdString();
    EXPECT_FALSE(s->configured);
    EXPECT_TRUE(s->outlookConfigured);
    // No phase and no selected account are told by empty optionals, not by empty strings, so code
    // that reads them has to test for a value first.
    EXPECT_FALSE(s->phase);
    EXPECT_FALSE(s->selectedAccountId);
    // These are the same lists that the filled snapshot is checked for. A list added to the
    // snapshot belongs in both tests, or nothing shows that it is empty when it should be.
    EXPECT_TRUE(s->accounts.empty() && s->messages.empty() && s->outbox.empty() && s->turns.empty() &&
                s->subscriptions.empty() && s->archived.empty() && s->failedActions.empty() &&
                s->muted.empty() && s->paidBills.empty() && s->inviteAnswers.empty() && s->snoozes.empty() &&
                s->followups.empty() && s->tags.empty() && s->conversationTags.empty() && s->ai.empty() &&
                s->coverage.empty() && s->sync.empty());
}

TEST(WireExamples, RichViewsDecode) {
    const auto cleaned = decodeMailRich(reply("mail_rich.json", "cleaned"));
    // The result has two layers: the outer one says whether the reply decoded, the inner one
    // whether there is a rich view in it. Both are tested before the double dereference below.
    ASSERT_TRUE(cleaned && *cleaned);
    // The quotation marks around the style are escaped in JSON, so this opening shows that they
    // come back as plain characters.
    EXPECT_TRUE(
        (*cleaned)->html.startsWith(QStringLiteral("<div style=\"font-family: sans-serif\"><p>Olá Ana,")));
    EXPECT_EQ((*cleaned)->trackers, (std::vector<QString>{QStringLiteral("pixel.1oja.example"),
                                                          QStringLiteral("t.mailer.example")}));
    EXPECT_EQ((*cleaned)->cleanedLinks, 3);
    const auto untouched = decodeMailRich(reply("mail_rich.json", "untouched"));
    ASSERT_TRUE(untouched && *untouched);
    EXPECT_TRUE((*untouched)->trackers.empty());
    EXPECT_EQ((*untouched)->cleanedLinks, 0);
}

// The wrapper answers belong to the application model; their snapshot and message members go through
// the record decoders above.
TEST(WireExamples, WrapperAnswersCarryDecodableRecords) {
    struct Move {
        std::optional<QString> action;
        Snapshot snapshot;
    };
    auto readMove = [](const json::Value& v) {
        const json::Object o = v.object();
        // The action may be null and then leaves the optional empty. The snapshot is required, so
        // a reply without one fails to decode even when an action is there.
        return Move{o.optText("action"), o.required("snapshot", readSnapshot)};
    };
    const auto queued = decoded("move_reply.json", "queued", readMove);
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->action, QStringLiteral("act-33"));
    EXPECT_TRUE(queued->snapshot.outlookConfigured);
    const auto nothing = decoded("move_reply.json", "nothing_queued", readMove);
    ASSERT_TRUE(nothing);
    // Nothing queued is a successful answer: the reply decodes and only the action is absent, so
    // callers must not take a missing action for a decoding failure.
    EXPECT_FALSE(nothing->action);

    const auto done = decodeClassificationPass(reply("classification_pass.json", "done"));
    ASSERT_TRUE(done) << done.error().describe().toStdString();
    EXPECT_EQ(done->processed, 12);
    EXPECT_FALSE(done->busy);
    EXPECT_FALSE(done->error);
    EXPECT_TRUE(done->snapshot.outlookConfigured);
    const auto busy = decodeClassificationPass(reply("classification_pass.json", "busy"));
    ASSERT_TRUE(busy) << busy.error().describe().toStdString();
    // Being busy is reported inside a reply that decodes well, with zero messages processed.
    // Success of the decoder alone does not mean that a pass ran.
    EXPECT_TRUE(busy->busy);
    EXPECT_EQ(busy->processed, 0);
    const auto failed = decodeClassificationPass(reply("classification_pass.json", "failed"));
    ASSERT_TRUE(failed) << failed.error().describe().toStdString();
    // A pass that stopped on an error still reports the three messages it had handled, so count
    // and error have to be read together.
    EXPECT_EQ(failed->processed, 3);
    EXPECT_EQ(failed->error, QStringLiteral("ai_unreachable"));

    // Serves both the folder and the search replies. The search reply has no role, so its reader
    // sets that member to nullopt itself.
    struct Listing {
        std::optional<QString> role;
        std::vector<MailMessage> messages;
        std::vector<QString> failed;
    };
    auto readFolder = [](const json::Value& v) {
        const json::Object o = v.object();
        return Listing{o.text("role"), o.list<MailMessage>("messages", readMailMessage), o.texts("failed")};
    };
    const auto partial = decoded("folder_reply.json", "partial", readFolder);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->role, QStringLiteral("trash"));
    // A partial reply carries messages and failed accounts side by side; a failure in one account
    // does not empty the list of what was found in the others.
    ASSERT_EQ(partial->messages.size(), 1u);
    EXPECT_EQ(partial->messages[0].id, QStringLiteral("4770"));
    EXPECT_EQ(partial->failed, std::vector<QString>{QStringLiteral("acc-gmail")});
    const auto emptyFolder = decoded("folder_reply.json", "empty", readFolder);
    ASSERT_TRUE(emptyFolder);
    EXPECT_EQ(emptyFolder->role, QStringLiteral("folder:Contas/Casa"));
    EXPECT_TRUE(emptyFolder->messages.empty() && emptyFolder->failed.empty());

    auto readSearch = [](const json::Value& v) {
        const json::Object o = v.object();
        return Listing{std::nullopt, o.list<MailMessage>("messages", readMailMessage), o.texts("failed")};
    };
    const auto found = decoded("server_search_reply.json", "found", readSearch);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->messages.size(), 1u);
    EXPECT_EQ(found->messages[0].deadline->time, QStringLiteral("14:00"));
    EXPECT_TRUE(found->failed.empty());
    const auto searchFailed = decoded("server_search_reply.json", "failed", readSearch);
    ASSERT_TRUE(searchFailed);
    EXPECT_EQ(searchFailed->failed.size(), 2u);
    // The accounts whose search failed are named by their identifiers.
    const auto searchPartial = decoded("server_search_reply.json", "partial", readSearch);
    ASSERT_TRUE(searchPartial);
    ASSERT_EQ(searchPartial->messages.size(), 1u);
    // An account identifier may contain a colon and an @ sign, and it is carried whole, without
    // being split into parts.
    EXPECT_EQ(searchPartial->failed, std::vector<QString>{QStringLiteral("imap:pessoal@example.org")});
}

// "gmail_thread" answers a bare array of message objects.
TEST(WireExamples, ThreadAnswerOfEveryMessageExampleDecodes) {
    // Builds the array from the whole message file instead of a fixed example, so each message
    // example, including any added later, is also tried as part of a thread.
    Ordered thread = Ordered::array();
    const Ordered all = examples("message.json");
    for (const auto& [name, example] : all.items())
        thread.push_back(example);
    const auto messages = decodeThreadReply(QByteArray::fromStdString(thread.dump()));
    ASSERT_TRUE(messages) << messages.error().describe().toStdString();
    // Equal sizes show that no message was dropped on the way, since a decoder that skipped
    // unreadable elements would still return a list.
    EXPECT_EQ(messages->size(), thread.size());
}

// The identity lists arrive as arrays of these records; each example is one element.
template <class T, class D> std::optional<T> oneOf(const char* file, const char* name, D decode) {
    // The list decoders accept an array only, so the bytes of the single example are put between
    // brackets. The record type has to be named by the caller, because it appears in the return
    // type alone and cannot be deduced.
    const auto list = decode(QByteArray("[") + reply(file, name) + QByteArray("]"));
    // A failed decode and a list of any other length are treated alike. The empty optional
    // returned then also differs from the expected record, so the caller's comparison fails as
    // well.
    if (!list || list->size() != 1) {
        ADD_FAILURE() << file << " \"" << name << "\" does not decode";
        return std::nullopt;
    }
    return list->front();
}

TEST(WireExamples, SignaturesDecodeFieldByField) {
    // Flag and text vary together: one signature has two lines and the flag set, the other has an
    // empty text and the flag off. The empty text is still a full record for its account.
    EXPECT_EQ(oneOf<Signature>("signature.json", "replies", decodeSignatures),
              (Signature{"acc-imap", "Ana Souza\nFinanceiro", true}));
    EXPECT_EQ(oneOf<Signature>("signature.json", "new_only", decodeSignatures),
              (Signature{"acc-gmail", "", false}));
}

TEST(WireExamples, AliasesDecodeFieldByField) {
    // The five texts are given by position, and all differ in this example, so any two read into
    // each other's place fail. The plain alias has the last two empty, as empty strings rather
    // than absent values.
    EXPECT_EQ(oneOf<MailAlias>("mail_alias.json", "full", decodeAliases),
              (MailAlias{"acc-imap", "financeiro@trabalho.example", "Financeiro", "contas@trabalho.example",
                         "Equipe Financeira\nRamal 204"}));
    EXPECT_EQ(oneOf<MailAlias>("mail_alias.json", "plain", decodeAliases),
              (MailAlias{"acc-gmail", "ana.souza@gmail.example", "Ana", "", ""}));
}

TEST(WireExamples, ReplyTemplatesDecodeFieldByField) {
    EXPECT_EQ(oneOf<ReplyTemplate>("reply_template.json", "thanks", decodeTemplates),
              (ReplyTemplate{"tpl-1", "Agradecimento", "Obrigada pelo retorno!\n\nAna"}));
}

TEST(WireExamples, CodeNoticesDecodeFieldByField) {
    // This decoder takes text and not bytes, so the reply is converted from UTF-8 first.
    const auto full = SignInNotice::decode(QString::fromUtf8(reply("code_notice.json", "full")));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->a, QStringLiteral("acc1"));
    EXPECT_EQ(full->m, QStringLiteral("m3"));
    EXPECT_EQ(full->t, QStringLiteral("t3"));
    EXPECT_EQ(full->c, QStringLiteral("482913"));
    EXPECT_EQ(full->sender, QStringLiteral("Banco Exemplo <no-reply@banco.com>"));
    EXPECT_EQ(full->account, QStringLiteral("eu@exemplo.com.br"));
    const auto bare = SignInNotice::decode(QString::fromUtf8(reply("code_notice.json", "bare")));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->c, QStringLiteral("482913"));
    // Sender and account may be missing without making the notice invalid, and each must be tested
    // before it is used.
    EXPECT_FALSE(bare->sender);
    EXPECT_FALSE(bare->account);
}

TEST(WireExamples, SignInPrefsDecodeFieldByField) {
    using Read = std::optional<std::optional<SignInPrefs>>;
    // The outer optional tells whether the reply decoded, the inner one whether preferences were
    // stored. Read() is thus a failed decode, while a Read around an empty optional is a good
    // answer with nothing in it. The two examples have opposite flags, so swapped keys fail.
    EXPECT_EQ(decodeSignInPrefs(reply("signin_prefs.json", "defaults")), Read(SignInPrefs{false, true}));
    EXPECT_EQ(decodeSignInPrefs(reply("signin_prefs.json", "changed")), Read(SignInPrefs{true, false}));
    // Null is nothing stored; other keys are ignored; a missing or mistyped key fails.
    EXPECT_EQ(decodeSignInPrefs("null"), Read(std::optional<SignInPrefs>()));
    EXPECT_EQ(decodeSignInPrefs(R"({"copy":true,"archive":true,"later":1})"), Read(SignInPrefs{true, true}));
    // A missing key makes the whole reply fail; it is not filled with the default of the
    // "defaults" example.
    EXPECT_EQ(decodeSignInPrefs(R"({"copy":true})"), Read());
    EXPECT_EQ(decodeSignInPrefs(R"({"copy":"true","archive":true})"), Read());
    // An array in place of the object is a failure too, unlike null.
    EXPECT_EQ(decodeSignInPrefs("[]"), Read());
}

} // namespace

namespace {

TEST(WireExamples, ReplyDraftsDecodeBothExamples) {
    for (const char* name : {"reply", "empty"}) {
        const auto draft = decodeDraftLoad(reply("draft_input.json", name));
        // The outer layer is the decoding and the inner one the draft itself. Both are needed, as
        // the lines below dereference twice.
        ASSERT_TRUE(draft && *draft) << name;
        EXPECT_FALSE((*draft)->accountId.isEmpty()) << name;
        // Written back, the draft reads the same: its revision keeps every one of its 64 bits.
        const auto again = decodeDraftLoad((*draft)->toJsonText());
        ASSERT_TRUE(again && *again) << name;
        // Comparing whole drafts makes the round trip cover every member that takes part in the
        // equality, so reading and writing must be changed together.
        EXPECT_EQ(**again, **draft) << name;
    }
    // This is 2^64 - 1, the largest unsigned 64-bit value. A double has 53 bits of precision and
    // would round it to 2^64, so the revision must never pass through one.
    EXPECT_EQ((*decodeDraftLoad(reply("draft_input.json", "empty")))->revision, 18446744073709551615ULL);
}

TEST(WireExamples, ServerDraftsDecode) {
    const auto found = decodeRemoteDrafts(reply("remote_drafts_reply.json", "found"));
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_TRUE(found->at(0).reply);
    EXPECT_EQ(found->at(0).threadId, "21c");
    EXPECT_EQ(found->at(0).to, QStringList{"carla@cliente.example"});
    // The id joins the account and the draft's own id with a bar, which keeps equal draft ids of
    // two accounts apart.
    EXPECT_EQ(found->at(1).id(), "acc-gmail|r-77");
    const auto none = decodeRemoteDrafts(reply("remote_drafts_reply.json", "none"));
    // No drafts on the server is a successful reply with an empty list, not a failed one.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

} // namespace

// The replies of the mail operations: every entry of each file decodes, and the fields the model
// reads carry the example's values.
TEST(WireExamples, OperationRepliesDecode) {
    // Uses the application's own wrapper decoders, where the earlier wrapper test reads the same
    // folder, search and move files with readers of its own. A key changed in those files has to
    // be followed in both places.
    for (const char* name : {"partial", "empty"}) {
        auto folder = decodeFolderReply(reply("folder_reply.json", name));
        ASSERT_TRUE(folder) << name << ": " << folder.error().describe().toStdString();
    }
    auto partial = decodeFolderReply(reply("folder_reply.json", "partial"));
    // Dereferenced without a new check because the loop above has already asserted that this same
    // example decodes.
    EXPECT_EQ(partial->role, QString("trash"));
    EXPECT_EQ(partial->messages.size(), 1u);
    EXPECT_EQ(partial->failed, std::vector<QString>{"acc-gmail"}); // account ids, named by the views
    for (const char* name : {"found", "failed", "partial"}) {
        auto found = decodeServerSearchReply(reply("server_search_reply.json", name));
        ASSERT_TRUE(found) << name << ": " << found.error().describe().toStdString();
    }
    EXPECT_EQ(decodeServerSearchReply(reply("server_search_reply.json", "failed"))->failed,
              (std::vector<QString>{"acc-imap", "acc-gmail"}));
    for (const char* name : {"queued", "nothing_queued"})
        ASSERT_TRUE(decodeMoveReply(reply("move_reply.json", name))) << name;
    EXPECT_EQ(decodeMoveReply(reply("move_reply.json", "nothing_queued"))->action, std::nullopt);
    // The examples are single objects while the decoder takes a list, so they are joined into one
    // array. Their order decides which is front and which is back below.
    const auto hits = decodeSearchHits("[" + reply("search_hit.json", "inbox") + "," +
                                       reply("search_hit.json", "archived") + "]");
    ASSERT_TRUE(hits);
    // Account and thread are joined with a colon here, whereas server drafts and subscriptions use
    // a bar; the ids of different record types are not interchangeable.
    EXPECT_EQ(hits->front().id(), QString("acc-imap:18c"));
    EXPECT_TRUE(hits->front().inInbox);
    EXPECT_FALSE(hits->back().inInbox);
    for (const char* name : {"nested", "top"}) {
        const auto options = decodeFolderOptions("[" + reply("folder_hint.json", name) + "]");
        ASSERT_TRUE(options && *options) << name;
        // The prefix is part of the target for a nested and for a top-level folder alike.
        EXPECT_TRUE((**options).front().target.startsWith("folder:")) << name;
    }
    // A staged file without a name is still accepted.
    for (const char* name : {"pdf", "unnamed"})
        ASSERT_TRUE(decodeStagedFile(reply("staged_file.json", name))) << name;
    const auto alias = decodeReturnedSend(reply("returned_send.json", "alias"));
    ASSERT_TRUE(alias);
    EXPECT_EQ(alias->mode, ReplyMode::replyAll);
    // An alias is named as the sender, while a mail from the account's own address has no sender
    // value at all, as the "own_address" example shows below.
    EXPECT_EQ(alias->from, std::optional<QString>("financeiro@trabalho.example"));
    EXPECT_EQ(alias->attachments.front(), (StagedFile{"stg-a1", "contrato.pdf", "application/pdf", 204800}));
    const auto own = decodeReturnedSend(reply("returned_send.json", "own_address"));
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isNewMail());
    EXPECT_EQ(own->from, std::nullopt);
}

namespace {

TEST(WireExamples, TasksDecodeFieldByField) {
    const std::vector<Presence<MailTask>> fields = {
        {"dueDate",
         [](const MailTask& t) {
             return t.dueDate.has_value();
         }},
        {"dueTime",
         [](const MailTask& t) {
             return t.dueTime.has_value();
         }},
        {"remindAt",
         [](const MailTask& t) {
             return t.remindAt.has_value();
         }},
        {"remindedAt",
         [](const MailTask& t) {
             return t.remindedAt.has_value();
         }},
        {"source",
         [](const MailTask& t) {
             return t.source.has_value();
         }},
        {"completedAt",
         [](const MailTask& t) {
             return t.completedAt.has_value();
         }},
        {"repeat",
         [](const MailTask& t) {
             // The wire key and the member have different names: "repeat" fills recurrence.
             // Renaming one to match the other would break the pairing.
             return t.recurrence.has_value();
         }},
        {"action",
         [](const MailTask& t) {
             return t.action.has_value();
         }},
        {"actionAt",
         [](const MailTask& t) {
             return t.actionAt.has_value();
         }},
        {"preparedId",
         [](const MailTask& t) {
             return t.preparedId.has_value();
         }},
    };
    expectPresence("task.json", fields, readMailTask);

    const auto routine = decoded("task.json", "routine", readMailTask);
    ASSERT_TRUE(routine);
    EXPECT_EQ(routine->id, QString("task-9"));
    EXPECT_EQ(routine->state, TaskState::open);
    EXPECT_EQ(routine->timeZone, QString("America/Sao_Paulo"));
    EXPECT_EQ(routine->source->accountId, std::optional<QString>("acc-imap"));
    EXPECT_EQ(routine->source->at, std::optional<QString>("2025-03-04T13:20:00Z"));
    EXPECT_EQ(routine->recurrence->frequency, Repeat::Frequency::monthly);
    // A repeat can carry an end day and a count together. The decoder keeps both and leaves it to
    // other code to decide which limit is reached first.
    EXPECT_EQ(routine->recurrence->until, std::optional<QString>("2025-12-05"));
    EXPECT_EQ(routine->recurrence->count, std::optional<qint64>(12));
    EXPECT_EQ(routine->occurrences, 2);
    const TaskAction& action = *routine->action;
    EXPECT_EQ(action.cc, std::vector<QString>{"caio@trabalho.example"});
    EXPECT_EQ(action.locale, QString("pt-BR"));
    EXPECT_EQ(action.onReply->mode, OnReply::Mode::forward);
    // The two flags have opposite values, so reading one key into the other's member fails.
    EXPECT_TRUE(action.onReply->onlyWithPdf);
    EXPECT_FALSE(action.onReply->autoSend);
    ASSERT_EQ(routine->runs.size(), 2u);
    EXPECT_EQ(routine->runs[0].operationId, std::optional<QString>("op-8c30"));
    // The states of a run stay plain text, unlike the state of the task, which is read into an
    // enumerator. A new word for a run therefore does not need a new enumerator.
    EXPECT_EQ(routine->runs[0].replyState, std::optional<QString>("forwarded"));
    EXPECT_EQ(routine->runs[0].forwardState, std::optional<QString>("queued"));
    EXPECT_EQ(routine->runs[1].detail, std::optional<QString>("not_connected"));
    EXPECT_EQ(routine->events[1].kind, QString("late"));
    EXPECT_EQ(routine->events[1].detail, std::optional<QString>("2025-02-05"));

    const auto done = decoded("task.json", "done", readMailTask);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, TaskState::done);
    EXPECT_EQ(done->recurrence->weekdays, (std::vector<qint64>{1, 3}));
    // The source is present but has no account, so an optional sits inside an optional: having a
    // source does not mean that its account is known.
    EXPECT_EQ(done->source->accountId, std::nullopt);
    // Likewise the action exists without a rule for replies, and code that handles a reply has to
    // test for one.
    EXPECT_EQ(done->action->onReply, std::nullopt);

    // The list answer of every task command.
    const auto list = decodeTaskList("[" + reply("task.json", "routine") + "," + reply("task.json", "done") +
                                     "," + reply("task.json", "fresh") + "]");
    ASSERT_TRUE(list);
    // Three tasks with very different parts filled decode in one list, and none is dropped.
    EXPECT_EQ(list->size(), 3u);
}

} // namespace
TEST(WireExamples, RulesDecodeFieldByField) {
    const auto folder = decoded("rule.json", "folder", readMailRule);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->id, QString("rule-2"));
    EXPECT_EQ(folder->name, QString("Faturas"));
    EXPECT_EQ(folder->accountId, std::optional<QString>("acc-imap"));
    EXPECT_EQ(folder->fromContains, QString("contas@"));
    EXPECT_EQ(folder->subjectContains, QString("fatura"));
    EXPECT_EQ(folder->bodyContains, QString("vencimento"));
    EXPECT_TRUE(folder->hasAttachment);
    EXPECT_FALSE(folder->onlyLists);
    EXPECT_EQ(folder->action, QString("folder"));
    // A rule's target is the bare folder path. The folder options and the AI folder hint put
    // "folder:" in front of it, so the two forms cannot be compared directly.
    EXPECT_EQ(folder->target, QString("Contas/Casa"));
    EXPECT_TRUE(folder->enabled);
    // A null account is every account.
    const auto every = decoded("rule.json", "every_account", readMailRule);
    ASSERT_TRUE(every);
    EXPECT_EQ(every->accountId, std::nullopt);
    // The last two flags are the reverse of those in the folder rule, so between the examples both
    // are seen set and unset.
    EXPECT_TRUE(every->onlyLists);
    EXPECT_FALSE(every->enabled);
    // The list answer of the rule commands.
    const auto list =
        decodeRules("[" + reply("rule.json", "folder") + "," + reply("rule.json", "every_account") + "]");
    // Two layers again: the reply must decode, and it must hold a list.
    ASSERT_TRUE(list && *list);
    EXPECT_EQ((**list).size(), 2u);
    // The record type is spelt out because it cannot be deduced from a braced list.
    expectPresence<MailRule>("rule.json",
                             {{"accountId",
                               [](const MailRule& r) {
                                   return r.accountId.has_value();
                               }}},
                             readMailRule);
}

TEST(WireExamples, SubscriptionsDecodeFieldByField) {
    const auto s = decoded("subscription.json", "unsubscribed", readSubscription);
    ASSERT_TRUE(s);
    // The id is the account and the subscription key joined with a bar. The key has a colon of its
    // own, so only the first bar separates the parts.
    EXPECT_EQ(s->id(), QString("acc-imap|list:novidades.loja.example"));
    EXPECT_EQ(s->sender, QString("Loja \"Boa\""));
    EXPECT_EQ(s->senderAddress, QString("novidades@loja.example"));
    EXPECT_EQ(s->total, 48);
    EXPECT_EQ(s->last30Days, 6);
    EXPECT_EQ(s->lastAt, QString("2025-03-04T18:00:00Z"));
    ASSERT_EQ(s->threads.size(), 2u);
    EXPECT_EQ(s->threads[1], (Subscription::Thread{"2ff", "Só hoje: frete grátis", "2025-02-27T18:00:00Z"}));
    EXPECT_TRUE(s->oneClick);
    EXPECT_TRUE(s->mailto);
    EXPECT_TRUE(s->organized);
    EXPECT_FALSE(s->notNewsletter);
    EXPECT_EQ(s->unsubscribeMethod, std::optional<QString>("oneClick"));
    // This is wording for the reader and not a value from the wire. When there is nothing to tell,
    // as for "sender_only", the result is nullopt and not an empty text.
    EXPECT_EQ(s->statusText(),
              std::optional<QString>("Sem confirmação do descadastro · o site respondeu 302"));
    const auto bare = decoded("subscription.json", "sender_only", readSubscription);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->displayName(), QString("Nuvem"));
    EXPECT_TRUE(bare->threads.empty());
    EXPECT_TRUE(bare->notNewsletter);
    EXPECT_EQ(bare->statusText(), std::nullopt);
    // The list id, list name and page are not compared by value above, so this check is what ties
    // their keys to the members.
    expectPresence<Subscription>("subscription.json",
                                 {{"listId",
                                   [](const Subscription& x) {
                                       return x.listId.has_value();
                                   }},
                                  {"listName",
                                   [](const Subscription& x) {
                                       return x.listName.has_value();
                                   }},
                                  {"page",
                                   [](const Subscription& x) {
                                       return x.page.has_value();
                                   }},
                                  {"unsubscribeState",
                                   [](const Subscription& x) {
                                       return x.unsubscribeState.has_value();
                                   }},
                                  {"unsubscribeMethod",
                                   [](const Subscription& x) {
                                       return x.unsubscribeMethod.has_value();
                                   }},
                                  {"unsubscribeAt",
                                   [](const Subscription& x) {
                                       return x.unsubscribeAt.has_value();
                                   }},
                                  {"unsubscribeDetail",
                                   [](const Subscription& x) {
                                       return x.unsubscribeDetail.has_value();
                                   }}},
                                 readSubscription);
}

TEST(WireExamples, PreparedMailsDecode) {
    const auto withFiles = decodePreparedMail(reply("prepared_mail.json", "with_files"));
    ASSERT_TRUE(withFiles);
    EXPECT_EQ(withFiles->cc, (std::vector<QString>{"caio@trabalho.example"}));
    EXPECT_EQ(withFiles->attachments.size(), 2u);
    const auto bare = decodePreparedMail(reply("prepared_mail.json", "bare"));
    ASSERT_TRUE(bare);
    // A prepared mail may have no recipients and no files yet, and both lists are then empty
    // instead of the decoding failing.
    EXPECT_TRUE(bare->to.empty() && bare->attachments.empty());
    // A mail that is gone answers null: no prepared mail.
    EXPECT_FALSE(decodePreparedMail("null"));
    // The two decoders differ on null: the plain one fails, this one succeeds with nothing inside.
    // The optional form fits where a vanished mail is a normal answer and has to be told apart
    // from a broken reply.
    const auto gone = decodeOptionalPreparedMail("null");
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->has_value());
}

TEST(WireExamples, ForwardFiles) {
    const auto partial = decodeForwardFiles(reply("forward_files.json", "partial"));
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->attachments.front(), (StagedFile{"stg-a1", "contrato.pdf", "application/pdf", 204800}));
    // Files left out come back by name only, beside the staged ones, so a reply can hold both and
    // the caller has to look at each list.
    EXPECT_EQ(partial->skipped, (std::vector<QString>{"instalador.exe", "video-grande.mov"}));
    const auto nothing = decodeForwardFiles(reply("forward_files.json", "nothing"));
    ASSERT_TRUE(nothing);
    // With nothing to forward and nothing skipped the reply is still valid, so an empty result is
    // no sign of failure.
    EXPECT_TRUE(nothing->attachments.empty() && nothing->skipped.empty());
}
