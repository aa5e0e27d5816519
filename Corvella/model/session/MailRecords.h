#pragma once

#include "model/session/JsonReader.h"
#include "model/session/MailAlert.h"
#include "model/session/MailInvite.h"
#include "model/session/SharedOptional.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

// The records into which the application reads the engine's replies: the status snapshot with its
// accounts, sync states and coverage, the messages, the outbox and the marks. All are immutable
// values once decoded; decoding is strict (see JsonReader.h) and all-or-nothing.
namespace corvella::app {

// ---- messages ----

struct MailAddress {
    QString name;
    QString address;
    bool operator==(const MailAddress&) const = default;
};

// A message's text as the engine sent it: UTF-8 with the JSON escapes resolved. A snapshot holds
// every body of the mailbox and few of them are ever shown, so the text becomes a QString only where
// it is read, by the same conversion the reader makes for its other texts (invalid UTF-8 becomes
// U+FFFD). Nothing is kept of a conversion: records are shared across threads, and each reader takes
// a body once. A decoded text is most often a span of the reply itself, which it keeps alive: the
// bodies are the bulk of a reply, and spans spare an allocation and a copy for each.
class MailText {
public:
    MailText() = default;
    MailText(const QString& text) : whole_(text.toUtf8()), size_(whole_.size()) {} // NOLINT: lossless
    explicit MailText(json::Utf8Span span)
        : whole_(std::move(span.whole)), offset_(span.offset), size_(span.size) {}
    static MailText fromUtf8(QByteArray utf8) { return MailText(json::Utf8Span{utf8, 0, utf8.size()}); }

    QString text() const { return QString::fromUtf8(utf8()); }
    QByteArrayView utf8() const { return QByteArrayView(whole_).sliced(offset_, size_); }
    bool isEmpty() const { return size_ == 0; }
    // Whether text() holds this piece, mostly without building text().
    bool contains(const QString& piece) const;
    bool operator==(const MailText& other) const { return utf8() == other.utf8(); }

private:
    QByteArray whole_;
    qsizetype offset_ = 0;
    qsizetype size_ = 0;
};

struct BodySegment {
    MailText text;
    std::optional<QString> href; // absent for a plain run
    bool operator==(const BodySegment&) const = default;
};

struct MailAttachment {
    QString section;
    QString name;
    QString mime;
    qint64 size = 0;
    bool isInline = false; // "inline"
    bool openable = false;
    bool operator==(const MailAttachment&) const = default;
};

struct SignIn {
    QString code;
    bool copied = false;
    bool operator==(const SignIn&) const = default;
};

struct Lookalike {
    enum class Reason { written, own, brand };
    QString domain;
    QString resembles;
    Reason reason = Reason::written;
    bool operator==(const Lookalike&) const = default;
};

struct FolderHint {
    QString target;
    QString title;
    bool operator==(const FolderHint&) const = default;
};

struct MailDeadline {
    QString date;                // "yyyy-MM-dd"
    std::optional<QString> time; // "HH:mm"
    QString excerpt;
    bool operator==(const MailDeadline&) const = default;
};

struct MailMessage {
    QString id;
    QString accountId;
    QString threadId;
    QString subject;
    QString sender;
    QString senderAddress;
    bool authorSelf = false;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> replyTo;
    QString at;
    MailText body;
    QList<BodySegment> segments;
    std::optional<QString> quoted;
    std::optional<QString> signature;
    bool truncated = false;
    QList<MailAttachment> attachments;
    std::optional<QString> layout;
    SharedOptional<Lookalike> lookalike;
    std::optional<QString> listKey;
    std::optional<SignIn> signIn;
    SharedOptional<MailAlert> alert;
    bool unread = false;
    bool flagged = false;
    std::optional<QString> senderAuth;
    SharedOptional<MailInvite> invite;
    std::optional<QString> category;
    SharedOptional<MailDeadline> deadline;
    std::optional<QString> billSource;
    std::optional<bool> billPdfCandidate;
    std::optional<double> aiAwaits;
    std::optional<QString> aiAwaitsEvidence;
    std::optional<FolderHint> aiFolder;
    bool operator==(const MailMessage&) const = default;
};

struct MailRich {
    QString html;
    std::vector<QString> trackers;
    qint64 cleanedLinks = 0;
};

// ---- outbox ----

struct OutboxItem {
    enum class State { queued, pending, sent, failed, uncertain };
    struct File {
        QString name;
        qint64 size = 0;
    };

    QString id;
    QString accountId;
    QString threadId;
    QString body;
    std::vector<QString> to;
    std::vector<QString> cc;
    QString subject;
    State state = State::queued;
    std::optional<QString> error;
    bool checked = false;
    QString createdAt;
    std::optional<QString> sentAt;
    std::vector<File> attachments;
    bool held = false;
    std::optional<QString> holdUntil;
};

// ---- marks ----

enum class Turn { mine, theirs, none };
// Where a pending local move put a conversation ("Conversation.Hidden").
enum class ConversationHidden { archive, trash, folder, spam };

struct TurnMark {
    QString accountId;
    QString threadId;
    Turn turn = Turn::none;
    QString anchor;
};

struct ArchiveMark {
    QString accountId;
    QString threadId;
    QString anchor;
    ConversationHidden destination = ConversationHidden::archive;
};

struct SnoozeMark {
    QString accountId;
    QString threadId;
    QString anchor;
    QString until;
};

struct FollowupMark {
    QString accountId;
    QString messageId;
    QString threadId;
    QString sentAt;
    QString dueAt;
    QString subject;
};

struct SubscriptionMark {
    QString accountId;
    QString key;
    bool organized = false;
    bool notNewsletter = false;
};

struct FailedAction {
    QString id;
    QString accountId;
    QString threadId;
    QString kind;
    QString target;
    QString subject;
    std::optional<QString> error;
};

// In "conversationTags" a tag on a thread; in "muted" a muted thread (its tagId is unused but must
// be present).
struct ConversationTagMark {
    QString tagId;
    QString accountId;
    QString threadId;
};

struct PaidBillMark {
    QString accountId;
    QString messageId;
    QString paidAt;
};

struct TagInfo {
    QString id;
    QString name;
    bool operator==(const TagInfo&) const = default;
};

struct AiVerdict {
    QString accountId;
    QString messageId;
    double needsReply = 0;
    double urgent = 0;
    std::optional<QString> evidence;
};

// ---- snapshot and accounts ----

struct MailServer {
    QString imapHost;
    qint64 imapPort = 0;
    QString smtpHost;
    qint64 smtpPort = 0;
    QString smtpSecurity; // "tls" or "starttls"
    bool operator==(const MailServer&) const = default;

    // Exactly the five keys, ports as JSON numbers; sent as "server" of "mail_connect_password".
    QJsonObject toJson() const;
};

struct MailServerInfo {
    QString imapHost;
    qint64 imapPort = 0;
    QString smtpHost;
    qint64 smtpPort = 0;
    QString smtpSecurity;
    QString username;
    bool operator==(const MailServerInfo&) const = default;
};

struct MailAccount {
    QString id;
    QString provider;
    QString name;
    QString address;
    QString color;
    QString connectionState; // "connection_state"
    std::optional<MailServerInfo> server;
    bool operator==(const MailAccount&) const = default;
};

struct SyncStatus {
    enum class State { connecting, syncing, live, retrying, reconnect, failed };
    QString accountId;
    State state = State::connecting;
    std::optional<QString> lastSyncedAt;
    std::optional<QString> error;
};

// The inbox conversations older than those the snapshot carries: only their counts come across.
struct OlderInbox {
    qint64 conversations = 0;
    qint64 unread = 0;
    qint64 unreadPrimary = 0;
    qint64 unreadUpdates = 0;
    qint64 unreadPromotions = 0;
};

struct Coverage {
    QString accountId;
    qint64 messages = 0;
    qint64 conversations = 0;
    std::optional<QString> inboxSince;
    OlderInbox olderInbox; // none from an engine that does not say: all zero
};

struct Snapshot {
    bool configured = false;
    bool outlookConfigured = false;
    std::optional<QString> phase;
    std::vector<MailAccount> accounts;
    std::optional<QString> selectedAccountId;
    std::vector<MailMessage> messages;
    std::vector<OutboxItem> outbox;
    std::vector<TurnMark> turns;
    std::vector<SubscriptionMark> subscriptions;
    std::vector<ArchiveMark> archived;
    std::vector<FailedAction> failedActions;
    std::vector<ConversationTagMark> muted;
    std::vector<PaidBillMark> paidBills;
    std::vector<InviteAnswerMark> inviteAnswers;
    std::vector<SnoozeMark> snoozes;
    std::vector<FollowupMark> followups;
    std::vector<TagInfo> tags;
    std::vector<ConversationTagMark> conversationTags;
    std::vector<AiVerdict> ai;
    std::vector<Coverage> coverage;
    std::vector<SyncStatus> sync;
};

// ---- readers, for this file's records inside any reply ----

class MessageReuse;
class MessageReading;

MailMessage readMailMessage(const json::Value& value);
OutboxItem readOutboxItem(const json::Value& value);
Snapshot readSnapshot(const json::Value& value);
// The same with the messages from `reading`, when there is one (see MessageReuse.h): the same records.
Snapshot readSnapshotReusing(const json::Value& value, MessageReading* reading);

// ---- whole replies ----

// The message texts of the records are spans of the reply (see MailText): it lives as long as they do.
// With `reuse`, the messages that the answer decoded before it held unchanged are taken over.
// "gmail_start", "mail_star" and the other commands that answer a whole snapshot.
Decoded<Snapshot> decodeSnapshot(const QByteArray& reply, MessageReuse* reuse = nullptr);
// "gmail_status": null gives no snapshot.
Decoded<std::optional<Snapshot>> decodeOptionalSnapshot(const QByteArray& reply,
                                                        MessageReuse* reuse = nullptr);
// "gmail_thread": an array of messages; null gives none.
Decoded<std::vector<MailMessage>> decodeThreadReply(const QByteArray& reply);
// "gmail_mail_rich": one rich view, or null.
Decoded<std::optional<MailRich>> decodeMailRich(QByteArrayView reply);

} // namespace corvella::app
