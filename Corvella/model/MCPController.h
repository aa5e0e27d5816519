#pragma once

#include "bindings/Objects.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QStringList>
#include <memory>

// Local MCP access: whether it is switched on, which accounts it shares, and the engine's bridge
// while it runs.
namespace corvella::app {

class AppModel;

class MCPController {
public:
    explicit MCPController(UserDefaults* defaults) : defaults_(defaults) {}

    // Keeps the model weakly, restores the stored choice, follows the model's accounts and starts
    // the bridge when local access is on.
    void attach(AppModel* model);
    void syncAccounts();
    bool running() const { return bridge_ != nullptr; }
    bool startFailed() const { return startFailed_; }

private:
    void startBridge();

    UserDefaults* defaults_;
    QPointer<AppModel> model_;
    bool enabled_ = false;
    QStringList sharedAccounts_;
    std::shared_ptr<ffi::McpBridge> bridge_;
    bool startFailed_ = false;
};

} // namespace corvella::app
