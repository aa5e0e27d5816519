#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

// Which date sheet the send-later menus show: none, the send time's or the reminder's. "Escolher data
// e hora…" in the clock menu opens the first, in the bell menu the second; each has its own title
// and button, and a date chosen in it goes to the send time or to the absolute reminder.
namespace corvella::app {

class ComposeLaterChoosing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "send", "remind", or empty while no sheet is shown.
    Q_PROPERTY(QString choosing READ choosing WRITE setChoosing NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)

public:
    using QObject::QObject;

    const QString& choosing() const { return choosing_; }
    // Anything but "send" and "remind" closes the sheet.
    void setChoosing(const QString& choosing);
    QString title() const;
    QString action() const;

    // The sheet's confirm button: the date goes where the sheet that was opened last says. The
    // sheet may report that it closed before it reports the date.
    Q_INVOKABLE void choose(const QDateTime& date);
    // The sheet closed, by its cancel button or after a date was chosen.
    Q_INVOKABLE void dismiss() { setChoosing(QString()); }

signals:
    void changed();
    void sendAtChosen(const QDateTime& date);
    void remindAtChosen(const QDateTime& date);

private:
    QString choosing_;
    // The kind of the sheet opened last, kept after it closes.
    QString opened_;
};

} // namespace corvella::app
