#pragma once

#include "model/turns/TurnAlerts.h"

#include <QObject>
#include <QPointer>

// What the panel shows when a turn card is answered: the inline composer, seeded from the card's
// conversation, account and message, or a small fallback when one of them is missing. The shell
// installs `turnAlertComposer` as the panel controller's `compose`.
namespace corvella::app {

class AppModel;

// The fallback: the card stays; back to the cards, or open the conversation in the main window.
class TurnComposerFallback : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    TurnComposerFallback(AppModel& model, TurnAlert card, QObject* parent = nullptr);
    QString text() const { return QStringLiteral("Não foi possível abrir o compositor para esta mensagem."); }
    // "Voltar aos avisos".
    Q_INVOKABLE void back();
    // "Abrir conversa".
    Q_INVOKABLE void openConversation();

private:
    QPointer<AppModel> model_;
    TurnAlert card_;
};

// The composer for the card and action, or the fallback. The caller owns the answer.
QObject* turnAlertComposer(AppModel& model, const TurnAlert& card, TurnAlertComposeAction action);

} // namespace corvella::app
