/*
 * Accepts loopback connections and pairs each with a socket of its own to the real server, copying
 * bytes both ways. Only the server-to-client direction of the first accepted connection goes
 * through a timed queue. Everything runs on Qt signals, so the thread that owns the relay needs a
 * running event loop.
 */
#pragma once

// A loopback relay in front of a server that makes its first session slow, as a distant server is.

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <memory>

namespace corvella::app::test {

// Each piece the server sends in the first session reaches the client `delayMs` after it came, in
// order; later sessions pass at once. The TLS inside is the client's with the server, untouched.
class SlowFirstSession : public QObject {
public:
    SlowFirstSession(int serverPort, int delayMs) : serverPort_(serverPort), delayMs_(delayMs) {
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = listener_.nextPendingConnection())
                relay(client, sessions_++ == 0);
        });
        // Port 0 lets the system pick a free port, which port() then reports.
        listener_.listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return listener_.serverPort(); }

private:
    // `due` is in milliseconds on clock_; the delay is constant, so the queue is in due order and
    // only its front needs checking.
    struct Held {
        qint64 due;
        QByteArray bytes;
    };

    void relay(QTcpSocket* client, bool slow) {
        // Reparented from the listener, the socket lives until the relay is destroyed.
        client->setParent(this);
        auto* server = new QTcpSocket(this);
        auto held = std::make_shared<std::deque<Held>>();
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        QPointer<QTcpSocket> c = client;
        QPointer<QTcpSocket> s = server;
        const auto flush = [this, c, s, held, timer] {
            while (!held->empty() && held->front().due <= clock_.elapsed()) {
                if (c)
                    c->write(held->front().bytes);
                held->pop_front();
            }
            // The front may fall due after the loop's check, hence the floor of 0.
            if (!held->empty())
                timer->start(int(std::max<qint64>(0, held->front().due - clock_.elapsed())));
            else if (!s || s->state() == QAbstractSocket::UnconnectedState)
                if (c)
                    c->disconnectFromHost();
        };
        connect(timer, &QTimer::timeout, this, flush);
        connect(server, &QTcpSocket::readyRead, this, [=, this] {
            const QByteArray bytes = server->readAll();
            if (!slow) {
                if (c)
                    c->write(bytes);
                return;
            }
            // With a delay of 200, pieces arriving at 1000 and 1050 are due at 1200 and 1250; the
            // flush at 1200 writes the first and rearms for about 50 ms.
            held->push_back({clock_.elapsed() + delayMs_, bytes});
            if (!timer->isActive())
                timer->start(int(std::max<qint64>(0, held->front().due - clock_.elapsed())));
        });
        // With pieces still held, closing is left to flush, so the client gets the tail first.
        connect(server, &QTcpSocket::disconnected, this, [=] {
            if (held->empty() && c)
                c->disconnectFromHost();
        });
        connect(client, &QTcpSocket::readyRead, this, [=] {
            if (s)
                s->write(c->readAll());
        });
        connect(client, &QTcpSocket::disconnected, this, [=] {
            if (s)
                s->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, quint16(serverPort_));
    }

    QTcpServer listener_;
    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    int serverPort_;
    int delayMs_;
    int sessions_ = 0;
};

} // namespace corvella::app::test
