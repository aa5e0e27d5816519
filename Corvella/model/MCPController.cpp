/*
 * Restores the stored MCP settings when a model is attached, narrows the shared accounts to those
 * the model has, and runs the bridge if access is enabled. The bridge gets a reader that gives the
 * same fixed error answer to every request.
 */
#include "model/MCPController.h"

#include "model/AppModel.h"

namespace corvella::app {

namespace {

// The bridge's reader; the read requests themselves are answered by the MCP access feature.
class NativeReader : public ffi::McpReader {
public:
    std::string read(std::string) override { return R"({"error":"unavailable"})"; }
};

} // namespace

void MCPController::attach(AppModel* model) {
    model_ = model;
    enabled_ = defaults_ && defaults_->flag(QStringLiteral("mcp.enabled"), false);
    sharedAccounts_ =
        defaults_ ? defaults_->value(QStringLiteral("mcp.accounts")).toStringList() : QStringList();
    syncAccounts();
    if (enabled_)
        startBridge();
}

void MCPController::syncAccounts() {
    // Without a snapshot the accounts are unknown, not empty; going on would remove every restored
    // id.
    if (!model_ || !model_->snapshotValue())
        return;
    QStringList present;
    for (const auto& account : model_->snapshotValue()->accounts)
        present.append(account.id);
    sharedAccounts_.removeIf([&](const QString& id) { return !present.contains(id); });
}

void MCPController::startBridge() {
    // The old bridge is stopped and released before a new one starts, so if the start fails
    // running() reports false.
    if (bridge_) {
        bridge_->stop();
        bridge_.reset();
    }
    auto folder = model_ ? model_->dataFolder() : QString();
    auto started = ffi::McpBridge::start((folder + QStringLiteral("/mcp")).toStdString(),
                                         std::make_shared<NativeReader>());
    if (started)
        bridge_ = *started;
    else
        startFailed_ = true;
}

} // namespace corvella::app
