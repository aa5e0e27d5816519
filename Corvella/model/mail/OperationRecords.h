#pragma once

#include "model/mail/Conversation.h"
#include "model/session/EngineClient.h"
#include "model/session/JsonReader.h"
#include "model/session/MailRecords.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The values the model's mail operations send and read: where a conversation moves, the folder and
// search replies, the notifications kept for snoozes and follow-ups, and the one failure type the
// operations hand their callers.
namespace corvella::app {

// Why an operation failed: the engine's call failed, or its reply did not decode.
struct OperationFailure {
    std::optional<CallError> call;
    std::optional<DecodeError> decode;

    static OperationFailure fromCall(CallError error) { return {std::move(error), std::nullopt}; }
    static OperationFailure fromDecode(DecodeError error) { return {std::nullopt, std::move(error)}; }
    // The engine's own Command error with this code, as the model answers without an engine.
    static OperationFailure command(const QString& code);

    // The snake_case code when the failure is the engine's Command error; none for anything else.
    std::optional<QString> commandCode() const;
    bool isCommand(QStringView code) const { return commandCode() == code; }
    QString describe() const;
};

// Where a conversation is to go.
struct MoveTarget {
    enum class Kind { folder, inbox, archive, trash, spam };
    Kind kind = Kind::inbox;
    QString target; // folder only: "folder:" and the folder's name on the server
    QString title;  // folder only: the name shown

    static MoveTarget folder(QString target, QString title) {
        return {Kind::folder, std::move(target), std::move(title)};
    }
    // The target of a move back to where a conversation is; none for moved and found.
    static std::optional<MoveTarget> fromLocation(const ConversationLocation& location);

    // Sent as "target".
    QString wireValue() const;
    // The toast's text after the move.
    QString movedNotice() const;
    // The place the conversation will be, for the already-there test.
    ConversationLocation location() const;

    bool operator==(const MoveTarget& other) const {
        return kind == other.kind &&
               (kind != Kind::folder || (target == other.target && title == other.title));
    }
};
size_t qHash(const MoveTarget& target, size_t seed = 0);

// One server folder an account offers as a move target.
struct FolderOption {
    QString target;
    QString title;
    bool operator==(const FolderOption&) const = default;
};
size_t qHash(const FolderOption& option, size_t seed = 0);

// The reply of "mail_folder" and "mail_custom_folder".
struct FolderReply {
    QString role;
    std::vector<MailMessage> messages;
    std::vector<QString> failed; // account ids
};

// The reply of "mail_move".
struct MoveReply {
    std::optional<QString> action;
    Snapshot snapshot;
};

// One hit of the local search.
struct SearchHit {
    QString accountId;
    QString threadId;
    QString messageId;
    QString at;
    QString subject;
    QString sender;
    QString snippet;
    bool inInbox = false;

    // Hits of one conversation share it.
    QString id() const { return accountId + QLatin1Char(':') + threadId; }
    bool operator==(const SearchHit&) const = default;
};

// The reply of the server search.
struct ServerSearchReply {
    std::vector<MailMessage> messages;
    std::vector<QString> failed; // account ids, handed to the caller unchanged
};

// A notification kept for a future snooze or follow-up time.
struct LaterNotice {
    QString id;
    QDateTime date;
    QString title;
    QString body;
    QString conversation;
    bool operator==(const LaterNotice&) const = default;
};

// What to do with a send whose outcome is uncertain.
enum class SendResolution { retry, verify, discard };
QString sendResolutionCommand(SendResolution resolution);

// ---- decoders of whole replies ----
Decoded<FolderReply> decodeFolderReply(const QByteArray& reply);
// "mail_folders": null gives none.
Decoded<std::optional<std::vector<FolderOption>>> decodeFolderOptions(const QByteArray& reply);
Decoded<MoveReply> decodeMoveReply(const QByteArray& reply, MessageReuse* reuse = nullptr);
Decoded<std::vector<SearchHit>> decodeSearchHits(const QByteArray& reply);
Decoded<ServerSearchReply> decodeServerSearchReply(const QByteArray& reply);
// A reply that is one JSON text.
Decoded<QString> decodeText(QByteArrayView reply);
// A reply that is one JSON text or null.
Decoded<std::optional<QString>> decodeOptionalText(QByteArrayView reply);
Decoded<std::optional<qint64>> decodeOptionalInteger(QByteArrayView reply);
Decoded<std::optional<bool>> decodeOptionalFlag(QByteArrayView reply);

} // namespace corvella::app
