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
        QUrl target = request.url;
        QNetworkRequest r;
        const auto mapped = hostMap_.constFind(request.url.host().toLower());
        if (mapped != hostMap_.constEnd()) {
            target.setHost(QStringLiteral("localhost"));
            target.setPort(*mapped);
            r.setRawHeader("Host", request.url.host().toUtf8());
        }
        r.setUrl(target);
        for (const auto& [name, value] : request.headers)
            r.setRawHeader(name, value);
        r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (request.allowRedirect)
            r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                           QNetworkRequest::UserVerifiedRedirectPolicy);
        else
            r.setMaximumRedirectsAllowed(5);
        if (!authoritiesPem_.isEmpty()) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            QList<QSslCertificate> cas;
            for (const QByteArray& pem : authoritiesPem_)
                cas += QSslCertificate::fromData(pem, QSsl::Pem);
            ssl.setCaCertificates(cas);
            r.setSslConfiguration(ssl);
        }

        QNetworkReply* reply = network_->get(r);
        struct State {
            bool settled = false;
            PhotoAnswer answer;
        };
        auto state = std::make_shared<State>();
        auto settle = [reply, state, answer](PhotoAnswer a) {
            if (state->settled)
                return;
            state->settled = true;
            a.bytesRead = state->answer.bytesRead;
            answer(std::move(a));
            reply->abort();
            reply->deleteLater();
        };
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, reply, [settle] { settle({}); });
        timer->start(request.timeoutMs);
        const qint64 largest = request.largestBody;
        // Without a rule of its own the manager's policy has already decided each hop.
        if (request.allowRedirect)
            connect(reply, &QNetworkReply::redirected, reply,
                    [reply, settle, allow = request.allowRedirect](const QUrl& to) {
                        if (allow(to)) {
                            Q_EMIT reply->redirectAllowed();
                            return;
                        }
                        // A refused hop ends the request with the redirect's own status.
                        PhotoAnswer a;
                        a.outcome = PhotoAnswer::Outcome::answered;
                        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                        settle(a);
                    });
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, settle, largest] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid())
                return;
            const int code = status.toInt();
            if (code >= 300 && code < 400)
                return; // a hop the policy decides
            if (code != 200) {
                PhotoAnswer a;
                a.outcome = PhotoAnswer::Outcome::answered;
                a.status = code;
                settle(a);
                return;
            }
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid() && length.toLongLong() > largest) {
                PhotoAnswer a;
                a.outcome = PhotoAnswer::Outcome::tooLarge;
                a.status = code;
                settle(a);
            }
        });
        connect(reply, &QNetworkReply::readyRead, reply, [reply, state, settle, largest] {
            if (state->settled)
                return;
            const QByteArray chunk = reply->read(largest + 1 - state->answer.body.size());
            state->answer.body += chunk;
            state->answer.bytesRead += chunk.size();
            if (state->answer.body.size() > largest) {
                PhotoAnswer a;
                a.outcome = PhotoAnswer::Outcome::tooLarge;
                a.status = 200;
                settle(a);
            }
        });
        connect(reply, &QNetworkReply::finished, reply, [reply, state, settle, largest] {
            if (state->settled)
                return;
            if (reply->error() != QNetworkReply::NoError) {
                settle({});
                return;
            }
            state->answer.body += reply->readAll();
            state->answer.bytesRead = state->answer.body.size();
            PhotoAnswer a;
            a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (state->answer.body.size() > largest) {
                a.outcome = PhotoAnswer::Outcome::tooLarge;
            } else {
                a.outcome = PhotoAnswer::Outcome::answered;
                if (a.status == 200)
                    a.body = state->answer.body;
            }
            settle(a);
        });
    }

    QHash<QString, int> hostMap_;

private:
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
