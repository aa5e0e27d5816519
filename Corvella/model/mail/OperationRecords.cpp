/*
 * Translates move targets to and from locations, wire words and notices, and decodes the engine's
 * JSON replies into the records of the mail operations. Each decoder hands a reader lambda to a
 * shared decoding function, and the result comes back as Decoded, which holds the value or the
 * decoding error. OperationFailure brings such an error and a failed engine call under one type
 * for the callers.
 */
#include "model/mail/OperationRecords.h"

#include "model/session/Commands.h"
#include "model/session/MessageReuse.h"

#include <QHash>

namespace corvella::app {

using json::Object;
using json::Value;

// Wraps the code just as a real engine error would be, so commandCode and isCommand treat both
// alike.
OperationFailure OperationFailure::command(const QString& code) {
    return fromCall(CallError{ffi::EngineError{ffi::EngineError::Case::Command, code.toStdString()}});
}

// Read here rather than through CallError, so that the decoders link without the engine's bindings.
std::optional<QString> OperationFailure::commandCode() const {
    if (!call)
        return std::nullopt;
    // The call's failure is a variant, and an EngineError has other kinds besides Command, so both
    // are checked before the field is read as a code. isCommand relies on the empty result
    // comparing unequal to every code.
    if (const auto* e = std::get_if<ffi::EngineError>(&call->failure);
        e && e->kind == ffi::EngineError::Case::Command)
        return QString::fromStdString(e->field);
    return std::nullopt;
}

// Goes from the most specific cause to the least: a code "not_found" gives Command(code:
// "not_found"), other call failures share one fixed text, then comes the decoding error. A failure
// with neither part set gives an empty text.
QString OperationFailure::describe() const {
    if (const auto code = commandCode())
        return QStringLiteral("Command(code: \"") + *code + QStringLiteral("\")");
    if (call)
        return QStringLiteral("engine call failed");
    if (decode)
        return decode->describe();
    return QString();
}

std::optional<MoveTarget> MoveTarget::fromLocation(const ConversationLocation& location) {
    using K = ConversationLocation::Kind;
    switch (location.kind) {
    case K::folder:
        return folder(location.target, location.title);
    case K::inbox:
        return MoveTarget{Kind::inbox, {}, {}};
    case K::archive:
        return MoveTarget{Kind::archive, {}, {}};
    case K::trash:
        return MoveTarget{Kind::trash, {}, {}};
    // Neither kind names a place a conversation can be sent back to, so a caller must be ready for
    // none.
    case K::moved:
    case K::found:
        return std::nullopt;
    }
    return std::nullopt;
}

// For a folder the target goes out unchanged, with its "folder:" prefix, which keeps a server
// folder named "trash" apart from the fixed word.
QString MoveTarget::wireValue() const {
    switch (kind) {
    case Kind::folder:
        return target;
    case Kind::inbox:
        return QStringLiteral("inbox");
    case Kind::archive:
        return QStringLiteral("archive");
    case Kind::trash:
        return QStringLiteral("trash");
    case Kind::spam:
        return QStringLiteral("spam");
    }
    return {};
}

QString MoveTarget::movedNotice() const {
    switch (kind) {
    case Kind::folder:
        return QStringLiteral("Movida para ") + title + QLatin1Char('.');
    case Kind::inbox:
        return QStringLiteral("De volta à Caixa.");
    case Kind::archive:
        return QStringLiteral("Arquivada.");
    case Kind::trash:
        return QStringLiteral("Movida para a Lixeira.");
    case Kind::spam:
        return QStringLiteral("Denunciada como spam.");
    }
    return {};
}

// Folder, inbox, archive and trash survive a round trip through fromLocation. Spam becomes moved,
// from which fromLocation gives none.
ConversationLocation MoveTarget::location() const {
    using K = ConversationLocation::Kind;
    switch (kind) {
    case Kind::folder:
        return {K::folder, target, title};
    case Kind::inbox:
        return {K::inbox, {}, {}};
    case Kind::archive:
        return {K::archive, {}, {}};
    case Kind::trash:
        return {K::trash, {}, {}};
    case Kind::spam:
        return {K::moved, {}, {}};
    }
    return {};
}

// Equality ignores target and title for every kind but folder, so the hash must leave them out as
// well: two equal inbox targets with different leftover titles would otherwise land in different
// buckets.
size_t qHash(const MoveTarget& target, size_t seed) {
    return target.kind == MoveTarget::Kind::folder
               ? qHashMulti(seed, int(target.kind), target.target, target.title)
               : qHashMulti(seed, int(target.kind));
}

size_t qHash(const FolderOption& option, size_t seed) {
    return qHashMulti(seed, option.target, option.title);
}

QString sendResolutionCommand(SendResolution resolution) {
    switch (resolution) {
    case SendResolution::retry:
        return command::gmail_send_retry();
    case SendResolution::verify:
        return command::gmail_send_verify();
    case SendResolution::discard:
        return command::gmail_send_discard();
    }
    return {};
}

namespace {

FolderOption readFolderOption(const Value& value) {
    const Object o = value.object();
    return {o.text("target"), o.text("title")};
}

SearchHit readSearchHit(const Value& value) {
    const Object o = value.object();
    SearchHit h;
    h.accountId = o.text("accountId");
    h.threadId = o.text("threadId");
    h.messageId = o.text("messageId");
    h.at = o.text("at");
    h.subject = o.text("subject");
    h.sender = o.text("sender");
    h.snippet = o.text("snippet");
    h.inInbox = o.boolean("inInbox");
    return h;
}

} // namespace

// Messages and failed accounts can arrive together, so a reply in which one account failed still
// decodes and keeps what the others returned.
Decoded<FolderReply> decodeFolderReply(const QByteArray& reply) {
    return json::decodeSharedReply(reply, [](const Value& root) {
        const Object o = root.object();
        FolderReply r;
        r.role = o.text("role");
        r.messages = o.list<MailMessage>("messages", readMailMessage);
        r.failed = o.texts("failed");
        return r;
    });
}

Decoded<std::optional<std::vector<FolderOption>>> decodeFolderOptions(const QByteArray& reply) {
    // The return type is spelled out because the two returns differ in type and could not be
    // deduced. A null reply gives no list, while an empty array gives a list with no folders;
    // callers can tell the two apart.
    return json::decodeReply(reply, [](const Value& root) -> std::optional<std::vector<FolderOption>> {
        if (root.isNull())
            return std::nullopt;
        return root.list<FolderOption>(readFolderOption);
    });
}

// The reading that decodeSnapshotReply supplies is passed on to the nested snapshot, so messages
// can be reused there although the snapshot is not the root of this reply. Without a reuse object
// the pointer stays null.
Decoded<MoveReply> decodeMoveReply(const QByteArray& reply, MessageReuse* reuse) {
    return decodeSnapshotReply(reply, reuse, 2, [](const Value& root, MessageReading* reading) {
        const Object o = root.object();
        MoveReply r;
        r.action = o.optText("action");
        r.snapshot =
            o.required("snapshot", [reading](const Value& v) { return readSnapshotReusing(v, reading); });
        return r;
    });
}

Decoded<std::vector<SearchHit>> decodeSearchHits(const QByteArray& reply) {
    return json::decodeReply(reply, [](const Value& root) { return root.list<SearchHit>(readSearchHit); });
}

Decoded<ServerSearchReply> decodeServerSearchReply(const QByteArray& reply) {
    return json::decodeSharedReply(reply, [](const Value& root) {
        const Object o = root.object();
        ServerSearchReply r;
        r.messages = o.list<MailMessage>("messages", readMailMessage);
        r.failed = o.texts("failed");
        return r;
    });
}

Decoded<QString> decodeText(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) { return root.text(); });
}

// There are three outcomes: a decoding error, a null reply as none, and a text, which may itself
// be empty.
Decoded<std::optional<QString>> decodeOptionalText(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) -> std::optional<QString> {
        if (root.isNull())
            return std::nullopt;
        return root.text();
    });
}

Decoded<std::optional<qint64>> decodeOptionalInteger(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) -> std::optional<qint64> {
        if (root.isNull())
            return std::nullopt;
        return root.integer();
    });
}

// The inner optional must be tested apart from its value: a decoded false is still a present value
// and counts as true in a plain condition.
Decoded<std::optional<bool>> decodeOptionalFlag(QByteArrayView reply) {
    return json::decodeReply(reply, [](const Value& root) -> std::optional<bool> {
        if (root.isNull())
            return std::nullopt;
        return root.boolean();
    });
}

} // namespace corvella::app
