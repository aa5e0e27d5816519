/*
 * Turns the state of the MCP controller and the current snapshot into the Portuguese texts, symbol
 * names and maps that QML binds to. Values are worked out anew on each read through controller(),
 * which is null until a model is bound, so the getters also have an answer for that case. Signals
 * from the model and the controller are all funnelled into the single changed signal, which makes
 * QML reread every notifying property. The setters only forward to the controller, and the display
 * follows when its signals come back.
 */
#include "access/MCPSettingsState.h"

#include "access/MCPClients.h"
#include "model/session/EngineDates.h"
#include "platform/Clipboard.h"

namespace corvella::app {

MCPSettingsState::MCPSettingsState(QObject* parent) : QObject(parent) {}

void MCPSettingsState::setApp(QObject* app) {
    // The callback subscribes to the model it is given. If take answers false, the method ends
    // without a signal; otherwise changed is emitted once so that QML rereads everything against
    // the new model.
    if (!model_.take(app, [this](AppModel& model) {
            model_.connect(&model, &AppModel::snapshotChanged, this, &MCPSettingsState::changed);
            // One loop can hold these signals because their member pointers have the same type; a
            // signal with other parameters would need its own connect. A getter that starts to
            // read further controller state needs that state's signal here too, or QML keeps
            // showing the old value.
            for (auto signal : {&MCPController::enabledChanged, &MCPController::selectedChanged,
                                &MCPController::runningChanged, &MCPController::failedChanged,
                                &MCPController::lastReadAtChanged})
                model_.connect(&model.mcp(), signal, this, &MCPSettingsState::changed);
        }))
        return;
    Q_EMIT changed();
}

// The pointer leads into the bound model, so fetch it anew for each use and do not keep it across
// setApp.
MCPController* MCPSettingsState::controller() const {
    return model_ ? &model_->mcp() : nullptr;
}

bool MCPSettingsState::enabled() const {
    return controller() && controller()->enabled();
}

QString MCPSettingsState::statusSymbol() const {
    auto* c = controller();
    // Failure is tested before running and so wins if both are set. statusText uses the same
    // order; keep the two alike so that symbol and sentence agree.
    if (c && c->failed())
        return QStringLiteral("exclamationmark.circle");
    if (c && c->running())
        return QStringLiteral("checkmark.shield");
    return QStringLiteral("lock.shield");
}

QString MCPSettingsState::statusText() const {
    auto* c = controller();
    if (c && c->failed())
        return QStringLiteral("Não foi possível abrir a conexão. Desligue e ligue para tentar novamente.");
    if (c && c->running())
        return QStringLiteral("Conexão local disponível");
    return QStringLiteral("Acesso desligado");
}

bool MCPSettingsState::statusWarning() const {
    return controller() && controller()->failed();
}

QString MCPSettingsState::countText() const {
    // Without a model the count is 0, which reads "0 contas"; only exactly 1 takes the singular.
    const qsizetype n = controller() ? controller()->selected().size() : 0;
    return n == 1 ? QStringLiteral("1 conta") : QStringLiteral("%1 contas").arg(n);
}

QString MCPSettingsState::lastReadText() const {
    auto* c = controller();
    if (!c || !c->lastReadAt())
        return QStringLiteral("Nenhuma consulta recebida nesta sessão de acesso.");
    return QStringLiteral("Consulta local recebida às ") + formatShortTime(*c->lastReadAt()) +
           QLatin1Char('.');
}

QString MCPSettingsState::lastReadSymbol() const {
    auto* c = controller();
    return c && c->lastReadAt() ? QStringLiteral("checkmark.bubble") : QStringLiteral("bubble.left");
}

QVariantList MCPSettingsState::accounts() const {
    QVariantList out;
    if (!model_ || !model_->snapshotValue())
        return out;
    // The test of model_ above also covers the controller() dereference in this loop. The shared
    // flag comes from the controller's selection and not from the snapshot, so it can change while
    // the accounts stay the same.
    for (const auto& a : model_->snapshotValue()->accounts)
        out.append(QVariantMap{{QStringLiteral("id"), a.id},
                               {QStringLiteral("name"), a.name},
                               {QStringLiteral("address"), a.address},
                               {QStringLiteral("provider"), a.provider},
                               {QStringLiteral("color"), a.color},
                               {QStringLiteral("shared"), controller()->selected().contains(a.id)}});
    return out;
}

QVariantList MCPSettingsState::clients() const {
    QVariantList out;
    // This list depends on no model, which is why its property can be CONSTANT. The raw value in
    // each row is the key that sheet() and icon() turn back into a client.
    for (auto client : {MCPLocalClient::claudeDesktop, MCPLocalClient::claudeCode, MCPLocalClient::codex,
                        MCPLocalClient::chatgpt}) {
        const auto& p = access::presentation(client);
        out.append(QVariantMap{{QStringLiteral("client"), rawValue(client)},
                               {QStringLiteral("title"), p.title},
                               {QStringLiteral("subtitle"), p.subtitle}});
    }
    return out;
}

// Stricter than the status text: a running connection with no selected account is shown as
// available but is not ready.
bool MCPSettingsState::ready() const {
    auto* c = controller();
    return c && c->running() && !c->selected().isEmpty();
}

void MCPSettingsState::setEnabled(bool on) {
    if (auto* c = controller())
        c->setEnabled(on);
}

void MCPSettingsState::setSharing(const QString& accountId, bool on) {
    if (auto* c = controller())
        c->setSharing(accountId, on);
}

QVariantMap MCPSettingsState::sheet(const QString& raw) const {
    // An unknown raw value is treated as the "other" client, and the returned map carries that
    // client's raw value, not the text passed in. Without a model the texts are still filled and
    // only the configuration is empty.
    const auto client = mcpLocalClient(raw).value_or(MCPLocalClient::other);
    const auto& p = access::presentation(client);
    return {
        {QStringLiteral("client"), rawValue(client)},
        {QStringLiteral("title"), QStringLiteral("Configurar ") + p.title},
        {QStringLiteral("blockTitle"), p.blockTitle},
        {QStringLiteral("steps"), p.steps},
        {QStringLiteral("configuration"), controller() ? controller()->configuration(client) : QString()}};
}

QVariantMap MCPSettingsState::icon(const QString& raw) const {
    return access::clientIcon(mcpLocalClient(raw).value_or(MCPLocalClient::other));
}

bool MCPSettingsState::copy(const QString& text) const {
    // The platform's clipboard comes first when one is supplied; the local GuiClipboard serves
    // when there is no model or the platform has none.
    if (model_ && model_->platform().clipboard)
        return model_->platform().clipboard->copyText(text);
    GuiClipboard clipboard;
    return clipboard.copyText(text);
}

} // namespace corvella::app
