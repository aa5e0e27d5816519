/*
 * Turns what the page's script, the engine and the clock report into signals and properties for
 * the view. update() publishes a document and starts a deadline; a valid height arriving through
 * handle() ends that wait and queues the new height. Height writes and failure reports both pass
 * through later(), and cancelTasks() makes whatever is queued there stale, so the newest outcome
 * wins. The height and the place given by place() meet in updateBand(), which decides the drawn
 * part. After tearDown() messages, navigations and timeouts have no effect.
 */
#include "conversation/MailWebController.h"

#include "conversation/MailDocuments.h"
#include "model/text/MessageDocument.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace corvella::app {

namespace {

SystemClock& machineClock() {
    static SystemClock* clock = new SystemClock; // lives as long as the process
    return *clock;
}

// Goes by the stored type, because QVariant would also convert a bool or a string such as "300" to
// a number.
bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

MailWebBridge::MailWebBridge(MailWebController* controller) : QObject(controller), controller_(controller) {}

void MailWebBridge::postMessage(const QVariant& message) {
    if (controller_)
        controller_->handle(message);
}

MailWebController::MailWebController(QObject* parent)
    : QObject(parent), clock_(&machineClock()), timers_(&SystemTimers::shared()),
      bridge_(new MailWebBridge(this)) {
    connect(clock_, &Clock::jumped, this, &MailWebController::checkTimeout);
}

MailWebController::~MailWebController() {
    MailDocuments::shared().remove(documentUrl_);
}

void MailWebController::setTime(Clock* clock, TimerSource* timers) {
    // The old clock must stop calling checkTimeout(). A deadline already running was measured on
    // the old clock, so the swap belongs before the first update().
    disconnect(clock_, &Clock::jumped, this, &MailWebController::checkTimeout);
    clock_ = clock;
    timers_ = timers;
    connect(clock_, &Clock::jumped, this, &MailWebController::checkTimeout);
}

void MailWebController::setHeight(qreal height) {
    if (height == height_)
        return;
    height_ = height;
    Q_EMIT heightChanged();
    updateBand();
}

MailWebController::Band MailWebController::bandFor(double visibleTop, double visibleBottom,
                                                   double contentHeight, Band current) {
    const Band idle{0, 1};
    if (!std::isfinite(visibleTop) || !std::isfinite(visibleBottom) || !std::isfinite(contentHeight) ||
        visibleBottom <= visibleTop || contentHeight < 1)
        return idle;
    // Wanted: the visible part and a margin each side, within the page.
    const double wantedTop = std::max(0.0, visibleTop - bandMargin);
    // With a page 5000 high and 1000 to 1800 visible, 600 to 2200 is wanted, giving a band at 600
    // that is 1600 high.
    const double wantedBottom = std::min(contentHeight, visibleBottom + bandMargin);
    // The visible part lies further from the page than the margin, so nothing is worth drawing.
    if (wantedBottom <= wantedTop)
        return idle;
    // The band drawn now stays while it covers the visible part and what is left of the margin, and
    // is no taller than a band made now would be.
    const double neededTop = std::max(0.0, visibleTop - (bandMargin - bandStep));
    // Continuing that example, at 1250 to 2050 the need is 1150 to 2150 and the band stays. At
    // 1301 to 2101 the need ends at 2201, past 2200, and the band moves to 901.
    const double neededBottom = std::min(contentHeight, visibleBottom + (bandMargin - bandStep));
    // The idle band must not count as covering: with -1150 to -350 visible, the need ends at -250,
    // so one point at the top would pass the tests below although 0 to 50 is already wanted.
    const bool drawing = current != idle;
    if (drawing && current.top <= neededTop && current.bottom() >= neededBottom &&
        current.bottom() <= std::ceil(contentHeight) &&
        current.height <= std::ceil(visibleBottom - visibleTop + 2 * bandMargin))
        return current;
    // Rounding outwards keeps whole points without losing any wanted part: 600.4 to 2200.2 becomes
    // 600 to 2201.
    const double top = std::floor(wantedTop);
    return {top, std::max(1.0, std::ceil(wantedBottom) - top)};
}

void MailWebController::place(qreal visibleTop, qreal visibleBottom) {
    visibleTop_ = visibleTop;
    visibleBottom_ = visibleBottom;
    updateBand();
}

void MailWebController::updateBand() {
    const Band band = bandFor(visibleTop_, visibleBottom_, height_, band_);
    if (band == band_)
        return;
    band_ = band;
    Q_EMIT bandChanged();
}

bool MailWebController::update(const QString& html, bool images) {
    if (tornDown_)
        return false;
    QString document = mailDocumentHTML(html, images);
    if (document == loaded_)
        return false;
    loaded_ = std::move(document);
    MailDocuments::shared().remove(documentUrl_);
    documentUrl_ = MailDocuments::shared().add({loaded_.toUtf8(), images});
    // Also drops a height or failure still queued for the previous document, before the view hears
    // of the new address.
    armTimeout();
    Q_EMIT documentUrlChanged();
    return true;
}

void MailWebController::handle(const QVariant& message) {
    if (tornDown_ || message.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap body = message.toMap();
    const QVariant type = body.value(QStringLiteral("type"));
    if (type.typeId() != QMetaType::QString)
        return;
    const QString kind = type.toString();
    if (kind == QLatin1String("height")) {
        const QVariant value = body.value(QStringLiteral("value"));
        // A missing or non-numeric value becomes NaN, so it takes the same failure path as a
        // height out of range.
        const double height = isNumber(value) ? value.toDouble() : std::nan("");
        if (!std::isfinite(height) || height <= 0 || height > maximumHeight) {
            fail();
            return;
        }
        // Must come before later(), which takes the ticket current at that moment. If 300, 310 and
        // 320 arrive before the queue runs, only 320 is applied.
        cancelTasks();
        later([this, height] { applyHeight(height); });
    } else if (kind == QLatin1String("link")) {
        const QVariant href = body.value(QStringLiteral("href"));
        if (href.typeId() != QMetaType::QString)
            return;
        const QUrl url = readHref(href.toString());
        if (!url.isValid())
            return;
        const QVariant text = body.value(QStringLiteral("text"));
        Q_EMIT linkActivated(url, text.typeId() == QMetaType::QString ? text.toString() : QString());
    } else if (kind == QLatin1String("hover")) {
        const QVariant href = body.value(QStringLiteral("href"));
        // A missing or unreadable address still emits, with an empty URL, so the previous hover is
        // cleared.
        Q_EMIT hovered(href.typeId() == QMetaType::QString ? readHref(href.toString()) : QUrl());
    } else if (kind == QLatin1String("images")) {
        const QVariant value = body.value(QStringLiteral("value"));
        if (!isNumber(value))
            return;
        const double count = value.toDouble();
        // Checked before the cast, since converting a double outside int's range is undefined.
        // Unlike a bad height, a bad count is merely ignored.
        if (!std::isfinite(count) || count < 0 || count != std::floor(count) || count > INT_MAX)
            return;
        Q_EMIT remoteImages(int(count));
    }
}

bool MailWebController::allowNavigation(const QUrl& url, int kind, bool mainFrame) {
    const auto navigation = Navigation(kind);
    if (!tornDown_ && mainFrame && !documentUrl_.isEmpty() && url == documentUrl_ &&
        (navigation == Navigation::typed || navigation == Navigation::other))
        return true;
    // Only a click can open anything: the user pressed a link that the script did not catch.
    if (!tornDown_ && mainFrame && navigation == Navigation::linkClicked && url.isValid() && !url.isEmpty())
        Q_EMIT linkActivated(url, QString());
    return false;
}

void MailWebController::renderProcessTerminated() {
    fail();
}

void MailWebController::loadFailed(const QUrl& url) {
    // Before the first update() the address is empty and would equal an empty reported URL.
    if (!documentUrl_.isEmpty() && url == documentUrl_)
        fail();
}

void MailWebController::tearDown() {
    cancelTasks();
    tornDown_ = true;
    MailDocuments::shared().remove(documentUrl_);
}

qreal MailWebController::fittingWidth(const QVariant& proposed) {
    if (!isNumber(proposed))
        return 680;
    const double width = proposed.toDouble();
    if (!std::isfinite(width))
        return 680;
    return width < 0 ? 0 : width;
}

QUrl MailWebController::readHref(const QString& href) {
    qsizetype start = 0, end = href.size();
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (start < end && blank(href[start]))
        ++start;
    while (end > start && blank(href[end - 1]))
        --end;
    const QString trimmed = href.mid(start, end - start);
    if (trimmed.isEmpty())
        return {};
    // Strict parsing refuses what Qt's default tolerant mode would repair, such as a bare space in
    // the path.
    QUrl url(trimmed, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void MailWebController::armTimeout() {
    // Clears the old deadline, so it has to run before the new one is set.
    cancelTasks();
    deadline_ = clock_->elapsedMs() + timeoutMs;
    timeout_ = timers_->start(timeoutMs, false, [this] { checkTimeout(); });
}

// Qt's timers stop while the machine sleeps; the deadline is kept on the clock that does not, and
// checked again when the timer fires early in those terms or the clock reports a jump.
void MailWebController::checkTimeout() {
    // A clock jump can arrive when nothing is awaited, for instance after a valid height has
    // cleared the deadline.
    if (!deadline_ || tornDown_)
        return;
    const qint64 left = *deadline_ - clock_->elapsedMs();
    if (left > 0) {
        // Waits only for the remainder: with a deadline of 15000 and the clock at 14900, the new
        // timer runs 100 ms. The deadline itself does not move.
        timeout_ = timers_->start(int(left), false, [this] { checkTimeout(); });
        return;
    }
    fail();
}

void MailWebController::fail() {
    if (tornDown_)
        return;
    // Makes an earlier queued report stale, so repeated failures before the queue runs emit
    // failed() once.
    cancelTasks();
    later([this] {
        if (!tornDown_)
            Q_EMIT failed();
    });
}

void MailWebController::cancelTasks() {
    deadline_.reset();
    timeout_.reset();
    // Queued calls cannot be withdrawn, but they carry the old number and will do nothing when
    // they run.
    ++heightUpdate_;
}

void MailWebController::applyHeight(double value) {
    // From 120, a value of 120.5 is ignored and 121 is applied.
    if (tornDown_ || std::abs(value - height_) <= 0.5)
        return;
    height_ = value;
    Q_EMIT heightChanged();
    updateBand();
}

void MailWebController::later(std::function<void()> work) {
    const quint64 ticket = heightUpdate_;
    // Queued even on the same thread, so the caller finishes first. With this object as context,
    // Qt drops the call if the controller is destroyed before it runs.
    QMetaObject::invokeMethod(
        this,
        [this, ticket, work = std::move(work)] {
            if (ticket == heightUpdate_)
                work();
        },
        Qt::QueuedConnection);
}

} // namespace corvella::app
