/*
 * Lists the rewrite styles for QML and turns a chosen one into an asynchronous call on the bound
 * app model, whose answer comes back as `finished`; the model's `textModelChanged` is passed on as
 * `changed`, so `available` is read again.
 */
#include "composer/RewriteMenuModel.h"

#include "model/AppModel.h"
#include "model/assistant/WritingHelp.h"

namespace corvella::app {

RewriteMenuModel::RewriteMenuModel(QObject* parent) : QObject(parent) {}

QObject* RewriteMenuModel::appModelObject() const {
    return model_.data();
}

void RewriteMenuModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::textModelChanged, this, &RewriteMenuModel::changed);
        }))
        return;
    Q_EMIT changed();
}

bool RewriteMenuModel::available() const {
    return model_ && model_->textModel() == QLatin1String("available");
}

QVariantList RewriteMenuModel::styles() {
    QVariantList out;
    for (const RewriteStyle style : rewriteStyles())
        out.append(QVariantMap{{QStringLiteral("value"), rewriteStyleValue(style)},
                               {QStringLiteral("title"), rewriteStyleTitle(style)},
                               {QStringLiteral("symbol"), rewriteStyleSymbol(style)}});
    return out;
}

bool RewriteMenuModel::enabledFor(const QString& text, bool busy) const {
    return !busy && !text.trimmed().isEmpty();
}

void RewriteMenuModel::choose(const QString& styleValue, const QString& text) {
    const auto style = rewriteStyleFrom(styleValue);
    // An unknown style value returns before `started`, so no `finished` follows it.
    if (!style)
        return;
    Q_EMIT started();
    if (!model_) {
        // Without a model the failure is emitted before choose() returns.
        Q_EMIT finished(false, QStringLiteral("text_unavailable"));
        return;
    }
    // The answer may come after this object is destroyed; the guarded pointer is null by then,
    // where a captured `this` would dangle.
    QPointer<RewriteMenuModel> self(this);
    model_->rewrite(text, *style, [self](TextResult result) {
        if (!self)
            return;
        if (result)
            Q_EMIT self->finished(true, *result);
        else
            Q_EMIT self->finished(false, result.error().code);
    });
}

} // namespace corvella::app
