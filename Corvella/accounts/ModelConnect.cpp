/*
 * Hands out one forwarding object per model, or the override when one is set, and passes connect
 * calls on while the model lives.
 */
#include "accounts/ModelConnect.h"

#include "model/AppModel.h"

#include <map>

namespace corvella::app {

namespace {

ConnectOperations* overridden = nullptr;

} // namespace

ConnectOperations* ConnectOperations::forModel(AppModel* model) {
    if (overridden)
        return overridden;
    static std::map<AppModel*, std::unique_ptr<ModelConnect>> made;
    // The map owns the object, and replacing the slot destroys the previous one, so a returned
    // pointer should not be kept beyond its model's life.
    auto& slot = made[model];
    // A model made later at the address of a gone one gets operations of its own.
    if (!slot || slot->model() != model)
        slot = std::make_unique<ModelConnect>(model);
    return slot.get();
}

void ConnectOperations::setOverride(ConnectOperations* operations) {
    overridden = operations;
}

void ModelConnect::connect(const PasswordRequest& request, ConnectDone done) {
    // The pointer empties when the model is destroyed; the caller still gets its answer,
    // synchronously, as an error text.
    if (!model_)
        return done(connectErrorMessage(QStringLiteral("storage_failed"), std::nullopt));
    model_->connect(request, std::move(done));
}

void ModelConnect::runConnect(const QString& command, const QJsonObject& arguments,
                              std::optional<Provider> provider, bool newConnection, ConnectDone done) {
    if (!model_)
        return done(connectErrorMessage(QStringLiteral("storage_failed"), std::nullopt));
    model_->runConnect(command, arguments, provider, newConnection, std::move(done));
}

void ModelConnect::cancelConnect() {
    if (model_)
        model_->cancelConnect();
}

} // namespace corvella::app
