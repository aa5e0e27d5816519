#include "platform/PhotoFetch.h"

#include <QCoreApplication>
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
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

} // namespace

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
            network_->setCookieJar(new NoCookies(network_));
            network_->setCache(nullptr);
            network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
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

    // One exchange of the request: the first one, or a hop that the request's rule allowed.
    void send(const std::shared_ptr<PhotoExchange>& x, const QUrl& url) {
        x->current = url;
        x->body.clear();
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
        // A request with a rule of its own takes each hop here, one exchange at a time; without one,
        // the manager's policy follows https hops by itself.
        if (x->request.allowRedirect)
            r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        else
            r.setMaximumRedirectsAllowed(maximumHops);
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
        if (x->hopTimer)
            x->hopTimer->start(x->request.hopTimeoutMs);
        // A hop the policy followed is a new exchange with a limit of its own.
        if (!x->request.allowRedirect)
            connect(reply, &QNetworkReply::redirected, reply, [x] {
                if (x->hopTimer)
                    x->hopTimer->start(x->request.hopTimeoutMs);
            });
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
            if (x->request.allowRedirect && status >= 300 && status < 400 &&
                reply->hasRawHeader("Location")) {
                const QUrl to = x->current.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
                // A refused hop ends the request with the redirect's own status.
                if (x->hops >= maximumHops || to.scheme() != u"https" || !x->request.allowRedirect(to))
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

    static constexpr int maximumHops = 5;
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
