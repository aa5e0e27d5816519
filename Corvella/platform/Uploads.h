#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QSslCertificate>
#include <QUrl>
#include <functional>
#include <optional>

// One HTTP POST and its status code; the answer's body is not read. Used for the opt-in usage
// metrics, whose only credential is the bearer token in the request.
namespace corvella::app {

struct Upload {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    int timeoutMs = 10000;
};

class Uploads {
public:
    virtual ~Uploads() = default;
    // `done` gets the status, or none when the exchange failed or the answer is not HTTP. It is
    // called on the calling thread, later (never from inside send).
    virtual void send(const Upload& upload, std::function<void(std::optional<int>)> done) = 0;
};

// Qt's network access: no cookie jar, no cache, no redirects (the bearer token stays with the
// address it was meant for), the upload's time-out on the whole transfer. The trusted
// certificates are the system's, or only `authorities` when given (tests).
class NetworkUploads : public Uploads {
public:
    explicit NetworkUploads(QList<QSslCertificate> authorities = {});
    ~NetworkUploads() override;
    void send(const Upload& upload, std::function<void(std::optional<int>)> done) override;

private:
    QNetworkAccessManager network_;
    QList<QSslCertificate> authorities_;
};

} // namespace corvella::app
