#pragma once

// The application model on the scripted engine with the platform's fakes and a QML engine, as the
// window benchmarks run it: private data and cache folders, and the answers every start asks for.
// A benchmark scripts its own commands and sets its defaults after constructing, then starts the
// model with startModel().

#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"
#include "platform/UserDefaults.h"
#include "shell/ModelTypes.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <memory>

namespace corvella::bench {

struct AppWorld {
    QTemporaryDir dir;
    app::ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    std::unique_ptr<app::UserDefaults> defaults;
    app::FakeNotifications notifications;
    app::FakeBadge badge;
    app::FakeWorkspace workspace;
    app::UnavailableTextModel textModel;
    app::FakeWindowActivator windows;
    app::FakeClipboard clipboard;
    app::FakeAppActivity activity;
    std::unique_ptr<app::AppModel> model;
    QQmlEngine engine;

    AppWorld() {
        qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
        qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
        scripted::reset();
        scripted::always("app_set_ai_access", scripted::answer("null"));
        scripted::always("task_list", scripted::answer("[]"));
        scripted::always("mail_ai_text_status", scripted::answer(R"("unavailable")"));
        scripted::always("task_set_locale", scripted::answer("null"));
        scripted::always("gmail_nudge", scripted::answer("null"));
        defaults = std::make_unique<app::UserDefaults>(dir.path() + "/settings.ini");
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // Makes the model as the program does and waits (at most `ms`) until it has started.
    void startModel(int ms = 20000) {
        model = std::make_unique<app::AppModel>(app::Platform{&clock, defaults.get(), &notifications, &badge,
                                                              &workspace, &textModel, &windows, nullptr,
                                                              nullptr, &clipboard, &activity});
        app::AppModelType::setInstance(model.get());
        app::Appearance::setDefaults(defaults.get());
        model->start();
        waitUntil([&] { return model->phase() != app::AppModel::Phase::Starting; }, ms);
    }
};

// The first item named `name` at or below `item`.
inline QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace corvella::bench
