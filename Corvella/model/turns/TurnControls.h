#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/LaterChoices.h"
#include "model/turns/TurnAnalysis.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What the reading view's turn controls show, decided from the conversation, the clock and the
// turn analysis: the analysis bar (why the turn is what it is), the turn menu (set it by hand) and
// the follow-up bar (be reminded when nobody answers). Plain functions; the views only bind.
namespace corvella::app {

// English when the locale's language is English; Portuguese otherwise.
bool turnTextsEnglish(const QLocale& locale);

struct TurnAnalysisBarContent {
    bool visible = false;
    QString status;
    QString symbol;
    QString explanation;
    bool showsExcerpt = false;
    QString excerptTitle;
    QString excerpt; // between typographic quotes
    QString sourceTitle;
    QString sourceMessageId;
    bool showsRetry = false;
    QString retryTitle;
    bool operator==(const TurnAnalysisBarContent&) const = default;
};

// Seconds after which the analysis no longer looks at a received, respectively sent, message.
inline constexpr qint64 receivedWindowSeconds = 7'776'000;
inline constexpr qint64 sentWindowSeconds = 1'209'600;

TurnAnalysisBarContent turnAnalysisBar(const Conversation& c, const TurnAnalysis::State& analysis,
                                       const QDateTime& now, bool english);

struct TurnMenuContent {
    bool visible = false;
    QString label; // the current turn's label, with " ·" when set by the user
    QString symbol;
    QString help;
    // "Automático (…)", "Sua vez", "Vez deles", "Nada pendente".
    QStringList choices;
    int checked = 0; // index into `choices`
    QString footnote;
    bool operator==(const TurnMenuContent&) const = default;
};

QString turnLabel(Turn turn);
QString turnSymbol(Turn turn);
TurnMenuContent turnMenu(const Conversation& c, const QDateTime& now);
// The turn a menu choice stands for: index 0 is automatic (none).
std::optional<Turn> turnForChoice(int index);
// Whether choosing `index` changes the stored turn (only then is anything sent).
bool turnChoiceChanges(const Conversation& c, int index);

struct FollowupBarContent {
    bool visible = false;
    QString status; // empty: no status, only the menu
    QString statusSymbol;
    QString menuTitle;
    bool offersChoices = false; // the quick choices and "Escolher data e hora…"
    bool offersClear = false;   // the divider and "Não lembrar"
    bool operator==(const FollowupBarContent&) const = default;
};

// `storeNow` is the task store's clock, which words the waiting time; `now` the current time.
FollowupBarContent followupBar(const Conversation& c, const QDateTime& storeNow, const QDateTime& now);
// "Em 1 dia", "Em 3 dias", "Em 1 semana" from `now`.
std::vector<LaterChoices::Choice> followupQuickChoices(const QDateTime& now);
// Where the date-and-time sheet's picker starts: one hour later.
QDateTime followupSheetStart(const QDateTime& now);

} // namespace corvella::app
