#include "conversation/ReadingWarmup.h"

#include <QQmlContext>
#include <memory>

namespace corvella::app {

namespace warmup {

Stage next(Stage stage, Event event) {
    if (stage == Stage::done || stage == Stage::skipped)
        return stage;
    // That opening has paid for itself: nothing is left to warm.
    if (event == Event::conversationShown)
        return Stage::skipped;
    if (event == Event::columnBusy)
        return Stage::held;
    switch (stage) {
    case Stage::waiting:
        return event == Event::frameDrawn ? Stage::settling : stage;
    case Stage::settling:
        return event == Event::settled ? Stage::done : stage;
    case Stage::held:
        // The frame that shows the free column comes next, and the quiet moment after it.
        return event == Event::columnFree ? Stage::waiting : stage;
    case Stage::done:
    case Stage::skipped:
        break;
    }
    return stage;
}

bool restartsQuiet(Stage stage, Event event) {
    const Stage after = next(stage, event);
    return after == Stage::settling && (stage != Stage::settling || event == Event::frameDrawn);
}

Event columnEvent(const QString& detailKind, bool composing) {
    if (detailKind == QLatin1String("conversation"))
        return Event::conversationShown;
    return detailKind == QLatin1String("empty") && !composing ? Event::columnFree : Event::columnBusy;
}

QString stageName(Stage stage) {
    switch (stage) {
    case Stage::waiting:
        return QStringLiteral("waiting");
    case Stage::settling:
        return QStringLiteral("settling");
    case Stage::held:
        return QStringLiteral("held");
    case Stage::done:
        return QStringLiteral("done");
    case Stage::skipped:
        break;
    }
    return QStringLiteral("skipped");
}

namespace {

ConversationMessage message(const QString& id, const QDateTime& at, bool own,
                            const QList<BodySegment>& body) {
    ConversationMessage m;
    m.id = id;
    m.accountId = QStringLiteral("warmup");
    m.authorSelf = own;
    m.authorName = own ? QStringLiteral("Eu") : QStringLiteral("Ana Souza");
    m.authorAddress = own ? QStringLiteral("eu@exemplo.com.br") : QStringLiteral("ana@exemplo.com.br");
    const MailAddress other =
        own ? MailAddress{QStringLiteral("Ana Souza"), QStringLiteral("ana@exemplo.com.br")}
            : MailAddress{QStringLiteral("Eu"), QStringLiteral("eu@exemplo.com.br")};
    m.to = {other};
    m.date = at;
    QString text;
    for (const BodySegment& segment : body)
        text += segment.text.text();
    m.body = MailText(text);
    m.segments = body;
    m.senderAuth = QStringLiteral("verified");
    return m;
}

BodySegment run(const QString& text, std::optional<QString> href = std::nullopt) {
    return {MailText(text), std::move(href)};
}

} // namespace

Conversation conversation(const QDateTime& now) {
    Conversation c;
    c.accountId = QStringLiteral("warmup");
    c.threadId = QStringLiteral("warmup");
    c.id = c.accountId + QLatin1Char(':') + c.threadId;
    c.title = QStringLiteral("Orçamento da reforma");
    c.subject = c.title;

    ConversationMessage first = message(
        QStringLiteral("warmup-1"), now.addDays(-1), false,
        {run(QStringLiteral("Olá! Segue o orçamento da reforma, com as opções de piso e a previsão de "
                            "entrega. Você consegue confirmar até sexta? Obrigada!"))});
    first.quoted = QStringLiteral("Em 2 de mar., Bruno escreveu:\n> Podemos começar na segunda?\n> Abraço");
    first.signature = QStringLiteral("Ana Souza\nArquiteta");
    first.attachments = {MailAttachment{QStringLiteral("2"), QStringLiteral("orçamento.pdf"),
                                        QStringLiteral("application/pdf"), 182'000, false, true}};
    first.deadline = MailDeadline{now.addDays(3).toString(QStringLiteral("yyyy-MM-dd")),
                                  QStringLiteral("18:00"), QStringLiteral("confirmar até sexta")};

    ConversationMessage reply =
        message(QStringLiteral("warmup-2"), now.addSecs(-3 * 3600), true,
                {run(QStringLiteral("Obrigado, Ana! Vou conferir e respondo ainda hoje."))});

    const QString link = QStringLiteral("https://exemplo.com.br/orcamento");
    ConversationMessage linked =
        message(QStringLiteral("warmup-3"), now.addSecs(-2 * 3600), false,
                {run(QStringLiteral("Os detalhes estão em ")), run(link, link), run(QStringLiteral("."))});

    ConversationMessage bill = message(QStringLiteral("warmup-4"), now.addSecs(-3600), false,
                                       {run(QStringLiteral("Sua fatura de março já está disponível."))});
    MailAlert alert;
    alert.kind = MailAlert::Kind::invoiceDue;
    alert.date = now.addDays(5).toString(QStringLiteral("yyyy-MM-dd"));
    alert.amount = QStringLiteral("R$ 1.250,00");
    bill.alert = alert;

    c.messages = {std::move(first), std::move(reply), std::move(linked), std::move(bill)};
    return c;
}

namespace {

// Whether a warm-up made now starts waiting, or is off for good.
bool enabledByDefault = true;
// Whether a window of this process has warmed its reading view: the types, fonts and pictures are
// ready for every later window, which then skips its own.
bool processWarmed = false;

bool finished(Stage stage) {
    return stage == Stage::done || stage == Stage::skipped;
}

} // namespace

} // namespace warmup

void ReadingWarmup::setEnabled(bool enabled) {
    warmup::enabledByDefault = enabled;
    if (enabled)
        warmup::processWarmed = false;
}

ReadingWarmup::ReadingWarmup(QObject* parent)
    : QObject(parent), stage_(warmup::enabledByDefault && !warmup::processWarmed ? warmup::Stage::waiting
                                                                                 : warmup::Stage::skipped) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(quietMilliseconds);
    connect(&quiet_, &QTimer::timeout, this, [this] { handle(warmup::Event::settled); });
    connect(&frames_, &DrawnFrames::frameDrawn, this, [this] { handle(warmup::Event::frameDrawn); });
}

void ReadingWarmup::setWindow(QQuickWindow* window) {
    if (window == window_)
        return;
    window_ = window;
    frames_.setWindow(warmup::finished(stage_) ? nullptr : window);
    Q_EMIT windowChanged();
}

void ReadingWarmup::setDetailKind(const QString& kind) {
    if (kind == detailKind_)
        return;
    detailKind_ = kind;
    columnMoved();
}

void ReadingWarmup::setComposing(bool composing) {
    if (composing == composing_)
        return;
    composing_ = composing;
    columnMoved();
}

void ReadingWarmup::columnMoved() {
    Q_EMIT columnChanged();
    handle(warmup::columnEvent(detailKind_, composing_));
}

void ReadingWarmup::setView(QQmlComponent* view) {
    if (view == view_)
        return;
    view_ = view;
    Q_EMIT viewChanged();
}

void ReadingWarmup::setPlace(QQuickItem* place) {
    if (place == place_)
        return;
    place_ = place;
    Q_EMIT viewChanged();
}

void ReadingWarmup::setViewRect(const QRectF& rect) {
    if (rect == viewRect_)
        return;
    viewRect_ = rect;
    Q_EMIT viewChanged();
}

void ReadingWarmup::handle(warmup::Event event) {
    warmup::Stage after = warmup::next(stage_, event);
    if (warmup::restartsQuiet(stage_, event))
        quiet_.start();
    else if (after != warmup::Stage::settling)
        quiet_.stop();
    if (after == stage_)
        return;
    if (after == warmup::Stage::done) {
        // Another window of this process stood still first: what this one would warm is ready.
        if (warmup::processWarmed)
            after = warmup::Stage::skipped;
        else
            warm();
    }
    stage_ = after;
    // Nothing is left to wait for: the window's frames are no longer followed.
    if (warmup::finished(stage_))
        frames_.setWindow(nullptr);
    Q_EMIT stageChanged();
}

void ReadingWarmup::warm() {
    if (!view_ || !place_ || !window_ || !window_->isExposed())
        return;
    QQmlContext* context = view_->creationContext() ? view_->creationContext() : qmlContext(this);
    std::unique_ptr<QObject> made(view_->beginCreate(context));
    auto* item = qobject_cast<QQuickItem*>(made.get());
    if (!item) {
        qWarning() << "the reading view to warm was not made:" << view_->errorString();
        return;
    }
    // Laid in before its bindings are completed, so that those reading its parent, window or size
    // see them.
    item->setParentItem(place_);
    item->setPosition(viewRect_.topLeft());
    item->setSize(viewRect_.size());
    view_->completeCreate();
    // The window's items are polished (the view's first cards made), synchronized and rendered now,
    // into a picture, as a frame would draw them; the call returns once it is done, with no event
    // handled meanwhile. The picture itself is of no use.
    window_->grabWindow();
    warmup::processWarmed = true;
    // `made` lets the view go here, before anything else runs on this thread.
}

} // namespace corvella::app
