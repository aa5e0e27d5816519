/*
 * Turns a provider's raw value into the resource address of its bundled SVG mark, and also hands
 * out the sign-in button's fixed mark.
 */
#include "components/ProviderLogos.h"

#include "model/accounts/ProviderLogoName.h"

namespace corvella::app {

QString ProviderLogos::source(const QString& provider) {
    const auto name = providerLogoName(Provider::fromRawValue(provider).value_or(Provider::imap));
    return name ? QStringLiteral("qrc:/Corvella/logos/") + *name + QStringLiteral(".svg") : QString();
}

QString ProviderLogos::googleMark() {
    return QStringLiteral("qrc:/Corvella/logos/GoogleG.svg");
}

} // namespace corvella::app
