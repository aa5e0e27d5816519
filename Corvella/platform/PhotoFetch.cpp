#include "platform/PhotoFetch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

namespace corvella::app {

bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

namespace {

// Keeps nothing and offers nothing.
class PhotoNoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

bool isPublicAddress(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        // 0/8 "this network", 10/8, 100.64/10 shared, 127/8, 169.254/16, 172.16/12, 192.0.0/24,
        // 192.168/16, 198.18/15 benchmarking, 224/4 multicast and everything from 240/4 up.
        static const std::pair<quint32, int> closed[] = {{0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10},
                                                         {0x7F000000, 8},  {0xA9FE0000, 16}, {0xAC100000, 12},
                                                         {0xC0000000, 24}, {0xC0A80000, 16}, {0xC6120000, 15},
                                                         {0xE0000000, 4},  {0xF0000000, 4}};
        for (const auto& [network, bits] : closed)
            if ((v4 & (0xFFFFFFFFu << (32 - bits))) == network)
                return false;
        return true;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR a = address.toIPv6Address();
    bool unspecifiedOrLoopback = true;
    for (int i = 0; i < 15; ++i)
        unspecifiedOrLoopback = unspecifiedOrLoopback && a[i] == 0;
    if (unspecifiedOrLoopback && a[15] <= 1)
        return false;
    // fc00::/7 unique local, fe80::/10 link-local, fec0::/10 old site-local, ff00::/8 multicast.
    if ((a[0] & 0xFE) == 0xFC || a[0] == 0xFF || (a[0] == 0xFE && (a[1] & 0x80)))
        return false;
    // ::/96 (IPv4-compatible) and 64:ff9b::/96 (NAT64) carry an IPv4 address: judge that one.
    const bool compatible = std::all_of(a.c, a.c + 12, [](quint8 b) { return b == 0; });
    const quint8 nat64[12] = {0x00, 0x64, 0xFF, 0x9B};
    if (compatible || std::equal(a.c, a.c + 12, nat64))
        return isPublicAddress(
            QHostAddress(quint32(a[12]) << 24 | quint32(a[13]) << 16 | quint32(a[14]) << 8 | quint32(a[15])));
    return true;
}

// One request from its first exchange to its answer: the hops it took, the limits' timers, the body
// read so far.
struct PhotoExchange {
    PhotoRequest request;
    std::function<void(PhotoAnswer)> answer;
    QObject* holder = nullptr; // owns the timers; goes when the exchange is settled
    QTimer* hopTimer = nullptr;
    QNetworkReply* reply = nullptr;
    QUrl current; // as asked, before any test mapping
    int hops = 0;
    bool settled = false;
    QByteArray body;
    qint64 bytesRead = 0;
};

class NetworkPhotoFetchWorker : public QObject {
public:
    explicit NetworkPhotoFetchWorker(QList<QByteArray> authorities)
        : authoritiesPem_(std::move(authorities)) {}

    void start(PhotoRequest request, QPointer<QObject> context, std::function<void(PhotoAnswer)> done) {
        Q_ASSERT(!onMainThread());
        if (!network_) {
            network_ = new QNetworkAccessManager(this);
            network_->setCookieJar(new PhotoNoCookies(network_));
            network_->setCache(nullptr);
            // Every hop is taken here, one exchange at a time, so that each new host is judged
            // before anything is sent to it.
            network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            // No credentials are ever given: an authentication request simply fails.
        }
        auto answer = [context, done](PhotoAnswer a) {
            if (!context)
                return;
            QMetaObject::invokeMethod(
                context.data(), [done, a = std::move(a)]() mutable { done(std::move(a)); },
                Qt::QueuedConnection);
        };
        if (request.url.scheme() != u"https" || request.url.host().isEmpty()) {
            answer({});
            return;
        }
        auto x = std::make_shared<PhotoExchange>();
        x->request = std::move(request);
        x->answer = std::move(answer);
        x->holder = new QObject(this);
        auto* whole = new QTimer(x->holder);
        whole->setSingleShot(true);
        connect(whole, &QTimer::timeout, x->holder, [this, x] { settle(x, {}); });
        whole->start(x->request.timeoutMs);
        if (x->request.hopTimeoutMs > 0) {
            x->hopTimer = new QTimer(x->holder);
            x->hopTimer->setSingleShot(true);
            connect(x->hopTimer, &QTimer::timeout, x->holder, [this, x] { settle(x, {}); });
        }
        send(x, x->request.url);
    }

    QHash<QString, int> hostMap_;

private:
    void settle(const std::shared_ptr<PhotoExchange>& x, PhotoAnswer a) {
        if (x->settled)
            return;
        x->settled = true;
        a.bytesRead = x->bytesRead;
        x->answer(std::move(a));
        if (x->reply) {
            x->reply->abort();
            x->reply->deleteLater();
            x->reply = nullptr;
        }
        x->holder->deleteLater();
    }

    static PhotoAnswer answered(int status, PhotoAnswer::Outcome outcome = PhotoAnswer::Outcome::answered) {
        PhotoAnswer a;
        a.outcome = outcome;
        a.status = status;
        return a;
    }

    // One exchange of the request: the first one, or a hop that the request's rule allowed. The
    // host is resolved first and the exchange refused when any of its addresses is one of this
    // machine's or of a private network: a sender's mail must not reach the user's router, printer
    // or a local service. The sockets of the manager read the same answer from the resolver's cache,
    // which the lookup fills.
    void send(const std::shared_ptr<PhotoExchange>& x, const QUrl& url) {
        x->current = url;
        x->body.clear();
        if (x->hopTimer)
            x->hopTimer->start(x->request.hopTimeoutMs);
        const QString host = url.host().toLower();
        if (hostMap_.contains(host))
            return exchange(x, url);
        QHostInfo::lookupHost(host, x->holder, [this, x, url](const QHostInfo& info) {
            if (x->settled)
                return;
            const QList<QHostAddress> addresses = info.addresses();
            if (info.error() != QHostInfo::NoError || addresses.isEmpty() ||
                !std::all_of(addresses.begin(), addresses.end(), isPublicAddress))
                return settle(x, {});
            exchange(x, url);
        });
    }

    void exchange(const std::shared_ptr<PhotoExchange>& x, const QUrl& url) {
        QUrl target = url;
        QNetworkRequest r;
        const auto mapped = hostMap_.constFind(url.host().toLower());
        if (mapped != hostMap_.constEnd()) {
            target.setHost(QStringLiteral("localhost"));
            target.setPort(*mapped);
            r.setRawHeader("Host", url.host().toUtf8());
        }
        r.setUrl(target);
        for (const auto& [name, value] : x->request.headers)
            r.setRawHeader(name, value);
        r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!authoritiesPem_.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            QList<QSslCertificate> cas;
            for (const QByteArray& pem : authoritiesPem_)
                cas += QSslCertificate::fromData(pem, QSsl::Pem);
            ssl.setCaCertificates(cas);
            r.setSslConfiguration(ssl);
        }

        QNetworkReply* reply = network_->get(r);
        x->reply = reply;
        const qint64 largest = x->request.largestBody;
        connect(reply, &QNetworkReply::metaDataChanged, reply, [this, x, reply, largest] {
            if (x->settled || reply != x->reply)
                return;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid())
                return;
            const int code = status.toInt();
            // An interim answer, or a hop: decided when it ends.
            if (code < 200 || (code >= 300 && code < 400))
                return;
            if (code != 200)
                return settle(x, answered(code));
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > largest)
                settle(x, answered(code, PhotoAnswer::Outcome::tooLarge));
        });
        connect(reply, &QNetworkReply::readyRead, reply, [this, x, reply, largest] {
            if (x->settled || reply != x->reply)
                return;
            const QByteArray chunk = reply->read(largest + 1 - x->body.size());
            x->body += chunk;
            x->bytesRead += chunk.size();
            if (x->body.size() > largest)
                settle(x, answered(200, PhotoAnswer::Outcome::tooLarge));
        });
        connect(reply, &QNetworkReply::finished, reply, [this, x, reply, largest] {
            if (x->settled || reply != x->reply)
                return;
            reply->deleteLater();
            x->reply = nullptr;
            if (reply->error() != QNetworkReply::NoError)
                return settle(x, {});
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
                const QUrl to = x->current.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
                const bool allowed = x->hops < maximumHops && to.scheme() == u"https" &&
                                     !to.host().isEmpty() && to.userInfo().isEmpty();
                // Without a rule of its own, a refused hop is a failure; with one, the request ends
                // with the redirect's own status.
                if (!x->request.allowRedirect && !allowed)
                    return settle(x, {});
                if (!allowed || (x->request.allowRedirect && !x->request.allowRedirect(to)))
                    return settle(x, answered(status));
                ++x->hops;
                return send(x, to);
            }
            const QByteArray rest = reply->read(largest + 1 - x->body.size());
            x->body += rest;
            x->bytesRead += rest.size();
            if (x->body.size() > largest)
                return settle(x, answered(status, PhotoAnswer::Outcome::tooLarge));
            PhotoAnswer a = answered(status);
            if (status == 200)
                a.body = x->body;
            settle(x, std::move(a));
        });
    }

    // A picture's address needs a hop or two (to a CDN, to www); a longer chain only spends the
    // limits and visits more hosts.
    static constexpr int maximumHops = 3;
    QNetworkAccessManager* network_ = nullptr;
    QList<QByteArray> authoritiesPem_;
};

NetworkPhotoFetch::NetworkPhotoFetch(QList<QByteArray> authoritiesPem)
    : thread_(std::make_unique<QThread>()), worker_(new NetworkPhotoFetchWorker(std::move(authoritiesPem))) {
    thread_->setObjectName(QStringLiteral("corvella-photo-fetch"));
    worker_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

NetworkPhotoFetch::~NetworkPhotoFetch() {
    thread_->quit();
    thread_->wait();
}

void NetworkPhotoFetch::get(PhotoRequest request, QObject* context, std::function<void(PhotoAnswer)> done) {
    QPointer<QObject> target = context;
    QMetaObject::invokeMethod(
        worker_,
        [w = worker_, request = std::move(request), target, done = std::move(done)]() mutable {
            w->start(std::move(request), target, std::move(done));
        },
        Qt::QueuedConnection);
}

void NetworkPhotoFetch::setHostMapForTests(QHash<QString, int> hostToPort) {
    QMetaObject::invokeMethod(
        worker_, [w = worker_, hostToPort] { w->hostMap_ = hostToPort; }, Qt::BlockingQueuedConnection);
}

} // namespace corvella::app
