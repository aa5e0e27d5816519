/*
 * Resolves the interface's colours and draws stored photos as round pictures. The palette getters
 * ask the shared Appearance for its dark flag at each call and cache nothing; its change signal is
 * passed on as `changed`, so bindings read them again. Functions with a `dark` argument use the
 * caller's value instead. create() puts the image provider on the engine, and the provider then
 * renders a picture for each request.
 */
#include "components/Theme.h"

#include "components/Appearance.h"
#include "model/accounts/AccountColors.h"
#include "model/accounts/Provider.h"
#include "model/accounts/ProviderLogoName.h"
#include "model/photos/PhotoRules.h"
#include "model/photos/PhotoStores.h"

#include <QImage>
#include <QJSEngine>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

namespace corvella::app {

namespace {
QColor rgb(quint32 value) {
    // Palette values carry no alpha, so the top byte is set to make them opaque: 0x336699 becomes
    // 0xFF336699.
    return QColor::fromRgb(QRgb(0xFF000000u | value));
}
QColor themed(ThemeColor which) {
    return rgb(themeColor(which).resolved(Appearance::instance()->dark()));
}
} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {
    connect(Appearance::instance(), &Appearance::changed, this, &Theme::changed);
}

Theme* Theme::create(QQmlEngine* engine, QJSEngine*) {
    // Added only if the engine has no provider under this name yet. The engine takes ownership of
    // the provider, so it is not deleted here.
    if (engine && !engine->imageProvider(QStringLiteral("corvella-photos")))
        engine->addImageProvider(QStringLiteral("corvella-photos"), new PhotoImageProvider);
    // Made without a parent: the QML engine owns what a singleton's create() returns.
    return new Theme(nullptr);
}

bool Theme::dark() const {
    return Appearance::instance()->dark();
}
QColor Theme::blue() const {
    return themed(ThemeColor::blue);
}
QColor Theme::violet() const {
    return themed(ThemeColor::violet);
}
QColor Theme::teal() const {
    return themed(ThemeColor::teal);
}
QColor Theme::green() const {
    return themed(ThemeColor::green);
}
QColor Theme::amber() const {
    return themed(ThemeColor::amber);
}
QColor Theme::orange() const {
    return themed(ThemeColor::orange);
}
QColor Theme::red() const {
    return themed(ThemeColor::red);
}
QColor Theme::slate() const {
    return themed(ThemeColor::slate);
}
QColor Theme::backdrop() const {
    return themed(ThemeColor::backdrop);
}
QColor Theme::surface() const {
    return themed(ThemeColor::surface);
}
QColor Theme::surfaceAlt() const {
    return themed(ThemeColor::surfaceAlt);
}
QColor Theme::blueFixed() const {
    return themed(ThemeColor::blueFixed);
}
QColor Theme::attention() const {
    return themed(ThemeColor::attention);
}
QColor Theme::controlBackground() const {
    return Appearance::instance()->panel();
}

QColor Theme::accountColor(const QString& name, bool dark) const {
    // The qualified name is needed, since inside the class the plain one finds this method rather
    // than the free function.
    return rgb(corvella::app::accountColor(name).resolved(dark));
}

QColor Theme::avatarTint(const QString& name, bool dark) const {
    // The index is used as it comes, so avatarColorIndex() has to stay within the length of
    // avatarColors().
    return rgb(avatarColors()[size_t(avatarColorIndex(name))].resolved(dark));
}

QString Theme::initials(const QString& name) const {
    return avatarInitials(name);
}

QString Theme::accountHelp(const QString& name, const QString& provider, const QString& address) const {
    return accountAvatarHelp(name, provider, address);
}

bool Theme::hasProviderLogo(const QString& provider) const {
    // A provider text that is not recognised is treated as imap, so the answer is then the one for
    // imap.
    return providerLogoName(Provider::fromRawValue(provider).value_or(Provider::imap)).has_value();
}

QColor Theme::toneColor(const QString& tone, bool dark) const {
    // Slate is the result for any tone not matched below, an empty one included.
    ThemeColor which = ThemeColor::slate;
    if (tone == u"danger")
        which = ThemeColor::red;
    else if (tone == u"warning")
        which = ThemeColor::orange;
    else if (tone == u"attention")
        which = ThemeColor::attention;
    else if (tone == u"accent")
        which = ThemeColor::blue;
    return rgb(themeColor(which).resolved(dark));
}

double Theme::toneFill(const QString& tone) const {
    // The four tones named here are those toneColor() matches; a tone added there needs adding
    // here too, or it gets the fainter 0.07.
    return tone == u"danger" || tone == u"warning" || tone == u"attention" || tone == u"accent" ? 0.1 : 0.07;
}

// The picture scaled to fill a square (the overflow cut), on white, inside a circle.
QImage PhotoImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QImage picture;
    // An id that is not a number converts to 0 and is looked up as such. A missing entry and bytes
    // that fail to decode both leave the picture null.
    if (const auto png = PhotoImages::shared().find(id.toULongLong()))
        picture.loadFromData(*png, "PNG");
    if (picture.isNull()) {
        if (size)
            *size = {};
        return {};
    }
    // The larger requested side wins, so a request of 40 x 0 gives 40. With no size requested,
    // both sides are zero or negative and the picture's own larger side is used.
    int side = std::max(requestedSize.width(), requestedSize.height());
    if (side <= 0)
        side = std::max(picture.width(), picture.height());
    const QImage scaled =
        picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Expanding makes the shorter side equal to `side`, and the excess is cut equally from both
    // ends. A 200 x 100 picture at side 50 scales to 100 x 50, and the copy starts at x = 25.
    const QImage square = scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so the corners outside the circle have to be
    // cleared first.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    // White goes in under the clip before the picture, so its transparent parts show white and not
    // what lies behind the avatar.
    painter.fillRect(round.rect(), Qt::white);
    painter.drawImage(0, 0, square);
    // Painting ends before the image is returned, so no painter is still active on it.
    painter.end();
    if (size)
        *size = round.size();
    return round;
}

} // namespace corvella::app
