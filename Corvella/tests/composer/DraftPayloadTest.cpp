// The records the composers hand the engine and read back: required keys always written, absent
// optional keys left out, and the draft's revision kept exact over all 64 bits.

#include "model/compose/DraftPayload.h"

#include "model/session/SendRequests.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace corvella::app;

namespace {

// Sorted, so the expected key lists can be written alphabetically whatever order the object gives
// its keys in.
QStringList keys(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Takes one named example out of a shared file and writes it back as compact bytes. The library
// keeps unsigned 64-bit integers exact, so the largest revision reaches the decoder with all its
// digits. A file that can't be parsed or a name that isn't in it throws, which fails the test.
QByteArray wire(const char* file, const char* name) {
    std::ifstream in(std::string(CORVELLA_WIRE_EXAMPLES) + "/" + file);
    return QByteArray::fromStdString(nlohmann::ordered_json::parse(in).at(name).dump());
}

// A default request already writes its eleven required keys, with empty lists and empty text where
// nothing was set. The three optional values add one key each once they are set, hence 11 + 3 = 14
// below.
TEST(ReplyRequestJson, ElevenKeysWithoutTheAbsentOnes) {
    ReplyRequest r;
    r.operationId = "op";
    const QJsonObject o = r.toJson();
    EXPECT_EQ(keys(o), (QStringList{"accountId", "attachments", "bcc", "body", "cc", "mode", "operationId",
                                    "replyToMessageId", "subject", "threadId", "to"}));
    EXPECT_EQ(o.value("to"), QJsonArray());
    EXPECT_EQ(o.value("subject"), QString());
    // An unset subject has to go out as empty text, not as null; the draft decoder below refuses a
    // null subject.
    EXPECT_TRUE(o.value("subject").isString());

    r.sendAt = "2026-03-05T14:30:00Z";
    r.remindAt = "2026-03-06T14:30:00Z";
    r.from = "alias@x";
    const QJsonObject full = r.toJson();
    EXPECT_EQ(full.size(), 14);
    EXPECT_EQ(full.value("from"), "alias@x");
}

// The eight keys are those a default request writes. An optional value that starts to be written
// while unset shows up here as a wrong count, even if its key isn't named.
TEST(NewMailRequestJson, NoPreparedIdForOrdinaryMail) {
    NewMailRequest r;
    const QJsonObject o = r.toJson();
    EXPECT_FALSE(o.contains("preparedId"));
    EXPECT_FALSE(o.contains("sendAt"));
    EXPECT_EQ(o.size(), 8);
}

// The revision is checked on the raw text because a parsed JSON number may pass through a double,
// which would round 18446744073709551615 up to 18446744073709551616. The suffix also fixes it as
// the last key, without quotes.
TEST(DraftPayloadJson, NineKeysAndABareRevision) {
    DraftPayload d;
    d.accountId = "acc";
    d.threadId = "t";
    d.revision = 18446744073709551615ULL;
    const QByteArray text = d.toJsonText();
    EXPECT_TRUE(text.endsWith(",\"revision\":18446744073709551615}")) << text.constData();
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(keys(o), (QStringList{"accountId", "bcc", "body", "cc", "mode", "revision", "subject",
                                    "threadId", "to"}));
    EXPECT_EQ(o.value("to"), QJsonArray());
    EXPECT_EQ(o.value("mode"), "reply");
    EXPECT_TRUE(o.value("revision").isDouble());

    // Both ways: what is written reads back the same, revision digits and all.
    d.body = "Olá \"aspas\"\n";
    d.mode = ReplyMode::replyAll;
    d.to = {"a@x"};
    d.subject = "Re: x";
    // The last two values are neighbours that a double can't tell apart, so a decoder that went
    // through one would fail on them while passing 0 and the middle value.
    for (const quint64 revision : {quint64(0), quint64(1741091400123), ~quint64(0) - 1, ~quint64(0)}) {
        d.revision = revision;
        const auto back = decodeDraftLoad(d.toJsonText());
        // The result has two layers: the outer one says whether decoding succeeded, the inner one
        // whether there was a draft at all. Both are tested before the double dereference.
        ASSERT_TRUE(back && *back) << revision;
        EXPECT_EQ(**back, d) << revision;
    }
}

// Only the outer result is compared, so the text null counts as decoded although it carries no
// draft. The refused revisions cover a missing key, a sign, quotes and 2^64, one more than the
// largest value that fits.
TEST(DraftPayloadJson, DecodingRefusals) {
    const struct {
        const char* name;
        const char* text;
        bool decodes;
    } cases[] = {
        {"null is no draft", "null", true},
        {"forward is no mode",
         R"({"accountId":"a","threadId":"t","body":"","mode":"forward","to":[],"cc":[],"bcc":[],"subject":"","revision":1})",
         false},
        {"revision missing",
         R"({"accountId":"a","threadId":"t","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":""})",
         false},
        {"revision negative",
         R"({"accountId":"a","threadId":"t","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":"","revision":-1})",
         false},
        {"revision beyond 64 bits",
         R"({"accountId":"a","threadId":"t","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":"","revision":18446744073709551616})",
         false},
        {"revision as text",
         R"({"accountId":"a","threadId":"t","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":"","revision":"7"})",
         false},
        {"subject null",
         R"({"accountId":"a","threadId":"t","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":null,"revision":7})",
         false},
        {"unknown keys ignored",
         R"({"accountId":"a","threadId":"t","body":"","mode":"reply","to":[],"cc":[],"bcc":[],"subject":"","revision":7,"x":1})",
         true},
        {"an array", "[]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bool(decodeDraftLoad(QByteArray(c.text))), c.decodes) << c.name;
}

// These examples come from files rather than from toJsonText, so a change made to writer and
// reader together still fails here if it leaves the agreed form.
TEST(DraftPayloadJson, WireExamples) {
    const auto reply = decodeDraftLoad(wire("draft_input.json", "reply"));
    ASSERT_TRUE(reply && *reply) << (reply ? "" : reply.error().describe().toStdString());
    EXPECT_EQ((*reply)->mode, ReplyMode::replyAll);
    EXPECT_EQ((*reply)->bcc, std::vector<QString>{"arquivo@trabalho.example"});
    EXPECT_EQ((*reply)->revision, 7u);
    const auto empty = decodeDraftLoad(wire("draft_input.json", "empty"));
    ASSERT_TRUE(empty && *empty);
    EXPECT_EQ((*empty)->revision, 18446744073709551615ULL);
    EXPECT_TRUE((*empty)->to.empty());
    EXPECT_EQ((*empty)->subject, QString());
}

TEST(ReturnedSendJson, FromNullOrMissingIsAbsent) {
    // Left without its closing brace so that each tail can end the object with or without a from
    // key.
    const QByteArray base =
        R"({"accountId":"a","threadId":"t","mode":"reply","to":[],"cc":[],"bcc":[],"subject":"","body":"","attachments":[])";
    for (const QByteArray& tail : {QByteArray("}"), QByteArray(R"(,"from":null})")}) {
        const auto r = decodeReturnedSend(base + tail);
        ASSERT_TRUE(r) << tail.constData();
        EXPECT_FALSE(r->from);
    }
    EXPECT_EQ(decodeReturnedSend(base + R"(,"from":"x@y"})")->from, "x@y");
    EXPECT_FALSE(decodeReturnedSend(
        R"({"accountId":"a","threadId":"t","mode":"forward","to":[],"cc":[],"bcc":[],"subject":"","body":"","attachments":[]})"));
}

// At the top the counter stays where it is: 2^64 - 2 gives 2^64 - 1, and 2^64 - 1 gives itself.
// Wrapping to 0 would make the newest draft look like the oldest.
TEST(NextRevision, SaturatesInsteadOfWrapping) {
    EXPECT_EQ(nextRevision(0), 1u);
    EXPECT_EQ(nextRevision(~quint64(0) - 1), ~quint64(0));
    EXPECT_EQ(nextRevision(~quint64(0)), ~quint64(0));
}

} // namespace
