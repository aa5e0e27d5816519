// The brand icon and avatar-service caches against the loopback HTTPS fake (tests/peers/https.sh),
// trusted through its own CA; each case reads what reached the fake in requests.jsonl.

#include "model/photos/PhotoRules.h"
#include "model/photos/PhotoSources.h"
#include "model/photos/PhotoStores.h"
#include "platform/PhotoFetch.h"
#include "platform/Pictures.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestClasses.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;

namespace photo_caches {

namespace {

// Zeros after the end of a PNG are ignored by decoders, so the picture stays readable while the
// body has an exact size: pngOf(64, 64, 524287) is 524,287 bytes long. A padTo below the natural
// size changes nothing.
QByteArray pngOf(int w, int h, qsizetype padTo = 0) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor("#2261BD"));
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    if (padTo > out.size())
        out.append(QByteArray(padTo - out.size(), '\0'));
    return out;
}

// A tiny file that declares 30000 by 30000 pixels, some 3.6 GB when decoded at four bytes each.
// The checksum is made right again, so that a decoder cannot turn it down as damaged before its
// size is considered.
QByteArray hugeDeclaredPng() {
    QByteArray png = pngOf(4, 4);
    // Offsets count from the chunk's type name: width at 4, height at 8, and the checksum at 17,
    // after the 4 bytes of the name and 13 of data.
    const int ihdr = png.indexOf("IHDR");
    // PNG numbers are big-endian: 30000 is 0x7530 and is written as 00 00 75 30.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(ihdr + 4, 30000);
    put32(ihdr + 8, 30000);
    // The standard CRC-32 bit by bit, over the type name and data but not the length. The term in
    // parentheses is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : png.mid(ihdr, 17)) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(ihdr + 17, crc ^ 0xFFFFFFFFu);
    return png;
}

// A route's answer for the fake. The second argument adds to it, such as a delay, headers or a
// condition on the request's host.
QJsonObject picture(const QByteArray& bytes, QJsonObject more = {}) {
    more["base64"] = QString::fromLatin1(bytes.toBase64());
    return more;
}

// The fake on a free port with its throw-away CA.
struct Peer {
    // Holds the fake's script, its request log and its certificates. As a member it is removed
    // after the destructor's body, so the stop command still finds it.
    QTemporaryDir dir;
    QString port;
    // The start command ends by itself and leaves the server running; what it prints is the port.
    // False when it takes over 30 s, fails or prints nothing.
    bool start() {
        QProcess p;
        p.start(CORVELLA_PEERS "/https.sh", {"start", dir.path()});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return false;
        port = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        return !port.isEmpty();
    }
    ~Peer() { QProcess::execute(CORVELLA_PEERS "/https.sh", {"stop", dir.path()}); }
    // Replaces the whole table of routes, and may be called again in the middle of a case. The
    // file is closed on return, so the next request meets the new table.
    void script(const QJsonObject& routes) {
        QFile f(dir.path() + "/script.json");
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QJsonDocument(QJsonObject{{"routes", routes}}).toJson());
    }
    // No log file means that nothing was asked, and gives an empty list; the cases that expect no
    // request count on it. Otherwise one JSON object per line, in the order of arrival.
    QList<QJsonObject> requests() const {
        QList<QJsonObject> out;
        QFile f(dir.path() + "/requests.jsonl");
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    void forget() { QFile::remove(dir.path() + "/requests.jsonl"); }
    // The certificate exists once start has succeeded, so the fetch can be built no earlier.
    QList<QByteArray> authorities() const {
        QFile f(dir.path() + "/certs/ca.pem");
        f.open(QIODevice::ReadOnly);
        return {f.readAll()};
    }
};

// Header names are compared without regard to case, as HTTP has them, and the first match wins. A
// missing header gives an empty string, which is how the cases check that no cookie was sent.
QString header(const QJsonObject& request, const QString& name) {
    for (const QJsonValue& pair : request["headers"].toArray())
        if (pair.toArray()[0].toString().compare(name, Qt::CaseInsensitive) == 0)
            return pair.toArray()[1].toString();
    return {};
}

// Shortens each request to host and path without the port, which differs from run to run:
// "marca.example:40000" and "/favicon.ico" become "marca.example/favicon.ico". The query is left
// out and needs a check of its own.
QStringList seen(const QList<QJsonObject>& requests) {
    QStringList out;
    for (const QJsonObject& r : requests)
        out << header(r, "Host").section(':', 0, 0) + r["path"].toString();
    return out;
}

// A clock the caches read from their threads, moved by the test.
struct TestClock {
    QMutex mutex;
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The returned function points back to this object, so the clock must outlive each cache that
    // was given it.
    PhotoClock function() {
        return [this] {
            QMutexLocker lock(&mutex);
            return now;
        };
    }
    // Moves the caches' idea of now and leaves file times alone; to make a file older, use age.
    void advance(qint64 seconds) {
        QMutexLocker lock(&mutex);
        now = now.addSecs(seconds);
    }
};

// Waits for one answer on the main thread.
struct Answer {
    bool done = false;
    std::optional<QByteArray> png;
    // The callback writes into this object, so it must stay where it is until the answer arrives.
    // That is why the cases with ten callers size their vector before asking. The picture is
    // stored before the flag that ends the wait.
    PhotoReply reply() {
        return [this](std::optional<QByteArray> p) {
            png = std::move(p);
            done = true;
        };
    }
};

// Backdates a file against the real clock, which init also sets the test clock to. Qt changes file
// times on an open file, and this mode opens it without emptying it.
void age(const QString& file, qint64 seconds) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(
        f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
}

} // namespace

// The fake and the fetch are started once and shared by all cases, while caches are made inside
// each case over a directory that init has emptied. What carries over between two caches in a case
// is therefore what lies on disk.
class PhotoCachesTest : public QObject {
    Q_OBJECT

    Peer peer;
    QTemporaryDir cache;
    std::unique_ptr<NetworkPhotoFetch> fetch;
    TestClock clock;
    QObject context;

    // The limit is in real milliseconds, not in the test clock's time: a case with a slow answer
    // passes a short one so as not to wait long.
    std::unique_ptr<BrandIcons> brands(int timeoutMs = 8000) {
        return std::make_unique<BrandIcons>(cache.path() + "/brand-icons", fetch.get(),
                                            &ImagePictures::shared(), clock.function(), timeoutMs);
    }
    // An empty base means the fake under "localhost", which is also the domain that redirects must
    // stay on. The case for a plain http base passes its own.
    std::unique_ptr<GravatarPhotos> gravatar(const QString& base = {}, int exchangeMs = 8000) {
        return std::make_unique<GravatarPhotos>(
            cache.path() + "/gravatar", base.isEmpty() ? "https://localhost:" + peer.port + "/avatar/" : base,
            "localhost", fetch.get(), &ImagePictures::shared(), clock.function(), exchangeMs);
    }
    // Turns the callback into a plain return value by running the event loop until the answer
    // comes.
    std::optional<QByteArray> icon(BrandIcons& b, const QString& domain) {
        Answer a;
        b.icon(domain, &context, a.reply());
        // The QTRY macros leave with a bare return, which does not compile in a function that
        // returns a value, hence the lambda around it. After a timeout the failure is recorded and
        // the result is empty.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(a.done, 20000);
        }();
        return a.png;
    }
    std::optional<QByteArray> avatar(GravatarPhotos& g, const QString& address) {
        Answer a;
        g.imageData(address, &context, a.reply());
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(a.done, 20000);
        }();
        return a.png;
    }
    // Repeats the derivation expected of the service: normalise, then hash. The optional is read
    // without a check, so pass addresses that have a normal form.
    QString avatarPath(const QString& address) const {
        return "/avatar/" + sha256Hex(normalizedPhotoAddress(address)->toUtf8());
    }

private slots:
    void initTestCase() {
        QVERIFY(peer.start());
        fetch = std::make_unique<NetworkPhotoFetch>(peer.authorities());
        QHash<QString, int> map;
        for (const char* host :
             {"marca.example", "www.marca.example", "outra.example", "www.outra.example", "loja.example",
              "www.loja.example", "avatar.example", "img.avatar.example", "localhost"})
            map.insert(host, peer.port.toInt());
        fetch->setHostMapForTests(map);
    }
    // Runs before each case and each data row. A picture or marker left on disk would answer in
    // place of the network, and the request counts would be wrong.
    void init() {
        peer.forget();
        peer.script({});
        // This removes the directory itself, so it is made again at once.
        QDir(cache.path()).removeRecursively();
        QDir().mkpath(cache.path());
        // Takes back whatever an earlier case added with advance.
        clock.now = QDateTime::currentDateTimeUtc();
    }
    // Releases the fetch while the fake is still running; the fake is stopped later, with the test
    // object.
    void cleanupTestCase() { fetch.reset(); }

    // ---- brand icons ----

    void theWwwTouchIconIsStoredAndTheFaviconNeverAsked() {
        // The route answers for the www host alone, so the bare domain is tried first and yields
        // no picture.
        peer.script(
            {{"/apple-touch-icon.png",
              QJsonArray{picture(
                  pngOf(180, 180),
                  {{"match", QJsonObject{{"headers", QJsonObject{{"Host", "www.marca.example"}}}}}})}}});
        auto b = brands();
        const auto png = icon(*b, "marca.example");
        QVERIFY(png);
        QCOMPARE(QImage::fromData(*png).width(), 180);
        QVERIFY(QFile::exists(cache.path() + "/brand-icons/marca.example.png"));
        // The order is part of the check: bare domain, then www, and no favicon once a touch icon
        // was found.
        QCOMPARE(seen(peer.requests()), (QStringList{"marca.example/apple-touch-icon.png",
                                                     "www.marca.example/apple-touch-icon.png"}));
    }

    // A 16 by 16 icon is too small to use, so after all three addresses the domain is recorded as
    // a miss: an empty result, a .none file and no .png.
    void aSmallFaviconIsRefusedAndTheMissWritten() {
        peer.script({{"/favicon.ico", picture(pngOf(16, 16))}});
        auto b = brands();
        QVERIFY(!icon(*b, "marca.example"));
        QVERIFY(QFile::exists(cache.path() + "/brand-icons/marca.example.none"));
        QVERIFY(!QFile::exists(cache.path() + "/brand-icons/marca.example.png"));
        QCOMPARE(seen(peer.requests()),
                 (QStringList{"marca.example/apple-touch-icon.png", "www.marca.example/apple-touch-icon.png",
                              "marca.example/favicon.ico"}));
    }

    void bodySizes_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("524,287 bytes") << 524287 << true;
        QTest::newRow("524,288 bytes") << 524288 << false;
    }
    // The body must stay below 512 KiB here: 524,287 bytes pass and 524,288 do not. The avatar
    // service's limit in bodyCap lies one byte higher.
    void bodySizes() {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        peer.script({{"/apple-touch-icon.png", picture(pngOf(64, 64, size))}});
        auto b = brands();
        QCOMPARE(icon(*b, "marca.example").has_value(), accepted);
    }

    // Asks the fetch directly, because a cache would show a missing icon and not why. The fake
    // offers 50 MB.
    void anOversizedBodyStopsEarly() {
        peer.script({{"/big", QJsonObject{{"oversize", 50 * 1000 * 1000}}}});
        PhotoRequest r;
        r.url = QUrl("https://marca.example/big");
        r.largestBody = BrandIcons::largestBody;
        PhotoAnswer got;
        bool done = false;
        fetch->get(r, &context, [&](PhotoAnswer a) {
            got = a;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(got.outcome, PhotoAnswer::Outcome::tooLarge);
        // Up to 64 KiB over the limit is allowed for what had already arrived when the read was
        // stopped: 589,824 bytes at most, far from the 50 MB.
        QVERIFY2(got.bytesRead <= 524288 + 64 * 1024, qPrintable(QString::number(got.bytesRead)));
    }

    void aSlowAddressMovesToTheNext() {
        // The bare domain holds its answer for 3 s, past the 1 s given to the cache below, and the
        // second entry answers the www host at once. The width of 120 shows that the icon came
        // from there.
        peer.script({{"/apple-touch-icon.png",
                      QJsonArray{QJsonObject{{"match", QJsonObject{{"headers",
                                                                    QJsonObject{{"Host", "marca.example"}}}}},
                                             {"delay", 3}},
                                 picture(pngOf(120, 120))}}});
        auto b = brands(1000);
        const auto png = icon(*b, "marca.example");
        QVERIFY(png);
        QCOMPARE(QImage::fromData(*png).width(), 120);
    }

    // A chain of redirects: each exchange has its own limit, and the chain one for all of them.
    void limitsPerExchangeAndForTheWhole_data() {
        QTest::addColumn<QList<double>>("delays"); // seconds before each exchange's answer
        QTest::addColumn<bool>("judged");
        QTest::addColumn<bool>("answered");
        // 1.5 s for each exchange, 4 s for the chain.
        QTest::newRow("three quick exchanges, longer than one limit")
            << QList<double>{0.6, 0.6, 0.6} << false << true;
        // Three times 0.6 s is 1.8 s: more than one exchange may take, less than the whole chain
        // may. It passes if the 1.5 s start anew at each hop.
        QTest::newRow("the same, each hop judged") << QList<double>{0.6, 0.6, 0.6} << true << true;
        QTest::newRow("one slow exchange") << QList<double>{2.5} << false << false;
        // The first exchange is well inside its limit; the second, at 2.5 s, must be cut off by
        // its own.
        QTest::newRow("a slow hop after a quick one") << QList<double>{0.3, 2.5} << true << false;
        QTest::newRow("quick exchanges past the whole limit")
            << QList<double>{0.9, 0.9, 0.9, 0.9, 0.9} << false << false;
    }
    void limitsPerExchangeAndForTheWhole() {
        QFETCH(QList<double>, delays);
        QFETCH(bool, judged);
        QFETCH(bool, answered);
        QJsonObject routes;
        // Each address but the last redirects to the next, and the last one has the picture.
        // Delays of 0.3 and 2.5 give /hop0, which redirects after 0.3 s, and /hop1, which answers
        // after 2.5 s.
        for (int i = 0; i + 1 < delays.size(); ++i)
            routes.insert(QString("/hop%1").arg(i),
                          QJsonObject{{"delay", delays[i]}, {"redirect", QString("/hop%1").arg(i + 1)}});
        routes.insert(QString("/hop%1").arg(delays.size() - 1),
                      picture(pngOf(64, 64), {{"delay", delays.back()}}));
        peer.script(routes);
        PhotoRequest r;
        r.url = QUrl("https://marca.example/hop0");
        r.largestBody = BrandIcons::largestBody;
        r.hopTimeoutMs = 1500;
        r.timeoutMs = 4000;
        // Setting this makes the fetch consult the caller at each hop. The limits must hold with
        // it and without it, so both ways have rows.
        if (judged)
            r.allowRedirect = [](const QUrl& to) {
                return to.scheme() == u"https";
            };
        PhotoAnswer got;
        bool done = false;
        fetch->get(r, &context, [&](PhotoAnswer a) {
            got = a;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY2((got.outcome == PhotoAnswer::Outcome::answered && got.status == 200) == answered,
                 qPrintable(QString("outcome %1, status %2").arg(int(got.outcome)).arg(got.status)));
        // A request that was cut off must not hand over part of a body.
        QCOMPARE(got.body.isEmpty(), !answered);
    }

    void redirects_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to http") << "http://marca.example/icons/touch.png" << false;
        QTest::newRow("to another https path") << "/icons/touch.png" << true;
    }
    void redirects() {
        QFETCH(QString, location);
        QFETCH(bool, followed);
        // The picture behind the redirect is there for any host, so in the refused row its absence
        // comes from the refusal and not from a missing route.
        peer.script({{"/apple-touch-icon.png",
                      QJsonArray{QJsonObject{
                          {"match", QJsonObject{{"headers", QJsonObject{{"Host", "marca.example"}}}}},
                          {"redirect", location}}}},
                     {"/icons/touch.png", picture(pngOf(100, 100))}});
        auto b = brands();
        const bool got = icon(*b, "marca.example").has_value();
        QVERIFY2(got == followed, qPrintable(seen(peer.requests()).join(", ")));
        QCOMPARE(seen(peer.requests()).contains("marca.example/icons/touch.png"), followed);
    }

    // An address of this machine or of a private network is never asked, whether a request names
    // it or a hop leads there; the fake listens on 127.0.0.1 and its certificate names that address,
    // so any exchange would reach it and be recorded.
    void privateAddressesAreNeverAsked_data() {
        QTest::addColumn<QString>("start");    // the first address, or a path of the fake that redirects
        QTest::addColumn<QString>("location"); // where that path redirects
        QTest::newRow("loopback address") << "https://127.0.0.1:%1/x.png"
                                          << "";
        // The IPv4 loopback address written as an IPv6 one; a check that looked at IPv4 forms
        // alone would let it pass.
        QTest::newRow("loopback in IPv6 form") << "https://[::ffff:127.0.0.1]:%1/x.png"
                                               << "";
        // This machine's own name, which /etc/hosts gives a loopback address.
        const QString self = QHostInfo::localHostName().toLower();
        QTest::newRow("loopback by name") << "https://" + self + ":%1/x.png"
                                          << "";
        QTest::newRow("hop to the loopback address") << "/hop"
                                                     << "https://127.0.0.1:%1/x.png";
        QTest::newRow("hop to a name of this machine") << "/hop"
                                                       << "https://" + self + ":%1/x.png";
    }
    // The rows leave %1 for the fake's port, which is chosen at start. Rows that begin with a
    // slash are paths on marca.example; the others are whole addresses.
    void privateAddressesAreNeverAsked() {
        QFETCH(QString, start);
        QFETCH(QString, location);
        peer.script({{"/hop", QJsonObject{{"redirect", location.arg(peer.port)}}},
                     {"/x.png", picture(pngOf(64, 64))}});
        // Each row runs without a judge and with one that agrees to everything, so the refusal has
        // to come from the fetch itself. init runs once per row, so the log is cleared here
        // between the two rounds.
        for (const bool judged : {false, true}) {
            peer.forget();
            PhotoRequest r;
            r.url = QUrl(start.startsWith('/') ? "https://marca.example" + start : start.arg(peer.port));
            r.largestBody = BrandIcons::largestBody;
            if (judged)
                r.allowRedirect = [](const QUrl&) {
                    return true;
                };
            PhotoAnswer got;
            bool done = false;
            fetch->get(r, &context, [&](PhotoAnswer a) {
                got = a;
                done = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
            QVERIFY(got.status != 200 && got.body.isEmpty());
            // For a hop the fake sees the request that redirects and nothing after it; for a
            // direct address it sees nothing at all.
            QCOMPARE(seen(peer.requests()),
                     start.startsWith('/') ? QStringList{"marca.example/hop"} : QStringList{});
        }
    }

    void publicAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("open");
        const std::pair<const char*, bool> rows[] = {
            {"8.8.8.8", true},
            {"2001:4860:4860::8888", true},
            {"100.63.255.255", true},
            {"127.0.0.1", false},
            {"127.255.0.9", false},
            {"0.0.0.0", false},
            {"10.1.2.3", false},
            {"172.16.0.1", false},
            {"172.31.255.255", false},
            {"192.168.1.1", false},
            {"169.254.169.254", false},
            {"100.64.0.1", false},
            {"224.0.0.251", false},
            {"255.255.255.255", false},
            {"::1", false},
            {"::", false},
            {"fe80::1", false},
            {"fd12:3456::1", false},
            {"fc00::1", false},
            {"ff02::fb", false},
            {"::ffff:127.0.0.1", false},
            {"::ffff:192.168.0.1", false},
            {"::127.0.0.1", false},
            {"64:ff9b::a00:1", false},
            {"64:ff9b::808:808", true},
        };
        for (const auto& [address, open] : rows)
            QTest::newRow(address) << QString(address) << open;
    }
    void publicAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, open);
        QCOMPARE(isPublicAddress(QHostAddress(address)), open);
    }

    // At most three hops, each judged again; the fourth is refused before it is asked.
    void aFewHopsAtMost_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("answered");
        QTest::newRow("three") << 3 << true;
        QTest::newRow("four") << 4 << false;
    }
    void aFewHopsAtMost() {
        QFETCH(int, hops);
        QFETCH(bool, answered);
        QJsonObject routes;
        // Three hops make /chain0 to /chain2 redirect and /chain3 answer.
        for (int i = 0; i < hops; ++i)
            routes.insert(QString("/chain%1").arg(i),
                          QJsonObject{{"redirect", QString("/chain%1").arg(i + 1)}});
        routes.insert(QString("/chain%1").arg(hops), picture(pngOf(64, 64)));
        peer.script(routes);
        PhotoRequest r;
        r.url = QUrl("https://marca.example/chain0");
        r.largestBody = BrandIcons::largestBody;
        PhotoAnswer got;
        bool done = false;
        fetch->get(r, &context, [&](PhotoAnswer a) {
            got = a;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(got.status == 200 && !got.body.isEmpty(), answered);
        // Four requests in both rows: three hops ask /chain0 to /chain3, and with four the request
        // for /chain4 is not sent.
        QCOMPARE(peer.requests().size(), std::min(hops, 3) + 1);
    }

    void theMissMarkerHoldsSevenDays() {
        QDir().mkpath(cache.path() + "/brand-icons");
        // An empty file is enough; its presence and its age are what count.
        QFile(cache.path() + "/brand-icons/marca.example.none").open(QIODevice::WriteOnly);
        age(cache.path() + "/brand-icons/marca.example.none", 6 * 86400);
        peer.script({{"/apple-touch-icon.png", picture(pngOf(64, 64))}});
        auto b = brands();
        // The fake has a picture ready by now, yet the marker of six days still answers for it.
        QVERIFY(!icon(*b, "marca.example"));
        QCOMPARE(peer.requests().size(), 0);
        // Ten seconds past the seven days, so the test does not hang on the exact moment. The same
        // cache object is asked again, so it has to look at the file's age anew.
        age(cache.path() + "/brand-icons/marca.example.none", 7 * 86400 + 10);
        QVERIFY(icon(*b, "marca.example"));
        QCOMPARE(peer.requests().size(), 1);
    }

    void aStoredPngNeedsNoRequestHoweverOld() {
        QDir().mkpath(cache.path() + "/brand-icons");
        QFile f(cache.path() + "/brand-icons/marca.example.png");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngOf(48, 48));
        // Closed before it is aged, since a later flush would set the time back to now.
        f.close();
        // No route is scripted in this case, so a cache that did ask would be counted and would
        // find nothing.
        age(f.fileName(), 400 * 86400);
        auto b = brands();
        QVERIFY(icon(*b, "marca.example"));
        QCOMPARE(peer.requests().size(), 0);
    }

    void tenCallersOneSequence() {
        // The delay of 0.3 s keeps the first request under way while the other nine callers
        // arrive.
        peer.script({{"/apple-touch-icon.png", picture(pngOf(64, 64), {{"delay", 0.3}})}});
        auto b = brands();
        std::vector<Answer> answers(10);
        for (Answer& a : answers)
            b->icon("marca.example", &context, a.reply());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.done; }), 20000);
        for (const Answer& a : answers)
            QCOMPARE(a.png, answers[0].png);
        QVERIFY(answers[0].png);
        QCOMPARE(peer.requests().size(), 1);
    }

    // A picture turned down for its declared size counts as a miss like any other, so the domain
    // is not asked again at the next message.
    void aHugeDeclaredPictureIsRefused() {
        peer.script({{"/apple-touch-icon.png", picture(hugeDeclaredPng())}});
        auto b = brands();
        QVERIFY(!icon(*b, "marca.example"));
        QVERIFY(QFile::exists(cache.path() + "/brand-icons/marca.example.none"));
    }

    // ---- the avatar service ----

    void theRequestCarriesOnlyTheHash() {
        // The answer tries to set a cookie, to see whether the second request brings it back.
        peer.script({{"/avatar/*", picture(pngOf(400, 300),
                                           {{"headers", QJsonObject{{"Set-Cookie", "sessao=1; Path=/"}}}})}});
        auto g = gravatar();
        const auto png = avatar(*g, " Ana@Exemplo.com ");
        QVERIFY(png);
        // Scaled to fit 256 pixels with its shape kept: 400 by 300 times 0.64 is 256 by 192.
        QCOMPARE(QImage::fromData(*png).size(), QSize(256, 192));
        // Without the stored copy the cache must ask again. Its name is the hash of the trimmed,
        // lower-case address, so both spellings lead to one file and one path.
        QFile::remove(cache.path() + "/gravatar/" + sha256Hex("ana@exemplo.com") + ".png");
        QVERIFY(avatar(*g, "ana@exemplo.com"));
        const auto requests = peer.requests();
        QCOMPARE(requests.size(), 2);
        for (const QJsonObject& r : requests) {
            QCOMPARE(r["path"].toString(), avatarPath("ana@exemplo.com"));
            QCOMPARE(r["query"].toArray(),
                     (QJsonArray{QJsonArray{"s", "128"}, QJsonArray{"d", "404"}, QJsonArray{"r", "g"}}));
            QCOMPARE(header(r, "Accept"), QString("image/*"));
            QCOMPARE(header(r, "Cookie"), QString());
            QCOMPARE(header(r, "Authorization"), QString());
        }
    }

    void aNotFoundIsKeptOneDay() {
        const QString base = cache.path() + "/gravatar/" + sha256Hex("bia@exemplo.com");
        QDir().mkpath(cache.path() + "/gravatar");
        QFile f(base + ".png");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngOf(64, 64));
        f.close();
        // Eight days is old enough for a stored picture to be asked for again.
        age(base + ".png", 8 * 86400);
        peer.script({{"/avatar/*", QJsonObject{{"status", 404}}}});
        auto g = gravatar();
        QVERIFY(!avatar(*g, "bia@exemplo.com"));
        QVERIFY(QFile::exists(base + ".none"));
        // A 404 says that the picture is gone, so the old copy goes too; a server error, in the
        // next case, keeps it.
        QVERIFY(!QFile::exists(base + ".png"));
        // One second short of a day the marker still answers; two more seconds bring it to 86,401
        // and the service is asked again.
        clock.advance(86399);
        QVERIFY(!avatar(*g, "bia@exemplo.com"));
        QCOMPARE(peer.requests().size(), 1);
        clock.advance(2);
        QVERIFY(!avatar(*g, "bia@exemplo.com"));
        QCOMPARE(peer.requests().size(), 2);
    }

    void aServerErrorAnswersTheOldPicture() {
        const QString base = cache.path() + "/gravatar/" + sha256Hex("caio@exemplo.com");
        QDir().mkpath(cache.path() + "/gravatar");
        QFile f(base + ".png");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngOf(64, 64));
        f.close();
        age(base + ".png", 8 * 86400);
        peer.script({{"/avatar/*", QJsonObject{{"status", 500}}}});
        auto g = gravatar();
        // The old copy is 64 pixels wide and the service gives nothing but errors, so this can be
        // no other picture.
        QCOMPARE(QImage::fromData(*avatar(*g, "caio@exemplo.com")).width(), 64);
        // After an error the address is left alone for 300 s: at 299 there is no new request, at
        // 301 there is one, and the old picture is answered both times.
        clock.advance(299);
        QVERIFY(avatar(*g, "caio@exemplo.com"));
        QCOMPARE(peer.requests().size(), 1);
        clock.advance(2);
        QVERIFY(avatar(*g, "caio@exemplo.com"));
        QCOMPARE(peer.requests().size(), 2);
    }

    void refusedRedirectsBarTheKey_data() {
        QTest::addColumn<QString>("location");
        // The same machine and port as the service, but not under its name: the host is compared
        // as written.
        QTest::newRow("another host") << "https://127.0.0.1:%1/x.png";
        QTest::newRow("http") << "http://localhost:%1/x.png";
        QTest::newRow("user") << "https://ana@localhost:%1/x.png";
        // The port is fixed in this row, so the fake's goes into the query, where it gives arg its
        // place and means nothing.
        QTest::newRow("port 8443") << "https://localhost:8443/x.png?%1";
    }
    void refusedRedirectsBarTheKey() {
        QFETCH(QString, location);
        peer.script({{"/avatar/*", QJsonObject{{"redirect", location.arg(peer.port)}}},
                     {"/x.png", picture(pngOf(64, 64))}});
        auto g = gravatar();
        // The target has a picture ready, so an empty answer comes from the refused redirect. The
        // refusal then holds the address back as an error does: 299 s later there is still one
        // request.
        QVERIFY(!avatar(*g, "dani@exemplo.com"));
        QCOMPARE(seen(peer.requests()), (QStringList{"localhost" + avatarPath("dani@exemplo.com")}));
        clock.advance(299);
        QVERIFY(!avatar(*g, "dani@exemplo.com"));
        QCOMPARE(peer.requests().size(), 1);
    }

    void aRedirectOnTheServiceDomainIsFollowed() {
        peer.script({{"/avatar/*", QJsonObject{{"redirect", "https://img.avatar.example/x.png"}}},
                     {"/x.png", picture(pngOf(64, 64))}});
        // Built by hand, because the helper ties the service to "localhost", and this case needs a
        // domain with a host below it.
        GravatarPhotos g(cache.path() + "/gravatar", "https://avatar.example/avatar/", "avatar.example",
                         fetch.get(), &ImagePictures::shared(), clock.function());
        QVERIFY(avatar(g, "hana@exemplo.com"));
        QCOMPARE(seen(peer.requests()), (QStringList{"avatar.example" + avatarPath("hana@exemplo.com"),
                                                     "img.avatar.example/x.png"}));
    }

    void aSlowAnswerEndsTheRequestAndBarsTheKey() {
        peer.script({{"/avatar/*", picture(pngOf(64, 64), {{"delay", 2.5}})}});
        // The answer takes 2.5 s and the exchange may take 1 s, both in real time. The bar that
        // follows is measured on the test clock, so the case need not wait 300 s.
        auto g = gravatar({}, 1000);
        QVERIFY(!avatar(*g, "gil@exemplo.com"));
        // From here the service would answer at once, so the empty result at 299 s comes from the
        // bar alone.
        peer.script({{"/avatar/*", picture(pngOf(64, 64))}});
        clock.advance(299);
        QVERIFY(!avatar(*g, "gil@exemplo.com"));
        QCOMPARE(peer.requests().size(), 1);
        clock.advance(2);
        QVERIFY(avatar(*g, "gil@exemplo.com"));
    }

    void bodyCap_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("524,288 bytes") << 524288 << true;
        QTest::newRow("524,289 bytes") << 524289 << false;
    }
    // Exactly 512 KiB is still read here and one byte more is not.
    void bodyCap() {
        QFETCH(int, size);
        QFETCH(bool, read);
        peer.script({{"/avatar/*", picture(pngOf(64, 64, size))}});
        auto g = gravatar();
        QCOMPARE(avatar(*g, "edu@exemplo.com").has_value(), read);
    }

    void tenCallersOneFetch() {
        // As with the icons, the delay lets all ten callers ask before the first answer; they
        // share one request and the same bytes.
        peer.script({{"/avatar/*", picture(pngOf(64, 64), {{"delay", 0.3}})}});
        auto g = gravatar();
        std::vector<Answer> answers(10);
        for (Answer& a : answers)
            g->imageData("fabi@exemplo.com", &context, a.reply());
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(answers.begin(), answers.end(), [](const Answer& a) { return a.done; }), 20000);
        for (const Answer& a : answers)
            QCOMPARE(a.png, answers[0].png);
        QVERIFY(answers[0].png);
        QCOMPARE(peer.requests().size(), 1);
    }

    // ---- privacy, through the stores' chain ----

    void privacy() {
        // Both routes have a picture ready, so a request that should not be made would succeed and
        // show up in the log.
        peer.script(
            {{"/avatar/*", picture(pngOf(64, 64))}, {"/apple-touch-icon.png", picture(pngOf(64, 64))}});
        QTemporaryDir settings;
        // Settings live in a file of their own, so the run starts from defaults and leaves the
        // user's alone.
        UserDefaults defaults(settings.path() + "/settings.ini");
        // Declared before the two stores that take its resolver, and so destroyed after them.
        PhotoSources sources({nullptr, fetch.get(), &ImagePictures::shared(), cache.path(),
                              "https://localhost:" + peer.port + "/avatar/", "localhost", clock.function()});
        SenderPhotos senders;
        senders.setDefaults(&defaults);
        senders.setResolve(sources.resolver());
        // Default settings: a hundred webmail senders cause no request at all.
        for (int i = 0; i < 100; ++i)
            senders.image(QString("pessoa%1@gmail.com").arg(i));
        // That nothing was sent can be seen only by giving it time; the wait runs the event loop,
        // so a request on its way would get out.
        QTest::qWait(500);
        QCOMPARE(peer.requests().size(), 0);
        // Brands off: no brand request.
        defaults.setValue("photos.brands", false);
        // Its domain has an icon on the fake, so the switch is all that holds the request back.
        senders.image("ana@marca.example");
        QTest::qWait(500);
        QCOMPARE(peer.requests().size(), 0);
        // No key: no request.
        defaults.setValue("photos.brands", true);
        defaults.setValue("photos.senders.gravatar", true);
        // The space inside leaves no usable address, so neither service is asked although both are
        // switched on.
        senders.image("ana souza@marca.example");
        QTest::qWait(300);
        QCOMPARE(peer.requests().size(), 0);
        // Accounts with automatic photos off ask nothing.
        AccountPhotos accounts;
        accounts.setDirectory(cache.path() + "/account-photos");
        accounts.setDefaults(&defaults);
        accounts.setResolve(sources.resolver());
        defaults.setValue("photos.accounts.automatic", false);
        accounts.source("acc1", "ana@marca.example");
        QTest::qWait(500);
        QCOMPARE(peer.requests().size(), 0);
        // Switched on, the account's address goes to the avatar service.
        defaults.setValue("photos.accounts.automatic", true);
        accounts.source("acc1", "ana@marca.example");
        // The source is empty until the picture has arrived, so it is asked again and again.
        QTRY_VERIFY_WITH_TIMEOUT(!accounts.source("acc1", "ana@marca.example").isEmpty(), 20000);
        // All that polling led to a single request, and it went to the avatar service and not to
        // the brand's site.
        QCOMPARE(seen(peer.requests()), (QStringList{"localhost" + avatarPath("ana@marca.example")}));
    }

    void anHttpBaseNeverConnects() {
        peer.script({{"/avatar/*", picture(pngOf(64, 64))}});
        auto g = gravatar("http://localhost:" + peer.port + "/avatar/");
        QVERIFY(!avatar(*g, "gil@exemplo.com"));
        // The answer came back empty already; this leaves time for a late request to be noticed.
        QTest::qWait(200);
        QCOMPARE(peer.requests().size(), 0);
    }
};

} // namespace photo_caches

// Images and network need no window, so a program without a GUI is enough.
CORVELLA_QTEST_GUILESS_MAIN(runPhotoCachesTests, photo_caches::PhotoCachesTest)
#include "PhotoCachesTest.moc"
