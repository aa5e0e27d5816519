#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>

// One bounded HTTPS GET for a picture: https only, a limit on the whole exchange (connection to last
// byte), no cookies, no cache, no credentials, a cap on the body checked while it streams. The
// network work runs on a thread of its own; answers come back on the caller's context thread.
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
    // Decides each redirect hop; unset: https hops are followed, at most 5, and a hop to http ends
    // the request as a failure.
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
    // header; the certificate is checked against the name "localhost". Never set outside tests.
    void setHostMapForTests(QHash<QString, int> hostToPort);

private:
    std::unique_ptr<QThread> thread_;
    NetworkPhotoFetchWorker* worker_ = nullptr;
};

// Whether the current thread is the application's main thread; picture fetches, disk reads and
// decodes assert that they are not.
bool onMainThread();

} // namespace corvella::app
