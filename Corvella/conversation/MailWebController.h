#pragma once

// Every decision of one designed-mail web view, with no web engine in it, so that it is tested
// without a window: which document the view shows, which navigation it accepts, what the injected
// script's messages mean, when the page has failed, and which height the card takes.
//
// How the view stays locked (checked by a test at every start of the engine, so that an update of
// Qt that changes the answer fails the build's tests): with page JavaScript switched off, a script
// injected at DocumentReady into the application world still runs, and its requestAnimationFrame,
// ResizeObserver, capture-phase listeners, image load listeners and QWebChannel calls all work. So
// page JavaScript stays off; the document's own Content-Security-Policy (no script source) and the
// request filter are the second and third locks.
//
// The rules held here:
// - Only the view's own current document loads. Every other navigation is refused; a link activated
//   in the main frame that reaches the engine (the script normally catches it first) is handed on
//   as a clicked link with no text. A redirect, a meta refresh, a form or a reload is refused
//   silently: they are not clicks, and handing them on would open the browser with nothing pressed.
// - Heights: a finite number above 0 and at most 100000, applied on a later turn of the main
//   thread; a burst applies only its last value, and only a change of more than half a point is
//   written. Anything else is a failure of the page.
// - Failures (bad height, 12 s without a valid height on a clock that counts suspend, a crashed
//   renderer, a failed load of the view's own document) are reported once per burst, on a later
//   turn, and a valid height that arrives first cancels the report.
// - The band: the card is as tall as the page, but the engine draws only a band of it, the part on
//   screen and a margin above and below, with the page scrolled to the band's top. Under software GL
//   every drawn point of every view is kept in memory, so a view as tall as a long newsletter cost
//   about 60 MiB; the band bounds each view by the window instead. A view far from the screen keeps
//   a band one point high, so that it is still measured (its frames keep coming) at next to no cost.
//   The band moves only when the visible part comes near its edge, as each move asks the page to
//   scroll.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace corvella::app {

class Clock;
class TimerSource;
class MailWebController;

// The one object the page's script can call, named "corvella" on the view's channel. It holds the
// controller weakly: a message after the controller is gone is dropped.
class MailWebBridge : public QObject {
    Q_OBJECT
public:
    explicit MailWebBridge(MailWebController* controller);
    Q_INVOKABLE void postMessage(const QVariant& message);

private:
    QPointer<MailWebController> controller_;
};

class MailWebController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl documentUrl READ documentUrl NOTIFY documentUrlChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(QObject* bridge READ bridge CONSTANT)
    Q_PROPERTY(qreal bandTop READ bandTop NOTIFY bandChanged)
    Q_PROPERTY(qreal bandHeight READ bandHeight NOTIFY bandChanged)

public:
    // The kinds of navigation, in the order and with the values of the engine's own list.
    enum class Navigation { linkClicked, typed, formSubmitted, backForward, reload, other, redirect };
    Q_ENUM(Navigation)

    static constexpr int timeoutMs = 12000;
    static constexpr double maximumHeight = 100000;
    // Drawn beyond each edge of the visible part, so that scrolling shows drawn page at once.
    static constexpr double bandMargin = 400;
    // How far the visible part may travel into the margin before the band follows it.
    static constexpr double bandStep = 300;

    // The drawn part of the page, in the view's points from its top; whole points, at least 1 high.
    struct Band {
        double top = 0;
        double height = 1;
        double bottom() const { return top + height; }
        bool operator==(const Band&) const = default;
    };
    // The band for a visible part [visibleTop, visibleBottom) of a view `contentHeight` high (in the
    // view's points; the visible part may lie partly or wholly outside it), given the band drawn now.
    static Band bandFor(double visibleTop, double visibleBottom, double contentHeight, Band current);

    explicit MailWebController(QObject* parent = nullptr);
    ~MailWebController() override;

    // Tests move time by hand; the default is the machine's clock and Qt's timers.
    void setTime(Clock* clock, TimerSource* timers);

    QUrl documentUrl() const { return documentUrl_; }
    qreal height() const { return height_; }
    void setHeight(qreal height);
    QObject* bridge() const { return bridge_; }
    qreal bandTop() const { return band_.top; }
    qreal bandHeight() const { return band_.height; }
    // Where the view is on screen now: the visible part in the view's own points.
    Q_INVOKABLE void place(qreal visibleTop, qreal visibleBottom);
    // The last complete document handed to the view.
    const QString& loaded() const { return loaded_; }

    // Builds the document from the sanitised HTML; when it differs from the loaded one, it gets a
    // new address (the view loads it) and the time-out starts again. Answers whether it reloads.
    Q_INVOKABLE bool update(const QString& html, bool images);
    // One message of the page's script.
    Q_INVOKABLE void handle(const QVariant& message);
    // Whether the view may follow a navigation.
    Q_INVOKABLE bool allowNavigation(const QUrl& url, int kind, bool mainFrame);
    Q_INVOKABLE void renderProcessTerminated();
    // The engine also reports a failed load for a refused navigation: only the view's own document
    // counts.
    Q_INVOKABLE void loadFailed(const QUrl& url);
    // The view leaves: pending work is dropped, later messages do nothing, the document goes.
    Q_INVOKABLE void tearDown();
    bool tornDown() const { return tornDown_; }

    // The width the view asks for: the proposed one when finite and not negative, 0 when negative,
    // 680 when there is none or it is infinite or not a number.
    Q_INVOKABLE static qreal fittingWidth(const QVariant& proposed);
    // Spaces and tabs trimmed at both ends (line breaks kept), read as a URL; invalid when empty or
    // not a URL.
    static QUrl readHref(const QString& href);

signals:
    void documentUrlChanged();
    void heightChanged();
    // The band moved or changed size: the view follows, and the page scrolls to its top.
    void bandChanged();
    void linkActivated(const QUrl& url, const QString& text);
    // An empty URL: the pointer is over no link.
    void hovered(const QUrl& url);
    void remoteImages(int count);
    void failed();

private:
    void armTimeout();
    void checkTimeout();
    void fail();
    void cancelTasks();
    void applyHeight(double value);
    void later(std::function<void()> work);
    void updateBand();

    Clock* clock_ = nullptr;
    TimerSource* timers_ = nullptr;
    MailWebBridge* bridge_ = nullptr;
    QString loaded_;
    QUrl documentUrl_;
    qreal height_ = 120;
    // Until the view says where it is, it counts as at the top of a screen.
    double visibleTop_ = 0;
    double visibleBottom_ = 1000;
    Band band_{0, 120};
    bool tornDown_ = false;
    std::unique_ptr<QObject> timeout_;
    std::optional<qint64> deadline_;
    // The pending height write or failure report: bumping it cancels what waits.
    quint64 heightUpdate_ = 0;
};

} // namespace corvella::app
