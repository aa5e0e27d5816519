#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <functional>

// Asks before a window with open drafts closes. The window's closing handler asks `allowClose()`;
// while there is something to lose the guard answers false and raises `ask`, and the window's
// dialog answers with `keepWriting()` or `discard()`. Discarding raises `discarded` once and closes
// the window again without a second question. Quitting asks every guarded window in turn
// (`askBeforeQuit`): "Continuar escrevendo" in any of them cancels the quit.
namespace corvella::app {

class WindowCloseGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shouldConfirm READ shouldConfirm WRITE setShouldConfirm NOTIFY shouldConfirmChanged)
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
public:
    explicit WindowCloseGuard(QObject* parent = nullptr);
    ~WindowCloseGuard() override;

    bool shouldConfirm() const { return shouldConfirm_; }
    void setShouldConfirm(bool value);
    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);
    QString title() const { return QStringLiteral("Descartar os rascunhos abertos?"); }
    QString message() const { return QStringLiteral("Os textos e anexos dos rascunhos abertos se perdem."); }

    Q_INVOKABLE bool allowClose();
    Q_INVOKABLE void keepWriting();
    Q_INVOKABLE void discard();

    // Asks each guarded window that has something to lose, one after the other; `done(true)` when all
    // of them agreed (or none had to be asked).
    static void askBeforeQuit(std::function<void(bool proceed)> done);

signals:
    void shouldConfirmChanged();
    void windowChanged();
    void ask();
    void discarded();

private:
    static void askNext(std::shared_ptr<QList<QPointer<WindowCloseGuard>>> queue,
                        std::function<void(bool)> done);
    bool shouldConfirm_ = false;
    bool confirmed_ = false;
    QPointer<QWindow> window_;
    // Set while the question is part of a quit rather than of a window's close.
    std::function<void(bool)> quitAnswer_;
};

} // namespace corvella::app
