#pragma once

#include "model/mail/Conversation.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

// What the card of an account or billing alert shows, decided once per redraw from its inputs and
// the current time. The card owns no state and changes nothing; the reading view supplies its
// actions, and an action that is not supplied has no button.
namespace corvella::app {

struct AlertCard {
    enum class State { paid, urgent, attention };

    MailAlert alert;
    std::vector<EarlierAlert> earlier; // newest first
    bool hasTask = false;
    std::optional<QDateTime> paidAt;
    bool hasPaid = false;
    bool hasReadPDF = false;
    bool readingPDF = false;
    bool hasEdit = false;
    bool showsAmounts = false; // the bills area only

    State state(const QDateTime& now) const;
    QString tagText(const QDateTime& now) const;
    // "green", "orange" or "amber" (the view picks the shade for light and dark).
    QString tint(const QDateTime& now) const;
    QString symbol() const;
    QString title() const;
    // The amount line (any kind but usage): empty when hidden.
    QString amountLine() const;
    // The usage bar's value, 0 to 100; none without a percent or for another kind.
    std::optional<int> usageProgress() const;
    // The usage headline without the amount; empty for other kinds.
    QString usageHeadline() const;
    // Which of amount and due day is still unconfirmed on an unpaid invoice not being read.
    QString missingNote() const;
    QString countdown(const QDateTime& now) const;
    QString earlierLine() const;
    bool showsBillRow() const;
    bool showsActionRow() const;
    QString paidLabel() const; // "Paga em 5 mar." in the paid state, else empty
    QString taskLabel(const QDateTime& now) const;
    // Everything above as the card's QML binds to it (components/AlertCard.qml).
    QVariantMap content(const QDateTime& now) const;
};

// The task button's title: "Criar tarefa" without a task date, else "Lembrar antes de " and the day.
QString alertTaskLabel(const MailAlert& alert, const QDateTime& now);

} // namespace corvella::app
