#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// How a menu lays out its entries (QML's `MenuLayout`): the keys an entry shows beside its title,
// and how wide a menu grows. The style's own entry draws neither: it shows no keys, and its menus
// keep one width whatever their titles, so long titles were cut after a few words.
namespace corvella::app {

class MenuLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The narrowest a menu gets, and the widest it grows for its longest entry: wider than that,
    // an entry elides (an address in its middle) rather than stretch the menu across the window.
    static constexpr int narrowest = 200;
    static constexpr int widest = 520;

    // The keys of an action's shortcut as this desktop writes them ("Ctrl+Alt+A", "Ctrl+,"), from
    // what QML's Action holds: a text, a QKeySequence or a standard key. Empty when it has none.
    Q_INVOKABLE static QString shortcutText(const QVariant& shortcut);
    // The menu's width for its entries' own widths (each with its padding): the widest one, kept
    // between `narrowest` and `widest`.
    Q_INVOKABLE static int width(const QVariantList& entryWidths);
    // Whether a click on a menu bar title still has to open its menu, from whether the menu was
    // open when the pointer came onto the title, when the button went down, and now. Only a menu
    // that was open before the pointer came closes on its title's click; one that the bar opened
    // under the pointer (as it does after Esc) stays open, and a closed one opens.
    Q_INVOKABLE static bool opensOnClick(bool openAtEntry, bool openAtPress, bool openNow) {
        return !openNow && !(openAtEntry && openAtPress);
    }
};

} // namespace corvella::app
