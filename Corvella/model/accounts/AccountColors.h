#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// The interface's own colours. Every colour has two 24-bit sRGB values (0xRRGGBB): one for the light
// appearance and one for the dark. Whoever draws picks one from the appearance it draws in, so one
// colour follows a switch of appearance without being rebuilt; an appearance that is neither light
// nor dark takes the light value.
namespace corvella::app {

struct AdaptiveColor {
    quint32 light = 0;
    quint32 dark = 0;
    quint32 resolved(bool dark) const { return dark ? this->dark : light; }
    bool operator==(const AdaptiveColor&) const = default;
};

// "#RRGGBB" of a 24-bit value, the form QML and QColor read.
QString hexColor(quint32 rgb);

// The shared theme colours, in this order.
enum class ThemeColor {
    blue,
    violet,
    teal,
    green,
    amber,
    orange,
    red,
    slate,
    backdrop,
    surface,
    surfaceAlt,
    blueFixed,
    attention,
};
inline constexpr int themeColorCount = 13;
AdaptiveColor themeColor(ThemeColor which);
// The names QML reads them by ("blue", "surfaceAlt", ...).
QString themeColorName(ThemeColor which);

// An account's colour name as its deep value (light appearance) and its light value (dark
// appearance). The name is compared exactly; any text but the five other names is "anil".
AdaptiveColor accountColor(const QString& name);

// The same pair written for views: `light` is what the light appearance draws ("#RRGGBB"), `dark`
// what the dark one draws.
struct AccountColorPair {
    QString light;
    QString dark;
    bool operator==(const AccountColorPair&) const = default;
};
AccountColorPair accountColorPair(const QString& name);

// The six tints of avatars without a colour of their own, in this order: the account colour
// "jambo", blue, amber, the account colour "mata", violet, teal.
const std::array<AdaptiveColor, 6>& avatarColors();

} // namespace corvella::app
