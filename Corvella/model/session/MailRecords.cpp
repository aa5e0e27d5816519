/*
 * Decodes JSON replies into the model's records: a snapshot, the messages of a thread, or the rich
 * HTML of a message. Small readers each fill one record from one JSON value, and larger readers
 * pass them to the list and optional helpers, up to readSnapshotReusing, which assembles the
 * whole. Both snapshot decoders go through decodeSnapshotReply, which hands them the
 * MessageReading that the message list is read through. The decoders give a null reply different
 * meanings: an error, no snapshot, an empty list or no content.
 */
#include "model/session/MailRecords.h"

#include "model/session/MessageReuse.h"

namespace corvella::app {
namespace {

using json::Object;
using json::Value;
using json::Word;

// This table and those below pair the words in the JSON with enum values for the `word` calls
// further down. An enumerator without a row can't be produced by reading.
constexpr Word<Lookalike::Reason> reasonWords[] = {{"written", Lookalike::Reason::written},
                                                   {"own", Lookalike::Reason::own},
                                                   {"brand", Lookalike::Reason::brand}};

constexpr Word<OutboxItem::State> outboxStateWords[] = {{"queued", OutboxItem::State::queued},
                                                        {"pending", OutboxItem::State::pending},
                                                        {"sent", OutboxItem::State::sent},
                                                        {"failed", OutboxItem::State::failed},
                                                        {"uncertain", OutboxItem::State::uncertain}};

constexpr Word<Turn> turnWords[] = {{"mine", Turn::mine}, {"theirs", Turn::theirs}, {"none", Turn::none}};

// Read as the `destination` of an ArchiveMark, which is why trash, folder and spam stand beside
// archive: the mark tells where a conversation went, not only that it was archived.
constexpr Word<ConversationHidden> hiddenWords[] = {{"archive", ConversationHidden::archive},
                                                    {"trash", ConversationHidden::trash},
                                                    {"folder", ConversationHidden::folder},
                                                    {"spam", ConversationHidden::spam}};

constexpr Word<SyncStatus::State> syncWords[] = {{"connecting", SyncStatus::State::connecting},
                                                 {"syncing", SyncStatus::State::syncing},
                                                 {"live", SyncStatus::State::live},
                                                 {"retrying", SyncStatus::State::retrying},
                                                 {"reconnect", SyncStatus::State::reconnect},
                                                 {"failed", SyncStatus::State::failed}};

MailAddress readAddress(const Value& v) {
    const Object o = v.object();
    // Both values are texts, so swapping them would still compile; the order has to be that of the
    // MailAddress fields.
    return {o.sharedText("name"), o.sharedText("address")};
}

// The one way in for `to`, `cc` and `replyTo`, so the three lists are read alike.
QList<MailAddress> addresses(const Object& o, json::Key key) {
    return o.sharedList<MailAddress>(key, readAddress);
}

BodySegment readSegment(const Value& v) {
    const Object o = v.object();
    // The text is handed over as UTF-8 and not as a QString; MailText::contains can then search
    // the bytes without decoding them.
    return {MailText(o.utf8("text")), o.optSharedText("href")};
}

MailAttachment readAttachment(const Value& v) {
    const Object o = v.object();
    MailAttachment a;
    a.section = o.text("section");
    a.name = o.text("name");
    a.mime = o.text("mime");
    a.size = o.integer("size");
    a.isInline = o.boolean("inline");
    a.openable = o.boolean("openable");
    return a;
}

MailDeadline readDeadline(const Value& v) {
    const Object o = v.object();
    MailDeadline d;
    d.date = o.text("date");
    // The time is optional, so a deadline may name only a day. Date and time both stay as text
    // here, and neither is checked.
    d.time = o.optText("time");
    d.excerpt = o.text("excerpt");
    return d;
}

MailAccount readAccount(const Value& v) {
    const Object o = v.object();
    MailAccount a;
    a.id = o.text("id");
    a.provider = o.text("provider");
    a.name = o.text("name");
    a.address = o.text("address");
    a.color = o.text("color");
    // The only key here written with an underscore. It has to match the JSON, not the name of the
    // field.
    a.connectionState = o.text("connection_state");
    // An account without this object keeps `server` empty, which tells it apart from one whose
    // server settings are present but blank.
    a.server = o.optional("server", [](const Value& sv) {
        const Object s = sv.object();
        MailServerInfo info;
        info.imapHost = s.text("imapHost");
        info.imapPort = s.integer("imapPort");
        info.smtpHost = s.text("smtpHost");
        info.smtpPort = s.integer("smtpPort");
        info.smtpSecurity = s.text("smtpSecurity");
        info.username = s.text("username");
        return info;
    });
    return a;
}

SyncStatus readSync(const Value& v) {
    const Object o = v.object();
    SyncStatus s;
    s.accountId = o.text("accountId");
    s.state = o.word("state", syncWords);
    s.lastSyncedAt = o.optText("lastSyncedAt");
    s.error = o.optText("error");
    return s;
}

Coverage readCoverage(const Value& v) {
    const Object o = v.object();
    Coverage c;
    c.accountId = o.text("accountId");
    c.messages = o.integer("messages");
    c.conversations = o.integer("conversations");
    c.inboxSince = o.optText("inboxSince");
    // Assigned only when the object is there; otherwise `c.olderInbox` keeps its default value.
    if (auto older = o.optional("olderInbox", [](const Value& v) {
            const Object inbox = v.object();
            OlderInbox out;
            out.conversations = inbox.integer("conversations");
            out.unread = inbox.integer("unread");
            // Called for its side effect: the nested counts are flattened into `out` through the
            // captured reference. The returned true is dropped and is there only because the
            // callback has to yield a value.
            inbox.required("unreadByCategory", [&out](const Value& c) {
                const Object byCategory = c.object();
                out.unreadPrimary = byCategory.integer("primary");
                out.unreadUpdates = byCategory.integer("updates");
                out.unreadPromotions = byCategory.integer("promotions");
                return true;
            });
            return out;
        }))
        c.olderInbox = *older;
    return c;
}

TurnMark readTurnMark(const Value& v) {
    const Object o = v.object();
    TurnMark m;
    // The ids go through sharedText, as readMailMessage does for the same two fields.
    m.accountId = o.sharedText("accountId");
    m.threadId = o.sharedText("threadId");
    m.turn = o.word("turn", turnWords);
    m.anchor = o.text("anchor");
    return m;
}

ArchiveMark readArchiveMark(const Value& v) {
    const Object o = v.object();
    ArchiveMark m;
    m.accountId = o.text("accountId");
    m.threadId = o.text("threadId");
    m.anchor = o.text("anchor");
    // Unlike the ids and the anchor, the destination must be one of the hiddenWords.
    m.destination = o.word("destination", hiddenWords);
    return m;
}

SnoozeMark readSnoozeMark(const Value& v) {
    const Object o = v.object();
    // Four texts in a row: the order must follow the fields of SnoozeMark, as the compiler can't
    // notice a swap. `until` is kept as text and is not parsed here.
    return {o.text("accountId"), o.text("threadId"), o.text("anchor"), o.text("until")};
}

FollowupMark readFollowupMark(const Value& v) {
    const Object o = v.object();
    FollowupMark m;
    m.accountId = o.text("accountId");
    m.messageId = o.text("messageId");
    m.threadId = o.text("threadId");
    m.sentAt = o.text("sentAt");
    m.dueAt = o.text("dueAt");
    m.subject = o.sharedText("subject");
    return m;
}

SubscriptionMark readSubscriptionMark(const Value& v) {
    const Object o = v.object();
    SubscriptionMark m;
    m.accountId = o.text("accountId");
    m.key = o.text("key");
    m.organized = o.boolean("organized");
    m.notNewsletter = o.boolean("notNewsletter");
    return m;
}

FailedAction readFailedAction(const Value& v) {
    const Object o = v.object();
    FailedAction a;
    a.id = o.text("id");
    a.accountId = o.text("accountId");
    a.threadId = o.text("threadId");
    // The kind stays plain text and is matched against no word table, so a new kind of action
    // needs no change in this reader.
    a.kind = o.text("kind");
    a.target = o.text("target");
    a.subject = o.text("subject");
    a.error = o.optText("error");
    return a;
}

// Reads two lists of the snapshot, `muted` and `conversationTags`, so a change here touches both.
// The tag id comes first, ahead of the account and thread.
ConversationTagMark readTagMark(const Value& v) {
    const Object o = v.object();
    return {o.text("tagId"), o.text("accountId"), o.text("threadId")};
}

PaidBillMark readPaidBill(const Value& v) {
    const Object o = v.object();
    return {o.text("accountId"), o.text("messageId"), o.text("paidAt")};
}

TagInfo readTagInfo(const Value& v) {
    const Object o = v.object();
    return {o.text("id"), o.text("name")};
}

AiVerdict readVerdict(const Value& v) {
    const Object o = v.object();
    AiVerdict a;
    a.accountId = o.text("accountId");
    a.messageId = o.text("messageId");
    // These two are numbers, not flags. No threshold is applied here, so code that uses a verdict
    // has to decide what counts as a yes.
    a.needsReply = o.number("needsReply");
    a.urgent = o.number("urgent");
    a.evidence = o.optText("evidence");
    return a;
}

} // namespace

bool MailText::contains(const QString& piece) const {
    // In valid UTF-8 a match of the bytes is a match of the characters, each way. Invalid bytes
    // turn into U+FFFD only in the decoded text, and a lone surrogate has no UTF-8 at all: those
    // are compared decoded.
    const QByteArrayView bytes = utf8();
    // Both sides have to be valid for the byte search. Then a character's first byte never looks
    // like a continuation byte, so a match can't start in the middle of a character: "ã" (C3 A3)
    // is found in "não" only where that letter stands. This path also avoids decoding the whole
    // text.
    if (piece.isValidUtf16() && bytes.isValidUtf8())
        return bytes.indexOf(piece.toUtf8()) >= 0;
    // Case-sensitive because the byte search is too; the answer must not depend on which path was
    // taken.
    return text().contains(piece, Qt::CaseSensitive);
}

// Writes the same key names that readAccount reads back under "server", so a renamed key has to
// change in both places. The username that readAccount also reads is not part of this object.
QJsonObject MailServer::toJson() const {
    return QJsonObject{{QStringLiteral("imapHost"), imapHost},
                       {QStringLiteral("imapPort"), imapPort},
                       {QStringLiteral("smtpHost"), smtpHost},
                       {QStringLiteral("smtpPort"), smtpPort},
                       {QStringLiteral("smtpSecurity"), smtpSecurity}};
}

// Reads one message for the snapshot as well as for a thread. Nested parts such as `lookalike`,
// `signIn`, `alert` and `invite` are optionals, so code that uses a message must test that a part
// is present before reading it.
MailMessage readMailMessage(const Value& value) {
    const Object o = value.object();
    MailMessage m;
    m.id = o.text("id");
    m.accountId = o.sharedText("accountId");
    m.threadId = o.sharedText("threadId");
    m.subject = o.sharedText("subject");
    m.sender = o.sharedText("sender");
    m.senderAddress = o.sharedText("senderAddress");
    m.authorSelf = o.boolean("authorSelf");
    m.to = addresses(o, "to");
    m.cc = addresses(o, "cc");
    m.replyTo = addresses(o, "replyTo");
    m.at = o.text("at");
    // Kept as UTF-8 like the segments, while `quoted` and `signature` are read as ordinary
    // optional texts.
    m.body = MailText(o.utf8("body"));
    m.segments = o.sharedList<BodySegment>("segments", readSegment);
    m.quoted = o.optText("quoted");
    m.signature = o.optText("signature");
    m.truncated = o.boolean("truncated");
    m.attachments = o.sharedList<MailAttachment>("attachments", readAttachment);
    m.layout = o.optSharedText("layout");
    m.lookalike = o.optional("lookalike", [](const Value& v) {
        const Object l = v.object();
        Lookalike w;
        w.domain = l.text("domain");
        w.resembles = l.text("resembles");
        w.reason = l.word("reason", reasonWords);
        return w;
    });
    m.listKey = o.optSharedText("listKey");
    m.signIn = o.optional("signIn", [](const Value& v) {
        const Object s = v.object();
        return SignIn{s.text("code"), s.boolean("copied")};
    });
    // The alert and the invitation have readers of their own, which start from the nested value
    // just as the local readers do.
    m.alert = o.optional("alert", readMailAlert);
    m.unread = o.boolean("unread");
    m.flagged = o.boolean("flagged");
    m.senderAuth = o.optSharedText("senderAuth");
    m.invite = o.optional("invite", readMailInvite);
    m.category = o.optSharedText("category");
    m.deadline = o.optional("deadline", readDeadline);
    m.billSource = o.optSharedText("billSource");
    // Keeps three states: true, false and not stated. Testing only whether the optional is set
    // would take a stated false for a yes.
    m.billPdfCandidate = o.optBoolean("billPdfCandidate");
    // An absent score is not the same as a score of 0, so the optional has to be tested before the
    // number is used.
    m.aiAwaits = o.optNumber("aiAwaits");
    m.aiAwaitsEvidence = o.optText("aiAwaitsEvidence");
    m.aiFolder = o.optional("aiFolder", [](const Value& v) {
        const Object f = v.object();
        return FolderHint{f.text("target"), f.text("title")};
    });
    return m;
}

OutboxItem readOutboxItem(const Value& value) {
    const Object o = value.object();
    OutboxItem item;
    item.id = o.text("id");
    item.accountId = o.text("accountId");
    item.threadId = o.text("threadId");
    item.body = o.text("body");
    // The recipients are plain texts here, not the name and address pairs that a MailMessage
    // holds.
    item.to = o.texts("to");
    item.cc = o.texts("cc");
    item.subject = o.text("subject");
    // Must be one of the outboxStateWords. The `error` is a separate optional and is not tied to
    // the failed state by this reader.
    item.state = o.word("state", outboxStateWords);
    item.error = o.optText("error");
    item.checked = o.boolean("checked");
    item.createdAt = o.text("createdAt");
    item.sentAt = o.optText("sentAt");
    // Only the name and size of each file are in the reply, not its contents.
    item.attachments = o.list<OutboxItem::File>("attachments", [](const Value& v) {
        const Object f = v.object();
        return OutboxItem::File{f.text("name"), f.integer("size")};
    });
    item.held = o.boolean("held");
    item.holdUntil = o.optText("holdUntil");
    return item;
}

Snapshot readSnapshot(const Value& value) {
    // With no reading at hand, each message is built by readMailMessage.
    return readSnapshotReusing(value, nullptr);
}

// `reading` is borrowed for the length of the call and may be null. It affects only the messages;
// the other lists are read in full each time.
Snapshot readSnapshotReusing(const Value& value, MessageReading* reading) {
    const Object o = value.object();
    Snapshot s;
    s.configured = o.boolean("configured");
    s.outlookConfigured = o.boolean("outlookConfigured");
    s.phase = o.optText("phase");
    s.accounts = o.list<MailAccount>("accounts", readAccount);
    s.selectedAccountId = o.optText("selectedAccountId");
    // The two branches work on different levels: readMessages gets the whole "messages" value and
    // returns the finished list, while the plain path calls readMailMessage once per element. Both
    // have to give the same type, and a new message field must be read in readMailMessage to reach
    // the plain path.
    s.messages = reading
                     ? o.required("messages", [reading](const Value& v) { return reading->readMessages(v); })
                     : o.list<MailMessage>("messages", readMailMessage);
    s.outbox = o.list<OutboxItem>("outbox", readOutboxItem);
    s.turns = o.list<TurnMark>("turns", readTurnMark);
    s.subscriptions = o.list<SubscriptionMark>("subscriptions", readSubscriptionMark);
    s.archived = o.list<ArchiveMark>("archived", readArchiveMark);
    s.failedActions = o.list<FailedAction>("failedActions", readFailedAction);
    // Muted conversations have the same shape as tagged ones, a tag id with an account and a
    // thread, hence the shared reader.
    s.muted = o.list<ConversationTagMark>("muted", readTagMark);
    s.paidBills = o.list<PaidBillMark>("paidBills", readPaidBill);
    s.inviteAnswers = o.list<InviteAnswerMark>("inviteAnswers", readInviteAnswerMark);
    s.snoozes = o.list<SnoozeMark>("snoozes", readSnoozeMark);
    s.followups = o.list<FollowupMark>("followups", readFollowupMark);
    s.tags = o.list<TagInfo>("tags", readTagInfo);
    s.conversationTags = o.list<ConversationTagMark>("conversationTags", readTagMark);
    s.ai = o.list<AiVerdict>("ai", readVerdict);
    s.coverage = o.list<Coverage>("coverage", readCoverage);
    s.sync = o.list<SyncStatus>("sync", readSync);
    return s;
}

// For replies that must hold a snapshot. The MessageReading is supplied by decodeSnapshotReply and
// passed on unchanged to readSnapshotReusing.
Decoded<Snapshot> decodeSnapshot(const QByteArray& reply, MessageReuse* reuse) {
    return decodeSnapshotReply(reply, reuse, 1, [](const Value& root, MessageReading* reading) {
        // Tested before the root is read as an object, so that the error names the path and says
        // that a snapshot was expected.
        if (root.isNull())
            json::fail(root.path(), QStringLiteral("expected a snapshot, found null"));
        return readSnapshotReusing(root, reading);
    });
}

// The same decoding as decodeSnapshot except for null, which is a valid answer here: the decoded
// value is then an empty optional, so code that uses it has two things to check, that the decoding
// worked and that there is a snapshot.
Decoded<std::optional<Snapshot>> decodeOptionalSnapshot(const QByteArray& reply, MessageReuse* reuse) {
    return decodeSnapshotReply(reply, reuse, 1,
                               [](const Value& root, MessageReading* reading) -> std::optional<Snapshot> {
                                   if (root.isNull())
                                       return std::nullopt;
                                   return readSnapshotReusing(root, reading);
                               });
}

// Takes no MessageReuse, so the messages of a thread are read in full each time. It goes through
// decodeSharedReply because readMailMessage makes shared reads.
Decoded<std::vector<MailMessage>> decodeThreadReply(const QByteArray& reply) {
    return json::decodeSharedReply(reply, [](const Value& root) {
        // Null and an empty array both give an empty vector; the caller can't tell them apart.
        if (root.isNull())
            return std::vector<MailMessage>{};
        return root.list<MailMessage>(readMailMessage);
    });
}

Decoded<std::optional<MailRich>> decodeMailRich(QByteArrayView reply) {
    // The return type is spelled out because the two returns, nullopt and a MailRich, would
    // otherwise deduce different types. None of the reads here is a shared one, so decodeReply is
    // enough.
    return json::decodeReply(reply, [](const Value& root) -> std::optional<MailRich> {
        // Null means that there is no rich content, which differs from a MailRich whose `html` is
        // empty.
        if (root.isNull())
            return std::nullopt;
        const Object o = root.object();
        MailRich r;
        r.html = o.text("html");
        r.trackers = o.texts("trackers");
        r.cleanedLinks = o.integer("cleanedLinks");
        return r;
    });
}

} // namespace corvella::app
