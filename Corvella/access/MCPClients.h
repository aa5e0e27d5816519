#pragma once

#include "model/access/MCPLocalClient.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

// How each kind of assistant application is presented: title, subtitle, the title of its set-up
// block, its three steps, and where its picture comes from (a brand image of ours by name, else the
// installed application's icon by its desktop entry, else a symbol).
namespace corvella::app::access {

struct ClientPresentation {
    QString title;
    QString subtitle;
    QString blockTitle;
    QStringList steps;
    QString brandImage;         // empty: none
    QStringList applicationIds; // desktop-entry ids tried in order
    QString fallbackSymbol;
};

const ClientPresentation& presentation(MCPLocalClient client);

// Where the brand images are looked up by name ("BrandCodex" → <folder>/BrandCodex.png): the
// application's own resources; tests point it at a folder with a test image. No third-party logo is
// bundled, so in the shipped program the lookup finds none.
void setBrandImageFolder(const QString& folder);

// The picture to draw: {"kind": "brand"|"application"|"symbol", "source": a URL, a theme icon name
// or a symbol name}. Looked up each time; nothing is cached.
QVariantMap clientIcon(MCPLocalClient client);

} // namespace corvella::app::access
