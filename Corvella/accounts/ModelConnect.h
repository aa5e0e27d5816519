#pragma once

#include "accounts/ConnectOperations.h"
#include "model/accounts/ConnectErrors.h"

#include <QPointer>

// The connect operations as the model runs them (AppModel's account operations); this class only
// forwards, so that view tests can put recording operations in its place.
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

} // namespace corvella::app
