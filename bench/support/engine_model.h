#pragma once

// The application model on the engine itself (its test variant, for the probes) for the
// benchmarks: a data folder of its own, the model started, and commands waited for on the event
// loop. Needs the application's model library and the engine's test variant.

#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace corvella::bench {

// Runs the event loop until `ready` holds (at most `ms` when given), sleeping between events.
template <class Ready> bool runUntil(Ready&& ready, int ms = -1) {
    return waitUntil(std::forward<Ready>(ready), ms);
}

// The layers the engine's host reaches outlive every model: the engine's threads may finish a
// command after its model is gone.
struct EngineHostLayers {
    app::FakeNotifications notifications;
    app::FakeWorkspace workspace;
    app::UnavailableTextModel textModel;
    // A benchmark of a real text model sets it before its first model.
    app::TextModel* textModelOverride = nullptr;
    static EngineHostLayers& get() {
        static auto* layers = new EngineHostLayers();
        return *layers;
    }
};

struct EngineModel {
    QTemporaryDir dir;
    app::ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<app::UserDefaults> defaults;
    app::FakeBadge badge;
    app::FakeWindowActivator windows;
    std::unique_ptr<app::AppModel> model;
    // Why the model cannot be measured; empty when it started.
    std::string failure;

    EngineModel() {
        qputenv("CORVELLA_DATA_DIR", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        defaults = std::make_unique<app::UserDefaults>(dir.path() + "/settings.ini");
        auto& host = EngineHostLayers::get();
        model = std::make_unique<app::AppModel>(
            app::Platform{&clock, defaults.get(), &host.notifications, &badge, &host.workspace,
                          host.textModelOverride ? host.textModelOverride : &host.textModel, &windows});
        model->start();
        runUntil([&] { return model->phase() != app::AppModel::Phase::Starting; });
        if (model->phase() != app::AppModel::Phase::Ready)
            failure = "the model did not start";
    }

    // Whether the engine answered the command without an error.
    bool call(const QString& command, const QJsonObject& arguments) {
        std::optional<app::CallResult> reply;
        model->client()->call(command, arguments, model.get(),
                              [&](app::CallResult r) { reply = std::move(r); });
        runUntil([&] { return reply.has_value(); });
        return bool(*reply);
    }
};

} // namespace corvella::bench
