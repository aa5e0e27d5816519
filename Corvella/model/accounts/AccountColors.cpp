#include "model/accounts/AccountColors.h"

namespace corvella::app {

QString hexColor(quint32 rgb) {
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

AdaptiveColor themeColor(ThemeColor which) {
    switch (which) {
    case ThemeColor::blue:
        return {0x2261BD, 0x8CB6FF};
    case ThemeColor::violet:
        return {0x7551BE, 0xC0A4F3};
    case ThemeColor::teal:
        return {0x0D707E, 0x66CDD3};
    case ThemeColor::green:
        return {0x27774E, 0x72CE9E};
    case ThemeColor::amber:
    case ThemeColor::attention: // a second name for the amber
        return {0x8A5B00, 0xE3B341};
    case ThemeColor::orange:
        return {0xAD4F12, 0xFFB578};
    case ThemeColor::red:
        return {0xB83040, 0xFF9AA5};
    case ThemeColor::slate:
        return {0x4B5366, 0xC4C8D0};
    case ThemeColor::backdrop:
        return {0xF1F2F4, 0x18191C};
    case ThemeColor::surface:
        return {0xFFFFFF, 0x222327};
    case ThemeColor::surfaceAlt:
        return {0xF6F7F9, 0x2B2D32};
    case ThemeColor::blueFixed:
        return {0x2261BD, 0x2261BD};
    }
    return {};
}

QString themeColorName(ThemeColor which) {
    static const char* const names[themeColorCount] = {
        "blue",  "violet",   "teal",    "green",      "amber",     "orange",   "red",
        "slate", "backdrop", "surface", "surfaceAlt", "blueFixed", "attention"};
    return QString::fromLatin1(names[int(which)]);
}

AdaptiveColor accountColor(const QString& name) {
    if (name == u"mata")
        return {0x1C764E, 0x4CC08A};
    if (name == u"jambo")
        return {0xB6336B, 0xF07BAE};
    if (name == u"mare")
        return {0x0D707E, 0x4FC3D2};
    if (name == u"ambar")
        return {0x925700, 0xF0A840};
    if (name == u"oliva")
        return {0x556812, 0xA9C24A};
    return {0x3C4FC8, 0x8D9BFF};
}

AccountColorPair accountColorPair(const QString& name) {
    const AdaptiveColor c = accountColor(name);
    return {hexColor(c.light), hexColor(c.dark)};
}

const std::array<AdaptiveColor, 6>& avatarColors() {
    static const std::array<AdaptiveColor, 6> colors = {
        accountColor(QStringLiteral("jambo")), themeColor(ThemeColor::blue),   themeColor(ThemeColor::amber),
        accountColor(QStringLiteral("mata")),  themeColor(ThemeColor::violet), themeColor(ThemeColor::teal)};
    return colors;
}

} // namespace corvella::app
