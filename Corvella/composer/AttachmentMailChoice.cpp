/*
 * Resolves one message, handed over or looked up by id at each read, and derives from it the files
 * on offer and the ticks that count. Ticks are kept as a set of sections apart from the message,
 * so selectedList and canCreate filter them through the message's sendable files. open fills the
 * set, setTicked edits it, and create turns it into a compose request for the model.
 */
#include "composer/AttachmentMailChoice.h"

#include "model/AppModel.h"
#include "model/compose/ComposeSeeds.h"
#include "model/text/FileSize.h"

namespace corvella::app {

AttachmentMailChoice::AttachmentMailChoice(QObject* parent) : QObject(parent) {}

QObject* AttachmentMailChoice::appModelObject() const {
    return model_.data();
}

void AttachmentMailChoice::setAppModelObject(QObject* object) {
    // A looked-up message is not stored, so the connection makes bindings read it again whenever
    // the model's conversations change.
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::conversationsChanged, this,
                           &AttachmentMailChoice::messageChanged);
        }))
        return;
    Q_EMIT messageChanged();
}

void AttachmentMailChoice::setConversationId(const QString& id) {
    if (id == conversationId_)
        return;
    conversationId_ = id;
    Q_EMIT messageChanged();
}

void AttachmentMailChoice::setMessageId(const QString& id) {
    if (id == messageId_)
        return;
    messageId_ = id;
    Q_EMIT messageChanged();
}

void AttachmentMailChoice::setMessage(std::optional<ConversationMessage> message) {
    given_ = std::move(message);
    // Both signals are needed: selected and canCreate depend on the message too, even when the
    // ticks stay the same.
    Q_EMIT messageChanged();
    Q_EMIT selectionChanged();
}

std::optional<ConversationMessage> AttachmentMailChoice::message() const {
    if (given_)
        return given_;
    if (!model_ || messageId_.isEmpty())
        return std::nullopt;
    for (const auto& c : model_->conversationValues()) {
        // An empty conversation id widens the search to every conversation; the first message with
        // the id wins.
        if (!conversationId_.isEmpty() && c.id != conversationId_)
            continue;
        for (const auto& m : c.messages)
            if (m.id == messageId_)
                return m;
    }
    return std::nullopt;
}

bool AttachmentMailChoice::shown() const {
    const auto m = message();
    return m && !m->sendState && !sendableFiles(*m).empty();
}

QVariantList AttachmentMailChoice::files() const {
    QVariantList out;
    const auto m = message();
    if (!m)
        return out;
    for (const auto& file : sendableFiles(*m))
        out.append(QVariantMap{
            {QStringLiteral("section"), file.section},
            {QStringLiteral("name"), file.name.isEmpty() ? QStringLiteral("Anexo sem nome") : file.name},
            {QStringLiteral("size"), fileSizeText(file.size)}});
    return out;
}

QStringList AttachmentMailChoice::selectedList() const {
    QStringList out;
    const auto m = message();
    // Walks the files, not the set, so the result keeps file order and drops stale ticks: files 2
    // and 3 with ticks 3 and 9 give just 3.
    if (m)
        for (const auto& file : sendableFiles(*m))
            if (selected_.contains(file.section))
                out.append(file.section);
    return out;
}

bool AttachmentMailChoice::canCreate() const {
    return !selectedList().isEmpty();
}

void AttachmentMailChoice::open() {
    QSet<QString> all;
    if (const auto m = message())
        for (const auto& file : sendableFiles(*m))
            all.insert(file.section);
    selected_ = all;
    Q_EMIT selectionChanged();
}

void AttachmentMailChoice::setTicked(const QString& section, bool ticked) {
    if (ticked == selected_.contains(section))
        return;
    if (ticked)
        selected_.insert(section);
    else
        selected_.remove(section);
    Q_EMIT selectionChanged();
}

bool AttachmentMailChoice::create() {
    const auto m = message();
    if (!m || !model_)
        return false;
    // The seed builder gets the raw tick set, not the filtered list. When it returns nothing,
    // create ends before the model is asked.
    const auto source = attachmentMailSeed(*m, selected_);
    if (!source)
        return false;
    ComposeSeed seed;
    seed.accountId = source->accountId;
    seed.attachmentSource = *source;
    model_->compose(std::move(seed));
    return true;
}

} // namespace corvella::app
