#pragma once

#include "accounts/ConnectOperations.h"

#include <QPointer>

// The connect operations run on the application model: the command through the model's engine
// client, the model busy meanwhile, its status asked every 0.6 s so that the snapshot's phase
// follows the engine, the answer applied, and failures worded by connectErrorMessage.
//
// A stand-in until the model carries these operations itself (connect, runConnect, cancelConnect and
// connectErrorMessage keep their names and signatures there); then this class only forwards.
namespace corvella::app {

class ModelConnect : public ConnectOperations {
public:
    explicit ModelConnect(AppModel* model) : model_(model) {}
    void connect(const PasswordRequest& request, ConnectDone done) override;
    void runConnect(const QString& command, const QJsonObject& arguments, std::optional<Provider> provider,
                    bool newConnection, ConnectDone done) override;
    void cancelConnect() override;
    AppModel* model() const { return model_; }

private:
    QPointer<AppModel> model_;
};

// The sentence for a failure code; Gmail's own wording for six codes when the provider is
// gmailPassword; any unknown code the network sentence.
QString connectErrorMessage(const QString& code, std::optional<Provider> provider);

} // namespace corvella::app
