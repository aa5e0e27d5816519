#pragma once

#include "model/mail/InboxVocabulary.h"
#include "model/session/MailAlert.h"
#include "model/session/MailRecords.h"
#include "model/session/SharedOptional.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// One thread of one account as every view shows it, with the shared rules on turns, inbox
// membership, urgency and waiting. Plain values: the assembly builds them and nothing changes them
// afterwards. Rules that depend on the time take `now`.
namespace corvella::app {

enum class ParticipantRole { from = 0, to = 1, cc = 2 };
std::optional<ParticipantRole> participantRoleFromRaw(int raw);

struct Participant {
    QString name;
    QString address;
    ParticipantRole role = ParticipantRole::from;
    bool isSelf = false;
    bool operator==(const Participant&) const = default;
};

// A folder view that conversations were read from.
struct ConversationFolder {
    enum class Kind { archive, trash, found, custom };
    Kind kind = Kind::archive;
    QString account; // custom only
    QString target;  // custom only
    QString title;   // custom only

    static ConversationFolder custom(QString account, QString target, QString title) {
        return {Kind::custom, std::move(account), std::move(target), std::move(title)};
    }
    bool operator==(const ConversationFolder& other) const {
        return kind == other.kind &&
               (kind != Kind::custom ||
                (account == other.account && target == other.target && title == other.title));
    }
};
size_t qHash(const ConversationFolder& folder, size_t seed = 0);

// Where a conversation lives as far as the user can tell.
struct ConversationLocation {
    enum class Kind { inbox, archive, trash, moved, found, folder };
    Kind kind = Kind::inbox;
    QString target; // folder only
    QString title;  // folder only
    bool operator==(const ConversationLocation& other) const {
        return kind == other.kind &&
               (kind != Kind::folder || (target == other.target && title == other.title));
    }
};

enum class SendState { queued, pending, sent, failed, uncertain };

struct AiScores {
    double needsReply = 0;
    double urgent = 0;
    bool operator==(const AiScores&) const = default;
};

struct ConversationMessage {
    QString id;
    QString accountId;
    QString authorName;
    QString authorAddress;
    bool authorSelf = false;
    QDateTime date;
    MailText body;
    QList<BodySegment> segments;
    std::optional<QString> quoted;
    std::optional<QString> signature;
    bool designed = false;
    bool truncated = false;
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAttachment> attachments;
    SharedOptional<Lookalike> lookalike;
    std::optional<QString> senderAuth;
    SharedOptional<MailInvite> invite;
    std::optional<QString> listKey;
    std::optional<SignIn> signIn;
    SharedOptional<MailAlert> alert;
    SharedOptional<MailDeadline> deadline;
    std::optional<QString> billSource;
    std::optional<bool> billPdfCandidate;
    std::optional<AiScores> ai;
    std::optional<QString> aiEvidence;
    std::optional<double> aiAwaits;
    std::optional<FolderHint> aiFolder;
    std::optional<SendState> sendState;
    std::optional<QString> sendError;
    bool sendChecked = false;
    bool sendHeld = false;
    std::optional<QDateTime> sendHoldUntil;
    bool operator==(const ConversationMessage&) const = default;
};

struct ConversationSubscription {
    QString key;
    bool organized = false;
    bool notNewsletter = false;
    bool operator==(const ConversationSubscription&) const = default;
};

struct EarlierAlert {
    QDateTime date;
    MailAlert alert;
    bool operator==(const EarlierAlert&) const = default;
};

struct Conversation {
    using Hidden = ConversationHidden;
    using Folder = ConversationFolder;
    using Location = ConversationLocation;

    QString id; // accountId ":" threadId
    QString accountId;
    QString threadId;
    QString title;
    QString subject;
    std::vector<Participant> participants;
    std::vector<ConversationMessage> messages; // oldest first: the newest is last
    qint64 unread = 0;
    std::vector<QString> tags; // tag names
    std::optional<Hidden> hidden;
    std::optional<Folder> folder;
    bool starred = false;
    bool muted = false;
    MailCategory category = MailCategory::primary;
    std::optional<QDateTime> snoozedUntil;
    std::optional<QDateTime> wokeAt;
    std::optional<QString> followupMessageId;
    std::optional<QDateTime> followupDue;
    std::optional<Turn> turn;
    std::optional<ConversationSubscription> subscription;
    SharedOptional<Lookalike> lookalike;
    std::vector<EarlierAlert> earlierAlerts;
    bool replacedByAlert = false;
    std::optional<QDateTime> billPaidAt;

    // Field by field: the list model tells views about a row only when this differs.
    bool operator==(const Conversation&) const = default;

    // ---- derived properties ----
    const ConversationMessage* last() const { return messages.empty() ? nullptr : &messages.back(); }
    QDateTime lastDate() const;
    QDateTime sortDate(const QDateTime& now) const;
    Location location() const;
    bool isLocal() const;
    std::vector<MailAttachment> attachments() const;
    std::optional<QString> counterpartAddress() const;
    bool senderCheckFailed() const;
    // The newest message not written by the user whose alert is of any kind but usage.
    const ConversationMessage* latestAlertMessage() const;

    // ---- rules ----
    bool followupIsDue(const QDateTime& now) const { return followupDue && *followupDue <= now; }
    std::optional<Turn> currentTurn(const QDateTime& now) const;
    std::optional<Turn> inferredTurn() const;
    bool incomingNeedsNoReply() const;
    bool outgoingAwaitsNoReply() const;
    bool isInInbox(const QDateTime& now) const;
    bool isUrgent() const;
    bool isWaiting(const QDateTime& now) const;
    std::optional<QDateTime> waitingSince(const QDateTime& now) const;
    std::optional<QString> waitingLabel(const QDateTime& now) const;
};

// AI score thresholds: below `noReplyBelow` a message needs no reply (or awaits none); urgent needs
// `urgentAtLeast` urgency with a needs-reply score of at least `noReplyBelow`.
inline constexpr double noReplyBelow = 0.25;
inline constexpr double urgentAtLeast = 0.7;

// Ordering predicates for conversation lists: true when a goes before b.
bool listOrder(const Conversation& a, const Conversation& b, bool oldestWaitingFirst, const QDateTime& now);
bool waitingOrder(const Conversation& a, const Conversation& b, const QDateTime& now);

// Everyone in a conversation's messages, the user last; see the rules in Conversation.cpp.
std::vector<Participant> participants(const std::vector<const MailMessage*>& messages,
                                      const QString& selfAddress);
QString conversationTitle(const std::vector<Participant>& participants);
QString conversationSubject(const std::vector<const MailMessage*>& messages);
QString firstName(const QString& name);

} // namespace corvella::app
