#pragma once

#include "platform/TextModel.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

// What the assistant shows for a question: one read-only view of the mail, named by an
// `AssistantQuery`, and the conversations it offers for clearing their turn. A question becomes a
// query through a table of fixed phrases, a literal word search, or a small plan that the text model
// writes within a fixed schema; the session applies those routes in order.
namespace corvella::app {

struct AssistantQuery {
    enum class Kind { search, proposeClearTurn, today, mine, theirs, help };
    Kind kind = Kind::today;
    QString text; // search and proposeClearTurn only

    static AssistantQuery search(QString terms) { return {Kind::search, std::move(terms)}; }
    static AssistantQuery proposeClearTurn(QString terms) {
        return {Kind::proposeClearTurn, std::move(terms)};
    }
    static AssistantQuery today() { return {Kind::today, {}}; }
    static AssistantQuery mine() { return {Kind::mine, {}}; }
    static AssistantQuery theirs() { return {Kind::theirs, {}}; }
    static AssistantQuery help() { return {Kind::help, {}}; }

    bool hasText() const { return kind == Kind::search || kind == Kind::proposeClearTurn; }
    // Texts count only where the case has one, character for character.
    bool operator==(const AssistantQuery& other) const {
        return kind == other.kind && (!hasText() || text == other.text);
    }
    // "search", "proposeClearTurn", "today", "mine", "theirs" or "help".
    QString name() const;

    // "meu dia", "your turn", ... after trimming, folding and dropping "?", "!" and "。" at both ends.
    static std::optional<AssistantQuery> fixedPhrase(const QString& text);
    // A word search of the trimmed text; help when it is empty or longer than 500 characters.
    static AssistantQuery searchTerms(const QString& text);

    // The plan: the text model picks one of six intents and copies some terms, within a schema.
    static const QString& planInstructions();
    static const QByteArray& planSchema();
    // The question's first 500 characters.
    static QString planPrompt(const QString& question);
    // The query for a plan's text: one object with "intent" (one of the six names) and "terms" (a
    // text), nothing else; none when the text is not such an object.
    static std::optional<AssistantQuery> fromPlan(const QString& planText);
    // Asks `model` for the plan of `question` and maps it; the model's error word, or "failed" for a
    // plan that does not decode. Blocks: never on the main thread.
    static std::expected<AssistantQuery, QString> planned(TextModel& model, const QString& question);
};

// The assistant's longest question, in characters as a person counts them (grapheme clusters).
inline constexpr qsizetype kAssistantQuestionLimit = 500;
qsizetype graphemeCount(const QString& text);
QString firstGraphemes(const QString& text, qsizetype count);

// One conversation offered for clearing its turn, with the texts the card shows.
struct AssistantTurnProposal {
    QString id;     // the conversation's
    QString anchor; // the message the clearing refers to
    QString subject;
    QString sender;  // "Name <address>", or either alone
    QString account; // "Name · address", or either alone
    bool operator==(const AssistantTurnProposal&) const = default;
};

} // namespace corvella::app
