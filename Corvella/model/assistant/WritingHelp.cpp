/*
 * Decides when a conversation gets reply suggestions, looks up each rewrite style's value, title
 * and symbol in one table, and drives the state of a summary card. load() records the
 * conversation's key, shows loading and hands the model a callback, which compares its own key
 * with the current one before storing a text or a failure. close() clears the key, so an answer
 * that arrives later no longer matches. The shown value changes only through setValue, which
 * signals real changes and skips equal ones.
 */
#include "model/assistant/WritingHelp.h"

#include <QPointer>

namespace corvella::app {

bool shouldSuggestQuickReplies(const Conversation& conversation, const QString& textModel,
                               const QDateTime& now) {
    if (textModel != QLatin1String("available"))
        return false;
    const ConversationMessage* last = conversation.last();
    if (!last || last->authorSelf || last->sendState || last->listKey)
        return false;
    return conversation.currentTurn(now) == Turn::mine && conversation.isLocal();
}

QString writingKey(const Conversation& conversation) {
    const ConversationMessage* last = conversation.last();
    // Without messages the key ends at the bar, as in "c1|"; a newer last message changes it from
    // "c1|m7" to "c1|m8".
    return conversation.id + QLatin1Char('|') + (last ? last->id : QString());
}

namespace {

struct StyleRow {
    RewriteStyle style;
    const char* value;
    const char* title;
    const char* symbol;
};

// The row order is the order rewriteStyles() returns, and the first row is the fallback of rowOf.
// Titles are read as UTF-8 for their accents, while values and symbols are read as Latin-1 and so
// must stay plain ASCII.
const StyleRow styleRows[] = {
    {RewriteStyle::shorter, "shorter", "Encurtar", "text.badge.minus"},
    {RewriteStyle::softer, "softer", "Suavizar", "face.smiling"},
    {RewriteStyle::formal, "formal", "Deixar mais formal", "briefcase"},
    {RewriteStyle::fix, "fix", "Corrigir ortografia e gramática", "checkmark.circle"},
    {RewriteStyle::english, "english", "Traduzir para o inglês", "globe"},
    {RewriteStyle::portuguese, "portuguese", "Traduzir para o português", "globe"},
};

const StyleRow& rowOf(RewriteStyle style) {
    for (const StyleRow& row : styleRows)
        if (row.style == style)
            return row;
    // Reached only by a style that has no row, so a new enum value needs a row here or it would
    // take the value and title of shorter.
    return styleRows[0];
}

} // namespace

const std::vector<RewriteStyle>& rewriteStyles() {
    static const std::vector<RewriteStyle> all = [] {
        std::vector<RewriteStyle> out;
        for (const StyleRow& row : styleRows)
            out.push_back(row.style);
        return out;
    }();
    return all;
}

QString rewriteStyleValue(RewriteStyle style) {
    return QString::fromLatin1(rowOf(style).value);
}

std::optional<RewriteStyle> rewriteStyleFrom(const QString& value) {
    for (const StyleRow& row : styleRows)
        if (value == QLatin1StringView(row.value))
            return row.style;
    return std::nullopt;
}

QString rewriteStyleTitle(RewriteStyle style) {
    return QString::fromUtf8(rowOf(style).title);
}

QString rewriteStyleSymbol(RewriteStyle style) {
    return QString::fromLatin1(rowOf(style).symbol);
}

QString SummaryState::kindName() const {
    if (!value_)
        return {};
    switch (value_->kind) {
    case Value::Kind::loading:
        return QStringLiteral("loading");
    case Value::Kind::text:
        return QStringLiteral("text");
    case Value::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

void SummaryState::setValue(std::optional<Value> value) {
    if (value == value_)
        return;
    value_ = std::move(value);
    Q_EMIT changed();
}

void SummaryState::load(const Conversation& conversation, ConversationSummarizer& model) {
    const QString key = writingKey(conversation);
    // The key is set before the model is asked, so a callback that runs at once already finds its
    // match.
    key_ = key;
    setValue(Value{Value::Kind::loading, {}});
    // Turns null when this object is destroyed, so a late answer is dropped instead of reaching
    // freed memory.
    QPointer<SummaryState> self(this);
    model.summarize(conversation, [self, key](TextResult result) {
        if (!self || self->key_ != key)
            return;
        if (result)
            self->setValue(Value{Value::Kind::text, *result});
        else
            self->setValue(Value{Value::Kind::failed, textErrorMessage(result.error().code)});
    });
}

void SummaryState::close() {
    // Cleared before the value, so whoever handles changed() already sees no key.
    key_.reset();
    setValue(std::nullopt);
}

} // namespace corvella::app
