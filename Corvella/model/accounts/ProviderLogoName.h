#pragma once

#include "model/accounts/Provider.h"

#include <QString>
#include <optional>

// The name of a provider's bundled logo image. Both kinds of Gmail account (REST and IMAP with an
// app password) share one logo; a generic IMAP account has none, and callers draw something else in
// its place (a caller without a provider takes imap). Names only: the images themselves are the
// logo component's.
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
