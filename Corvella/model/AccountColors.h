#pragma once

#include <QString>

// How an account's colour name is drawn: one opaque sRGB colour ("#RRGGBB") for the light appearance
// and one for the dark. Any name outside the palette is drawn as "anil".
//
// A small stand-in until the theme colours arrive with the account colours' own module, which keeps
// this name and signature.
namespace corvella::app {

struct AccountColorPair {
    QString light;
    QString dark;
    bool operator==(const AccountColorPair&) const = default;
};

AccountColorPair accountColorPair(const QString& name);

} // namespace corvella::app
