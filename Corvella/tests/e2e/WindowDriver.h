#pragma once

// The end-to-end view tests work the real window as a person would: they find the visible item a
// view names, click its middle and type into fields; and they keep a picture of each step.

#include "components/Appearance.h"
#include "shell/MainWindow.h"
#include "shell/ModelTypes.h"
#include "shell/UndoToast.h"
#include "tests/support/EngineSession.h"
#include "tests/support/RecordingOperations.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace corvella::app::test {

inline QQuickItem* visibleNamed(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = visibleNamed(child, name))
            return found;
    return nullptr;
}

inline QQuickItem* find(QQuickWindow* w, const char* name) {
    return visibleNamed(w->contentItem(), QString::fromLatin1(name));
}

// The visible item's text, empty when it is not shown.
inline QString textOf(QQuickWindow* w, const char* name) {
    QQuickItem* item = find(w, name);
    return item ? item->property("text").toString() : QString();
}

inline void click(QQuickWindow* w, QQuickItem* item) {
    QVERIFY(item);
    QTest::mouseClick(w, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Replaces the field's text as a person would: select all, then type.
inline void type(QQuickWindow* w, QQuickItem* field, const QString& text) {
    QVERIFY(field);
    field->forceActiveFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : text)
        QTest::keyClick(w, c.toLatin1());
}

inline void saveScreen(QQuickWindow* w, const QString& name) {
    QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
    QTest::qWait(200);
    QVERIFY(w->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
}

// The program's main window (Main.qml) on the session's model, shown and exposed.
struct MainWindowUnderTest {
    RecordingOperations operations;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    explicit MainWindowUnderTest(EngineSession& session) {
        AppModelType::setInstance(session.model.get());
        UndoToast::setDefaultClock(&session.clock);
        Appearance::setDefaults(session.defaults.get());
        Appearance::setSystemDark(false);
        MainWindowState::setDefaultOperations(&operations);
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine, QStringLiteral("qrc:/Corvella/Main.qml"));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            qWarning() << component.errorString();
            return;
        }
        window->resize(1280, 820);
        window->show();
        static_cast<void>(QTest::qWaitForWindowExposed(window.get()));
        window->requestActivate();
    }
    ~MainWindowUnderTest() {
        window.reset();
        AppModelType::setInstance(nullptr);
    }
    QQuickWindow* get() const { return window.get(); }
    // Opens the welcome view's connect sheet on a target, as its grid does for the tiles it shows.
    void openFromWelcome(const QString& target) {
        QQuickItem* welcome = find(window.get(), "welcomeView");
        QVERIFY(welcome);
        welcome->setProperty("connect", target);
    }
    // Opens the connect sheet as the main window does, for a target's id ("gmail", "reconnect:ID").
    void openConnect(const QString& target) {
        auto* state = window->property("windowState").value<QObject*>();
        QVERIFY(state);
        QVERIFY(QMetaObject::invokeMethod(state, "setConnectTarget", Q_ARG(QVariant, QVariant(target))));
    }
};

} // namespace corvella::app::test
