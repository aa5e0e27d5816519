#include "model/AccountColors.h"

namespace corvella::app {

AccountColorPair accountColorPair(const QString& name) {
    if (name == QLatin1String("mata"))
        return {QStringLiteral("#1C764E"), QStringLiteral("#4CC08A")};
    if (name == QLatin1String("jambo"))
        return {QStringLiteral("#B6336B"), QStringLiteral("#F07BAE")};
    if (name == QLatin1String("mare"))
        return {QStringLiteral("#0D707E"), QStringLiteral("#4FC3D2")};
    if (name == QLatin1String("ambar"))
        return {QStringLiteral("#925700"), QStringLiteral("#F0A840")};
    if (name == QLatin1String("oliva"))
        return {QStringLiteral("#556812"), QStringLiteral("#A9C24A")};
    return {QStringLiteral("#3C4FC8"), QStringLiteral("#8D9BFF")};
}

} // namespace corvella::app
