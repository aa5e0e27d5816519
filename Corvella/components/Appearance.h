#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// Light or dark: the application's own two palettes. The user default "appearance" chooses "light"
// or "dark", or "system", which follows the desktop's colour-scheme setting
// (org.freedesktop.appearance color-scheme through the settings portal). Missing or other text
// leaves the appearance as it is. Applied each time a main window's root view is shown, so a new
// window opens in the stored choice.
namespace corvella::app {

class UserDefaults;

class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator NOTIFY changed)
    // The keyboard focus ring's colour (FocusRing): a blue of its own, used by nothing else, so the
    // ring never reads as a selection or a badge, and at least 3:1 against both the window and the
    // panel colour of its appearance.
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
public:
    // One per process: QML's singleton and C++ reach the same object through instance().
    struct Made {};
    Appearance(Made, QObject* parent);

    static Appearance* instance();
    static Appearance* create(QQmlEngine*, QJSEngine*);
    static void setDefaults(UserDefaults* defaults);
    // What "system" follows; read from the portal unless a test sets it.
    static void setSystemDark(std::optional<bool> dark);

    bool dark() const { return dark_; }
    QString choice() const;
    void setChoice(const QString& choice);
    Q_INVOKABLE void applyAppearance();
    // Qt Quick Controls draw with the palette their item or window inherits, which starts from the
    // style's own light colours rather than the application's palette. The root item or window
    // handed here takes the appearance's colours, now and at each change, and passes them on to
    // the controls inside it.
    Q_INVOKABLE void follow(QObject* root);

    static QPalette palette(bool dark);
    QColor background() const { return palette(dark_).color(QPalette::Window); }
    QColor panel() const { return palette(dark_).color(QPalette::Base); }
    QColor text() const { return palette(dark_).color(QPalette::WindowText); }
    QColor secondary() const { return palette(dark_).color(QPalette::PlaceholderText); }
    QColor accent() const { return palette(dark_).color(QPalette::Highlight); }
    QColor separator() const { return palette(dark_).color(QPalette::Mid); }
    static QColor focusRingColor(bool dark);
    QColor focusRing() const { return focusRingColor(dark_); }

signals:
    void changed();

private:
    bool systemDark() const;
    bool dark_ = false;
};

} // namespace corvella::app
