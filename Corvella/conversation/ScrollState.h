#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Where the reading column stands: on opening it brings the newest message to the top 150 ms after
// the first layout; the user's own reply, when it shows up, glides into view; a focus request from
// elsewhere glides to its message and is then cleared; and while a message is anchored it is put
// back at the top whenever the content above it changes size. The first scroll by the user ends the
// anchoring and the opening placement; positions written by code never count as the user's.
// The view asks for positions through `scrollTo`. Waits run on the injected clock's elapsed time.
namespace corvella::app {

class Clock;

class ScrollState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString latestMessageId READ latestMessageId WRITE setLatestMessageId NOTIFY changed)
    Q_PROPERTY(QString outgoingMessageId READ outgoingMessageId WRITE setOutgoingMessageId NOTIFY changed)
    Q_PROPERTY(QString focusMessage READ focusMessage WRITE setFocusMessage NOTIFY focusMessageChanged)
    Q_PROPERTY(QString anchoredMessage READ anchoredMessage NOTIFY changed)
    Q_PROPERTY(bool userScrolled READ userScrolled NOTIFY changed)

public:
    static constexpr qint64 waitMs = 150;

    explicit ScrollState(QObject* parent = nullptr);
    // The clock the waits read; without one a steady timer stands in.
    void setClock(Clock* clock);
    Q_INVOKABLE void useClockOf(QObject* appModel);

    QString latestMessageId() const { return latest_; }
    void setLatestMessageId(const QString& id);
    QString outgoingMessageId() const { return outgoing_; }
    void setOutgoingMessageId(const QString& id);
    QString focusMessage() const { return focus_; }
    void setFocusMessage(const QString& id);
    QString anchoredMessage() const { return anchored_.value_or(QString()); }
    bool userScrolled() const { return userScrolled_; }

    // The view came on screen: the opening placement and the focus request start.
    Q_INVOKABLE void shown();
    // The view now shows another conversation, whose newest message and own reply are these: as on
    // a first showing, the user's scrolling and the anchor are forgotten and the newest message
    // comes to the top 150 ms later, unless a focus request is pending (its wait starts again).
    Q_INVOKABLE void conversationChanged(const QString& latest, const QString& outgoing);
    // A drag, a flick, the wheel, the scroll bar or a key moved the column.
    Q_INVOKABLE void userScrollStarted();
    // The column's size changed (not its offset).
    Q_INVOKABLE void contentSizeChanged();

signals:
    void changed();
    void focusMessageChanged();
    // Bring the card of this message to the top, gliding when `animated`.
    void scrollTo(const QString& messageId, bool animated);

private:
    struct Wait {
        qint64 deadline = 0;
        QString value; // the opening's latest id, or the focus request
    };
    // The newest message is placed `waitMs` from now, unless a focus request waits (its wait starts
    // again): what a first showing and a move to another conversation both begin with.
    void startOpening();
    void restartFocusWait();
    void check();
    qint64 elapsed() const;
    void anchor(const QString& id, bool animated);

    QPointer<Clock> clock_;
    QTimer timer_;
    QString latest_;
    QString outgoing_;
    QString focus_;
    std::optional<QString> anchored_;
    bool userScrolled_ = false;
    bool isShown_ = false;
    std::optional<Wait> opening_;
    std::optional<Wait> focusWait_;
    qint64 steadyStart_ = 0;
};

} // namespace corvella::app
