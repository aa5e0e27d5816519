#pragma once

#include "model/Provider.h"

#include <QString>
#include <optional>

// The name of a provider's bundled logo image ("BrandGmail" for both kinds of Gmail account);
// nothing for imap, which callers draw otherwise.
//
// A small stand-in until the brand images' own module arrives, which keeps this name and signature.
namespace corvella::app {

inline std::optional<QString> providerLogoName(Provider provider) {
    switch (provider.value()) {
    case Provider::gmailPassword:
    case Provider::gmail:
        return QStringLiteral("BrandGmail");
    case Provider::outlook:
        return QStringLiteral("BrandOutlook");
    case Provider::icloud:
        return QStringLiteral("BrandICloud");
    case Provider::yahoo:
        return QStringLiteral("BrandYahoo");
    case Provider::fastmail:
        return QStringLiteral("BrandFastmail");
    case Provider::zoho:
        return QStringLiteral("BrandZoho");
    case Provider::imap:
        break;
    }
    return std::nullopt;
}

} // namespace corvella::app
