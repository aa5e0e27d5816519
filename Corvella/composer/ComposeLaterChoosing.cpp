/*
 * Tracks the sheet now shown and, apart from it, the one opened last. The title, the button text
 * and the route of a chosen date follow the latter, so they hold while the sheet closes.
 */
#include "composer/ComposeLaterChoosing.h"

namespace corvella::app {

namespace {
const QString sendKind = QStringLiteral("send");
const QString remindKind = QStringLiteral("remind");
} // namespace

void ComposeLaterChoosing::setChoosing(const QString& choosing) {
    const QString next = choosing == sendKind || choosing == remindKind ? choosing : QString();
    // Closing skips this: after "send" and a dismiss, choosing_ is empty but a late date still
    // emits sendAtChosen.
    if (!next.isEmpty())
        opened_ = next;
    if (next == choosing_)
        return;
    choosing_ = next;
    Q_EMIT changed();
}

QString ComposeLaterChoosing::title() const {
    if (opened_ == sendKind)
        return QStringLiteral("Enviar em");
    if (opened_ == remindKind)
        return QStringLiteral("Lembrar se não responderem até");
    return QString();
}

QString ComposeLaterChoosing::action() const {
    if (opened_ == sendKind)
        return QStringLiteral("Agendar");
    if (opened_ == remindKind)
        return QStringLiteral("Lembrar");
    return QString();
}

void ComposeLaterChoosing::choose(const QDateTime& date) {
    // An invalid date leaves the sheet open.
    if (!date.isValid())
        return;
    if (opened_ == sendKind)
        Q_EMIT sendAtChosen(date);
    else if (opened_ == remindKind)
        Q_EMIT remindAtChosen(date);
    dismiss();
}

} // namespace corvella::app
