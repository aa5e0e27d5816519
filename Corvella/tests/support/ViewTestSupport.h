#pragma once
// What the Qt Quick view tests share: finding an item by its objectName, grabbing a window to a PNG
// under the build folder's screens/, and opening the main window over the scripted engine's model.
// A test program that includes it defines CORVELLA_SCREENS.

#include "components/Appearance.h"
#include "shell/MainWindow.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

namespace corvella::app::test {

// Items made by a Repeater have no QObject parent: the search walks the item tree. With
// objectChildren it also looks among each item's QObject children (dialogs, actions, timers).
inline QObject* findIn(QQuickItem* item, const QString& name, bool objectChildren = false) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    if (objectChildren)
        if (QObject* o = item->findChild<QObject*>(name))
            return o;
    for (QQuickItem* child : item->childItems())
        if (QObject* o = findIn(child, name, objectChildren))
            return o;
    return nullptr;
}

// The window's item of this objectName, or null.
inline QQuickItem* findItem(QQuickWindow* window, const char* name) {
    return qobject_cast<QQuickItem*>(findIn(window->contentItem(), QString::fromLatin1(name)));
}

// Lets bindings and animations settle, then writes the window to screens/<file>.png.
inline void saveScreen(QQuickWindow* window, const QString& file) {
    QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
    QTest::qWait(200);
    QVERIFY(window->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + file + ".png"));
}

// Points the QML singletons at the harness's model, clock and settings, in the light appearance,
// with the window's mail operations going to ops; returns the engine that loads the views.
inline std::unique_ptr<QQmlEngine> viewsOver(Harness& h, MailOperations* ops) {
    AppModelType::setInstance(h.model.get());
    UndoToast::setDefaultClock(&h.clock);
    Appearance::setDefaults(h.defaults.get());
    Appearance::setSystemDark(false);
    MainWindowState::setDefaultOperations(ops);
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    return engine;
}

// A new main window from the engine, not yet shown (null, with the error logged, if it fails).
inline QQuickWindow* createMainWindow(QQmlEngine* engine) {
    QQmlComponent component(engine, QStringLiteral("qrc:/Corvella/Main.qml"));
    auto* window = qobject_cast<QQuickWindow*>(component.create());
    if (!window)
        qWarning() << component.errorString();
    return window;
}

} // namespace corvella::app::test
