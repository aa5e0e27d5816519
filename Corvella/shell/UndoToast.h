#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The toast of the model's latest undoable change: its sentence, an undo button when the change can
// be undone, and a countdown of its seconds on the clock that keeps counting through a suspend, so a
// toast whose time ran out while the machine slept is gone on resume. A newer action replaces the
// shown one and gets its full time. The seconds count from the offer's own moment, so a toast made
// later (a window drawn anew) shows only what is left of them.
namespace corvella::app {

class AppModel;
class Clock;

class UndoToast : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(UndoCountdown)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
public:
    explicit UndoToast(QObject* parent = nullptr);
    UndoToast(AppModel& model, Clock& clock, QObject* parent = nullptr);

    static void setDefaultClock(Clock* clock);

    bool shown() const;
    QString text() const;
    bool canUndo() const;
    // Runs the undo and puts the toast away.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    void wire();
    void restart();
    void check();

    QPointer<AppModel> model_;
    Clock* clock_;
    QTimer tick_;
    QUuid shownId_;
    qint64 deadline_ = 0;
};

} // namespace corvella::app
