/*
 * Posts each upload through one network manager and passes the status code on from the reply's
 * finished signal. The constructor sets what holds for every request, send adds what belongs to
 * one, and the handler releases the reply and answers once.
 */
#include "platform/Uploads.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace corvella::app {

namespace {

// Keeps no cookie and offers none.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

NetworkUploads::NetworkUploads(QList<QSslCertificate> authorities) : authorities_(std::move(authorities)) {
    // The manager takes ownership of the jar.
    network_.setCookieJar(new NoCookies(&network_));
    network_.setCache(nullptr);
    // A redirect is not followed, so a 302 reaches the caller as its status.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

NetworkUploads::~NetworkUploads() = default;

void NetworkUploads::send(const Upload& upload, std::function<void(std::optional<int>)> done) {
    QNetworkRequest request(upload.url);
    for (const auto& [name, value] : upload.headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(upload.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // The given list replaces the system's authorities for this request; an empty list leaves Qt's
    // default configuration in force.
    if (!authorities_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(authorities_);
        request.setSslConfiguration(tls);
    }
    // An upload without a body is posted with an empty one.
    QNetworkReply* reply = network_.post(request, upload.body.value_or(QByteArray()));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        // Deferred, because the reply is still emitting its signal here.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An HTTP error status is still an answer; a broken exchange or a time-out (Qt's network
        // and proxy errors, below 200) is none, even when a status line had arrived.
        const int error = reply->error();
        // A 404 sets error 203 and is answered as 404; a time-out sets error 5 and is answered as
        // none.
        if (!status.isValid() || (error > 0 && error < 200))
            done(std::nullopt);
        else
            done(status.toInt());
    });
}

} // namespace corvella::app
