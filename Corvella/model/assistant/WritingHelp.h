#pragma once

#include "model/mail/Conversation.h"
#include "model/session/AIRecords.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Writing help on the on-device model: when a conversation gets quick replies, the rewrite styles,
// and the state of one conversation summary.
namespace corvella::app {

// The summary's source: the application model asks the on-device model for one conversation.
class ConversationSummarizer {
public:
    virtual void summarize(const Conversation& conversation, std::function<void(TextResult)> done) = 0;

protected:
    ~ConversationSummarizer() = default;
};

// Quick replies only where answering is the user's move: the model available, the newest message
// someone else's (no outbox copy, no list mail), the user's turn, and mail of the local store.
bool shouldSuggestQuickReplies(const Conversation& conversation, const QString& textModel,
                               const QDateTime& now);
// The conversation's id, "|" and its newest message's id: one request per key while the app runs.
QString writingKey(const Conversation& conversation);

enum class RewriteStyle { shorter, softer, formal, fix, english, portuguese };
// Every style, in the menu's order.
const std::vector<RewriteStyle>& rewriteStyles();
// The value sent as "style".
QString rewriteStyleValue(RewriteStyle style);
std::optional<RewriteStyle> rewriteStyleFrom(const QString& value);
QString rewriteStyleTitle(RewriteStyle style);
QString rewriteStyleSymbol(RewriteStyle style);

// One summary card's state: the content it was asked for and what it shows. An answer counts only
// while the key is still the one its request set, so closing the card or asking about other
// content drops it. Main thread.
class SummaryState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)

public:
    struct Value {
        enum class Kind { loading, text, failed };
        Kind kind = Kind::loading;
        QString text; // the summary, or the failure's sentence
        bool operator==(const Value&) const = default;
    };

    explicit SummaryState(QObject* parent = nullptr) : QObject(parent) {}

    void load(const Conversation& conversation, ConversationSummarizer& model);
    Q_INVOKABLE void close();

    const std::optional<QString>& key() const { return key_; }
    const std::optional<Value>& value() const { return value_; }
    bool shown() const { return value_.has_value(); }
    QString kindName() const;
    QString text() const { return value_ ? value_->text : QString(); }

signals:
    void changed();

private:
    void setValue(std::optional<Value> value);

    std::optional<QString> key_;
    std::optional<Value> value_;
};

} // namespace corvella::app
