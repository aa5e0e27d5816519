#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <functional>

class QHostAddress;
#include <memory>

// One bounded HTTPS GET for a picture: https only, a limit on the whole exchange (connection to last
// byte), no cookies, no cache, no credentials, a cap on the body checked while it streams, at most
// three redirect hops, each to https. Every host, the first and each hop's, must resolve to public
// addresses only (isPublicAddress) before a byte is sent to it. The network work runs on a thread
// of its own; answers come back on the caller's context thread.
namespace corvella::app {

struct PhotoRequest {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    // The largest body accepted: a Content-Length above it is refused at once, and the transfer
    // stops on the byte after it.
    qint64 largestBody = 0;
    int timeoutMs = 8000;
    // When above 0, also a limit on each single exchange of the chain: the first request and every
    // redirect hop get this long each, inside the whole limit above.
    int hopTimeoutMs = 0;
    // Decides each redirect hop after the fetch's own rules (https, no user, at most three hops);
    // unset: those rules alone, and a hop they refuse ends the request as a failure.
    std::function<bool(const QUrl&)> allowRedirect;
};

struct PhotoAnswer {
    enum class Outcome { answered, failed, tooLarge };
    Outcome outcome = Outcome::failed;
    // The final status; a refused redirect ends with its own 3xx.
    int status = 0;
    // Only for status 200.
    QByteArray body;
    // How many body bytes were read before the exchange ended (for checks of the cap).
    qint64 bytesRead = 0;
};

class PhotoFetch {
public:
    virtual ~PhotoFetch() = default;
    // `done` runs once on `context`'s thread (not at all when the context is gone).
    virtual void get(PhotoRequest request, QObject* context, std::function<void(PhotoAnswer)> done) = 0;
};

class NetworkPhotoFetchWorker;

// Qt's network access on its own thread. The trusted certificates are the system's, or only
// `authorities` when given (tests).
class NetworkPhotoFetch : public PhotoFetch {
public:
    explicit NetworkPhotoFetch(QList<QByteArray> authoritiesPem = {});
    ~NetworkPhotoFetch() override;
    void get(PhotoRequest request, QObject* context, std::function<void(PhotoAnswer)> done) override;

    // Tests only: requests to these host names go to 127.0.0.1 on the given port, keeping their Host
    // header; the certificate is checked against the name "localhost", and the address rule is
    // skipped for them alone. Never set outside tests.
    void setHostMapForTests(QHash<QString, int> hostToPort);

private:
    std::unique_ptr<QThread> thread_;
    NetworkPhotoFetchWorker* worker_ = nullptr;
};

// Whether a picture may be fetched from this address: false for this machine (loopback, unspecified),
// private networks (10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7), link-local (169.254/16,
// fe80::/10), multicast and reserved ranges, and for IPv6 forms that carry such an IPv4 address.
bool isPublicAddress(const QHostAddress& address);

// Whether the current thread is the application's main thread; picture fetches, disk reads and
// decodes assert that they are not.
bool onMainThread();

} // namespace corvella::app
