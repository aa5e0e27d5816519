#include "components/MenuLayout.h"

#include <QKeySequence>
#include <algorithm>
#include <cmath>

namespace corvella::app {

QString MenuLayout::shortcutText(const QVariant& shortcut) {
    QKeySequence keys;
    if (shortcut.metaType().id() == QMetaType::QKeySequence)
        keys = shortcut.value<QKeySequence>();
    else if (shortcut.metaType().id() == QMetaType::QString)
        keys = QKeySequence(shortcut.toString(), QKeySequence::PortableText);
    else if (shortcut.canConvert<int>() && shortcut.toInt() != 0)
        // A standard key (QKeySequence::Print) stands for this desktop's first binding of it.
        keys = QKeySequence(QKeySequence::StandardKey(shortcut.toInt()));
    // Native text spells the modifiers as the desktop's own menus do; on Linux that is the
    // portable "Ctrl+Alt+A" again, never a symbol.
    return keys.toString(QKeySequence::NativeText);
}

int MenuLayout::width(const QVariantList& entryWidths) {
    double widestEntry = 0;
    for (const QVariant& w : entryWidths) {
        bool ok = false;
        const double value = w.toDouble(&ok);
        if (ok && std::isfinite(value))
            widestEntry = std::max(widestEntry, value);
    }
    return std::clamp(int(std::ceil(widestEntry)), narrowest, widest);
}

} // namespace corvella::app
