// The picture stores on a manual clock with a resolver double: one resolution per key, misses kept
// 300 s, late results dropped after an option change; the address book's permission asked at most
// once; the account photos' chosen files; and the contact list's 60 s reuse.

#include "model/photos/PhotoStores.h"

#include "model/AppModel.h"
#include "model/photos/PhotoSources.h"
#include "platform/Clock.h"
#include "platform/Pictures.h"
#include "platform/UserDefaults.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvella::app;
namespace s = corvella::scripted;

namespace {

// The buffer writes into out through a pointer, so out is declared first and outlives it. With one
// flat colour, the decoded size is what tells one picture from another in most tests below.
QByteArray pngOf(int w, int h, QColor color = Qt::red) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return out;
}

// Records every resolution; the test answers them when it likes.
struct ResolverDouble {
    // Everything one resolution was given. The shared task lets a test see a cancellation made by
    // the store, and done can be called later, twice removed from the read that caused it and in
    // any order.
    struct Call {
        QString key;
        PhotoOptions options;
        std::shared_ptr<PhotoTask> task;
        PhotoReply done;
    };
    std::vector<Call> calls;
    // The lambda captures the double's address, so the double must outlive the stores that use it.
    // It is a member of the test class and the stores are locals of the test functions, which
    // keeps that order.
    PhotoResolve resolve() {
        return [this](const QString& key, const PhotoOptions& options, std::shared_ptr<PhotoTask> task,
                      PhotoReply done) {
            // The key and options arrive by reference, so they are copied into the record; the
            // task and the reply are moved in, which keeps both alive until the next init.
            calls.push_back({key, options, std::move(task), std::move(done)});
        };
    }
};

// No picture gives the invalid QSize(), which is -1 × -1, while bytes that do not decode give 0 ×
// 0. Comparing with QSize() therefore accepts only a missing picture, not a broken one.
QSize sizeOf(const std::optional<QByteArray>& png) {
    return png ? QImage::fromData(*png, "PNG").size() : QSize();
}

} // namespace

// Each test function builds its own store and lends it raw pointers to the settings and the clock.
// Init replaces those objects between functions, when the local stores that point at them are
// already gone.
class PhotoStoresTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ManualClock> clock;
    ResolverDouble resolver;

private slots:
    // Qt Test runs this before each test function and again before each data row, so a row starts
    // with a new clock and an empty call list.
    void init() {
        QFile::remove(dir.path() + "/settings.ini");
        defaults = std::make_unique<UserDefaults>(dir.path() + "/settings.ini");
        // Time moves only when a test calls advance, so the 300 s rules are checked without
        // waiting.
        clock = std::make_unique<ManualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
        resolver = {};
    }

    void addressesWithoutKeyStartNothing_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("space inside") << "ana souza@x.org";
        QTest::newRow("no at sign") << "ana.x.org";
        QTest::newRow("two at signs") << "a@b@x.org";
    }
    // A missing picture alone would prove little, since the double never answers by itself. The
    // call count of 0 is what shows that the address was turned away before any resolution began.
    void addressesWithoutKeyStartNothing() {
        QFETCH(QString, address);
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        QVERIFY(!photos.image(address));
        QCOMPARE(photos.source(address), QString());
        QCOMPARE(int(resolver.calls.size()), 0);
    }

    void twoReadsOneTaskThenThePicture() {
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        QSignalSpy changed(&photos, &SenderPhotos::changed);
        QVERIFY(!photos.image("Ana@Exemplo.com "));
        QVERIFY(!photos.image("ana@exemplo.com"));
        QCOMPARE(int(resolver.calls.size()), 1);
        QCOMPARE(resolver.calls[0].key, QString("ana@exemplo.com"));
        // These are the options a sender gets with no setting stored. The outer parentheses stop
        // the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(resolver.calls[0].options, (PhotoOptions{true, false, false, true}));
        resolver.calls[0].done(pngOf(40, 40));
        // The views hear of it on the next turn of the event loop.
        QCOMPARE(changed.count(), 0);
        // This wait runs the event loop, which the deferred signal needs. The count of 1 also
        // shows that one answer gives one notification, although two reads were waiting for it.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(sizeOf(photos.image("ANA@exemplo.com")), QSize(40, 40));
        QVERIFY(photos.source("ana@exemplo.com").startsWith("image://corvella-photos/"));
        QCOMPARE(int(resolver.calls.size()), 1);
    }

    // A chain that ends without waiting (a webmail sender with every other source off) answers the
    // very read that started it, and tells the views afterwards, never while they read.
    void anAnswerWithoutWaitingIsReadAtOnce() {
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        int calls = 0;
        // This resolver calls done before it returns, so the store receives the answer while its
        // own image() call is still running. The result has to be recorded by then for that same
        // call to return it.
        photos.setResolve(
            [&](const QString&, const PhotoOptions&, std::shared_ptr<PhotoTask>, PhotoReply done) {
                ++calls;
                done(pngOf(20, 20));
            });
        QSignalSpy changed(&photos, &SenderPhotos::changed);
        QCOMPARE(sizeOf(photos.image("caio@gmail.com")), QSize(20, 20));
        QCOMPARE(changed.count(), 0);
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(photos.image("caio@gmail.com"));
        // The later read is served from the kept answer, so the resolver ran once in all.
        QCOMPARE(calls, 1);
    }

    // The address book's permission through the resolution chain: asked by the first resolution
    // that reaches it while undetermined, never again after the answer; granted or limited access
    // reads without asking, and a refusal or a restriction yields nothing without asking.
    void contactsAskOnlyWhileUndetermined_data() {
        using Access = ContactPhotos::Access;
        // The enum travels as an int and is cast back in the test. In the four rows that expect no
        // prompt, grants is the opposite of the expected outcome: "granted" shows a picture
        // although a prompt would refuse, and "denied" shows none although a prompt would allow. A
        // decision taken from a needless prompt would therefore change the result as well as the
        // count.
        QTest::addColumn<int>("access");
        QTest::addColumn<bool>("grants");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("picture");
        QTest::newRow("undetermined, allowed") << int(Access::notDetermined) << true << 1 << true;
        QTest::newRow("undetermined, refused") << int(Access::notDetermined) << false << 1 << false;
        QTest::newRow("granted") << int(Access::authorized) << false << 0 << true;
        QTest::newRow("limited") << int(Access::limited) << false << 0 << true;
        QTest::newRow("denied") << int(Access::denied) << true << 0 << false;
        QTest::newRow("restricted") << int(Access::restricted) << true << 0 << false;
    }
    // This runs the real resolution chain instead of the double, with a fake address book and no
    // network fetch, so the green 64 × 64 thumbnail is the one picture that can come back.
    void contactsAskOnlyWhileUndetermined() {
        QFETCH(int, access);
        QFETCH(bool, grants);
        QFETCH(int, prompts);
        QFETCH(bool, picture);
        FakeContactPhotos contacts(ContactPhotos::Access(access), grants);
        contacts.thumbnails.insert("ana@exemplo.com", pngOf(64, 64, Qt::green));
        PhotoSources sources({&contacts, nullptr, &ImagePictures::shared()});
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(sources.resolver());
        // Three resolutions of the same address, each after the store forgot the one before.
        for (int round = 1; round <= 3; ++round) {
            // Reset drops the kept answer, the read starts a new resolution, and the wait lets it
            // finish before the result is checked. Without the reset, rounds 2 and 3 would be
            // served from the first answer and never reach the address book.
            photos.reset();
            photos.image("ana@exemplo.com");
            QTRY_VERIFY(!photos.automatic().isLoading("ana@exemplo.com"));
            QCOMPARE(sizeOf(photos.image("ana@exemplo.com")), picture ? QSize(64, 64) : QSize());
            // Both counters run across the rounds. For "undetermined, allowed" prompts stays at 1
            // after every round while reads goes 1, 2, 3; for "denied" both stay at 0.
            QCOMPARE(contacts.prompts, prompts);
            QCOMPARE(contacts.reads.load(), picture ? round : 0);
        }
    }

    void aMissIsKept300Seconds() {
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        photos.image("bia@exemplo.com");
        // An empty optional is a finished lookup without a picture. It is kept like an answer, so
        // it differs from a lookup still running, which isLoading reports.
        resolver.calls[0].done(std::nullopt);
        // At 299 s the miss still counts, so the read returns nothing and starts nothing.
        clock->advance(299);
        QVERIFY(!photos.image("bia@exemplo.com"));
        QCOMPARE(int(resolver.calls.size()), 1);
        clock->advance(2); // the 301st second
        QVERIFY(!photos.image("bia@exemplo.com"));
        // 299 + 2 = 301 s is past the limit, so the read itself starts the second resolution; no
        // timer does it. The read still returns nothing, because the new lookup has not been
        // answered.
        QCOMPARE(int(resolver.calls.size()), 2);
        QVERIFY(photos.automatic().isLoading("bia@exemplo.com"));
    }

    // Expiry of a picture differs from expiry of a miss: the old picture stays readable until the
    // new answer arrives, so a view does not drop to initials in between.
    void aStalePictureShowsWhileRefreshing() {
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        photos.image("caio@exemplo.com");
        resolver.calls[0].done(pngOf(64, 64));
        clock->advance(400);
        // After 400 s one read does two things: it returns the old 64 × 64 picture and starts the
        // second resolution.
        QCOMPARE(sizeOf(photos.image("caio@exemplo.com")), QSize(64, 64));
        QCOMPARE(int(resolver.calls.size()), 2);
        // The refresh ends without a picture, and that result replaces the old one. Being stale
        // protects a picture only while its refresh is running.
        resolver.calls[1].done(std::nullopt);
        QVERIFY(!photos.image("caio@exemplo.com"));
    }

    // The calls are numbered by read order: 0 is dani and 1 is edu. Only edu is answered, so the
    // change of option meets one finished entry and one still running.
    void anOptionChangeDropsLateResults() {
        SenderPhotos photos;
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        photos.image("dani@exemplo.com");
        photos.image("edu@exemplo.com");
        resolver.calls[1].done(pngOf(40, 40));
        QVERIFY(photos.image("edu@exemplo.com"));
        QSignalSpy changed(&photos, &SenderPhotos::changed);
        // The signal must have arrived by the next line, which does not run the event loop. A
        // change of option is therefore announced at once, unlike a finished resolution.
        defaults->setValue("photos.senders.gravatar", true);
        QVERIFY(changed.count() >= 1);
        // The next read resets: the earlier picture is gone and a new resolution starts.
        QVERIFY(!photos.image("edu@exemplo.com"));
        // The read of edu was what reset the store, and the reset cancelled the running lookup of
        // the other key too. Checking the flag before that read would be too early for what this
        // test promises.
        QVERIFY(resolver.calls[0].task->cancelled);
        // A cancelled task's reply can still be called. The store must ignore it, or a picture
        // found under the old options would show under the new ones.
        resolver.calls[0].done(pngOf(50, 50)); // late
        QVERIFY(!photos.image("dani@exemplo.com"));
        // The last call is dani's new one, started by the read just above. The third option went
        // from false to true, and the other three kept their values.
        QCOMPARE(resolver.calls.back().options, (PhotoOptions{true, false, true, true}));
    }

    // ---- account photos ----

    void accountWithoutChosenPhotoAndBadAddressStartsNothing() {
        // The folder named in setDirectory lies below this temporary one and does not exist yet.
        // Reading from a missing folder has to mean "no chosen photo", not an error.
        QTemporaryDir folder;
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        QCOMPARE(photos.source("acc1", "not an address"), QString());
        QCOMPARE(int(resolver.calls.size()), 0);
        QVERIFY(!photos.hasChosenPhoto("acc1"));
    }

    void automaticOffAsksNothing() {
        QTemporaryDir folder;
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        // The setting is written before the first read, so no resolution exists yet under the
        // earlier options.
        defaults->setValue("photos.accounts.automatic", false);
        photos.source("acc1", "ana@exemplo.com");
        // Turning the automatic photo off does not skip the call. The resolver is still asked
        // once, and the switch reaches it as default-constructed options.
        QCOMPARE(int(resolver.calls.size()), 1);
        QCOMPARE(resolver.calls[0].options, PhotoOptions{});
    }

    // Accounts are looked up by address, not by account id, so two accounts with one address,
    // written with different capitals, wait for the same call.
    void accountMissKeptAndLateResultDropped() {
        QTemporaryDir folder;
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        photos.source("acc1", "ana@exemplo.com");
        photos.source("acc2", "ANA@exemplo.com"); // same address: one lookup, shared
        QCOMPARE(int(resolver.calls.size()), 1);
        // With no setting stored, accounts start with all four options on, whereas senders start
        // with the second and third off.
        QCOMPARE(resolver.calls[0].options, (PhotoOptions{true, true, true, true}));
        resolver.calls[0].done(std::nullopt);
        clock->advance(299);
        photos.source("acc1", "ana@exemplo.com");
        QCOMPARE(int(resolver.calls.size()), 1);
        clock->advance(2);
        photos.source("acc1", "ana@exemplo.com");
        QCOMPARE(int(resolver.calls.size()), 2);
        defaults->setValue("photos.accounts.gravatar", false);
        // The new option takes effect on this read: it cancels the retry started at 301 s, call 1,
        // and starts another with the third option off. The late picture for call 1 must then
        // leave the account without one.
        photos.source("acc1", "ana@exemplo.com");
        QVERIFY(resolver.calls[1].task->cancelled);
        resolver.calls[1].done(pngOf(30, 30));
        QVERIFY(!photos.image("acc1", "ana@exemplo.com"));
        QCOMPARE(resolver.calls.back().options, (PhotoOptions{true, true, false, true}));
    }

    // The longer side becomes 256 and the other follows: 3000 × 256 / 4000 = 192. Orientation 6
    // swaps the sides before scaling, so 4000 × 3000 is handled as 3000 × 4000 and stored as 192 ×
    // 256.
    void chosenPhotosAreSmallPngs_data() {
        QTest::addColumn<int>("transformation");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("upright") << int(QImageIOHandler::TransformationNone) << QSize(256, 192);
        QTest::newRow("EXIF orientation 6")
            << int(QImageIOHandler::TransformationRotate90) << QSize(192, 256);
    }
    void chosenPhotosAreSmallPngs() {
        QFETCH(int, transformation);
        QFETCH(QSize, stored);
        QTemporaryDir folder;
        QImage image(4000, 3000, QImage::Format_RGB32);
        image.fill(Qt::white);
        // A red band at the top of the stored pixels: after turning by 90° it is on the right.
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 4000; ++x)
                image.setPixel(x, y, qRgb(255, 0, 0));
        QImageWriter writer(folder.path() + "/big.jpg", "jpeg");
        // The writer leaves the pixels as they are and records the turn as metadata. Only code
        // that applies it while reading ends up with swapped sides and the band on the right.
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
        QVERIFY(writer.write(image));
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setResolve(resolver.resolve());
        QSignalSpy changed(&photos, &AccountPhotos::changed);
        QVERIFY(photos.saveChosenPhoto(folder.path() + "/big.jpg", "acc1"));
        // Saving reports the change before it returns; there is no event loop run between the call
        // and this count.
        QCOMPARE(changed.count(), 1);
        QVERIFY(photos.hasChosenPhoto("acc1"));
        const auto png = photos.image("acc1", "ana@exemplo.com");
        QCOMPARE(sizeOf(png), stored);
        QCOMPARE(int(resolver.calls.size()), 0); // a chosen photo wins
        QFile file(photos.fileFor("acc1"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QImage onDisk = QImage::fromData(file.readAll(), "PNG");
        QCOMPARE(onDisk.size(), stored);
        // The band is a tenth of the picture, about 19 of 192 pixels once stored, so a point 2
        // pixels in from the edges lies well inside it. The limits of 200 and 80 leave room for
        // JPEG loss and for blending while scaling.
        const QColor corner = onDisk.pixelColor(stored.width() - 2, 2);
        if (transformation == int(QImageIOHandler::TransformationRotate90))
            QVERIFY2(corner.red() > 200 && corner.green() < 80, "the band is on the right once turned");
        else
            QVERIFY(onDisk.pixelColor(2, 2).red() > 200 && onDisk.pixelColor(2, 2).green() < 80);
        // The file is named by the SHA-256 of the account id, so an id with characters unfit for a
        // file name still gives a valid one. Changing this rule would orphan the photos already
        // stored.
        QVERIFY(photos.fileFor("acc1").endsWith(sha256Hex("acc1") + ".png"));
    }

    // A phone's HEIC photo (made with heif-enc, 400 × 300) is stored like any other: a PNG of at
    // most 256 pixels a side. (Only sizes are compared: the HEVC codecs of this machine give the
    // same wrong pixels through heif-convert, so colours say nothing about the code here.)
    void aChosenHeicPhotoIsStoredAsASmallPng() {
        QTemporaryDir folder;
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setResolve(resolver.resolve());
        // The macro must expand to a string literal, since it is joined to the path by placing the
        // two literals side by side. 400 × 300 becomes 256 × 192.
        QVERIFY(photos.saveChosenPhoto(CORVELLA_PHOTO_FIXTURES "/band-400x300.heic", "acc1"));
        QVERIFY(photos.hasChosenPhoto("acc1"));
        QCOMPARE(sizeOf(photos.image("acc1", "ana@exemplo.com")), QSize(256, 192));
        QCOMPARE(int(resolver.calls.size()), 0);
    }

    // The same file's bytes as a picture from the network, whole, scaled, or declaring 30,000 ×
    // 30,000 pixels in its size box (refused before any pixel is decoded), or cut short.
    void heicBytesAreDecodedWithinTheLimit_data() {
        // A maximum of 0 means no scaling. With 128 the sides become 128 and 300 × 128 / 400 = 96.
        // The invalid QSize() marks the rows where no picture may come back.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("maxPixelSize");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("whole") << "" << 0 << QSize(400, 300);
        QTest::newRow("scaled") << "" << 128 << QSize(128, 96);
        QTest::newRow("huge declared size") << "huge" << 0 << QSize();
        QTest::newRow("cut short") << "cut" << 0 << QSize();
    }
    void heicBytesAreDecodedWithinTheLimit() {
        QFETCH(QString, change);
        QFETCH(int, maxPixelSize);
        QFETCH(QSize, decoded);
        QFile f(CORVELLA_PHOTO_FIXTURES "/band-400x300.heic");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        if (change == "huge") {
            // "ispe", four bytes of version and flags, then width and height.
            const int ispe = bytes.indexOf("ispe");
            QVERIFY(ispe > 0);
            // The tag's 4 bytes and the 4 of version and flags put the width at offset 8 and the
            // height at 12. Both are written with the highest byte first: 30,000 is 0x7530, so the
            // bytes are 00 00 75 30.
            for (int at : {ispe + 8, ispe + 12})
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = char((30000u >> (24 - 8 * i)) & 0xFF);
        } else if (change == "cut") {
            bytes.truncate(bytes.size() / 2);
        }
        const auto picture = ImagePictures::shared().fromData(bytes, maxPixelSize);
        // An invalid expected size means that the call must return nothing at all, so a
        // half-decoded picture from the cut file would fail here.
        QCOMPARE(picture.has_value(), decoded.isValid());
        if (picture) {
            QCOMPARE(QSize(picture->width, picture->height), decoded);
            QCOMPARE(QImage::fromData(picture->png, "PNG").size(), decoded);
        }
    }

    void sizeLimitOfChosenFiles_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("kept");
        // The limit is inclusive: 20 × 1024 × 1024 = 20,971,520 bytes are accepted and one more is
        // refused.
        QTest::newRow("exactly 20 MiB") << qint64(20971520) << true;
        QTest::newRow("one byte more") << qint64(20971521) << false;
    }
    void sizeLimitOfChosenFiles() {
        QFETCH(qint64, size);
        QFETCH(bool, kept);
        QTemporaryDir folder;
        // A valid PNG padded after its end to the exact size.
        QByteArray bytes = pngOf(300, 200);
        // PNG readers stop at the end chunk, so the zeros leave the picture readable. Both rows
        // then differ in size alone, and the size must be what decides.
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        QFile f(folder.path() + "/padded.png");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        QSignalSpy failed(&photos, &AccountPhotos::failed);
        QCOMPARE(photos.choosePhoto("acc1", QUrl::fromLocalFile(f.fileName())), kept);
        QCOMPARE(photos.hasChosenPhoto("acc1"), kept);
        // A refusal returns false and also sends one failed signal, whose two arguments are the
        // title and the text shown to the user. A success sends none.
        QCOMPARE(failed.count(), kept ? 0 : 1);
        if (!kept) {
            QCOMPARE(failed[0][0].toString(), QString("Não foi possível alterar a foto"));
            QCOMPARE(failed[0][1].toString(),
                     QString("Escolha uma imagem válida de até 20 MB. Confira também se há "
                             "espaço disponível neste computador."));
        }
    }

    void anUnreadableChosenFileShowsTheAutomaticPhoto() {
        QTemporaryDir folder;
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setClock(clock.get());
        photos.setResolve(resolver.resolve());
        // The folder is otherwise made when a photo is saved. This test writes the file directly,
        // so it has to create the folder first.
        QDir().mkpath(photos.folder());
        QFile f(photos.fileFor("acc1"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
        f.close();
        // The file exists but does not decode, so the read falls through to the address lookup,
        // whose call is counted next.
        QCOMPARE(photos.source("acc1", "ana@exemplo.com"), QString());
        QCOMPARE(int(resolver.calls.size()), 1);
        resolver.calls[0].done(pngOf(48, 48));
        QCOMPARE(sizeOf(photos.image("acc1", "ana@exemplo.com")), QSize(48, 48));
        // This asks whether the file exists, not whether it can be read. It stays true while the
        // automatic picture is shown, so the user can still remove the bad file.
        QVERIFY(photos.hasChosenPhoto("acc1"));
        QVERIFY(photos.useAutomaticPhoto("acc1"));
        QVERIFY(!photos.hasChosenPhoto("acc1"));
        QVERIFY(!QFile::exists(photos.fileFor("acc1")));
    }

    void twoAccountsOneAddressKeepTheirOwnChosenPhotos() {
        QTemporaryDir folder;
        QFile f(folder.path() + "/p.png");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(pngOf(20, 10));
        f.close();
        AccountPhotos photos;
        photos.setDirectory(folder.path() + "/account-photos");
        photos.setDefaults(defaults.get());
        photos.setResolve(resolver.resolve());
        QVERIFY(photos.saveChosenPhoto(f.fileName(), "acc1"));
        QVERIFY(photos.hasChosenPhoto("acc1"));
        QVERIFY(!photos.hasChosenPhoto("acc2"));
        // A picture under the limit keeps its size: 20 × 10 is not enlarged to 256.
        QCOMPARE(sizeOf(photos.image("acc1", "ana@exemplo.com")), QSize(20, 10));
        // The second account has the same address but no file. Its lookup is never answered here,
        // so any picture would have to be the first account's.
        QVERIFY(!photos.image("acc2", "ana@exemplo.com"));
    }

    void aHugeDeclaredPictureIsRefused() {
        // A PNG of a few bytes declaring 30,000 × 30,000 pixels.
        QByteArray png = pngOf(4, 4);
        // Offsets count from the chunk's type: 4 bytes of type, width at 4, height at 8, 13 bytes
        // of data in all, and so the checksum at 17.
        const int ihdr = png.indexOf("IHDR");
        QVERIFY(ihdr > 0);
        auto put32 = [&](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
        };
        put32(ihdr + 4, 30000);
        put32(ihdr + 8, 30000);
        // The chunk's CRC over its type and data.
        const QByteArray chunk = png.mid(ihdr, 4 + 13);
        // This is the CRC-32 that PNG uses: start with all ones, take in the low bit first, invert
        // at the end. The checksum must match the altered header, or the picture would be refused
        // as damaged and the size limit would go untested.
        quint32 crc = 0xFFFFFFFFu;
        for (char c : chunk) {
            crc ^= quint8(c);
            // The subtraction gives a mask of all ones when the low bit is set and of zeros when
            // it is not, so the polynomial is mixed in without a branch.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        put32(ihdr + 4 + 13, crc ^ 0xFFFFFFFFu);
        // The file is tiny, so a limit on bytes cannot be what refuses it. Asking for a 256-pixel
        // result must not get it through either, and the ordinary 40 × 30 picture shows that the
        // decoder does accept good input.
        QVERIFY(png.size() < 200);
        QVERIFY(!ImagePictures::shared().fromData(png, 0));
        QVERIFY(!ImagePictures::shared().fromData(png, 256));
        QVERIFY(ImagePictures::shared().fromData(pngOf(40, 30), 0));
    }
};

// The contact list through the model, the engine scripted, on a manual clock.
class ContactListTest : public QObject {
    Q_OBJECT

private slots:
    void beforeStartUpTheEmptyListIsKept60Seconds() {
        s::reset();
        corvella::app::test::Harness h;
        // The list is filled beforehand, so that a callback that never ran cannot pass for an
        // empty answer.
        std::vector<Contact> got{{"x", "y"}};
        // Before start-up the callback runs inside the call, as the check right after it requires.
        // That empty list is then kept like any other answer.
        h.model->contacts([&](std::vector<Contact> list) { got = std::move(list); });
        QVERIFY(got.empty());
        h.scriptStart();
        h.startAndWait();
        s::always("mail_contacts", s::answer(R"([{"name":"Bia Lima","address":"bia@cliente.example"}])"));
        // The age counts from the first request, not from the start of the engine. At 59 s the
        // empty list is still given and no command is sent, although the engine could answer by
        // now.
        h.clock.advance(59);
        got = {{"x", "y"}};
        h.model->contacts([&](std::vector<Contact> list) { got = std::move(list); });
        QVERIFY(got.empty());
        const auto sent = s::commands();
        QCOMPARE(std::count(sent.begin(), sent.end(), "mail_contacts"), 0);
        // 59 + 1 = 60: an answer aged exactly 60 s is no longer reused. The list now comes from
        // the engine, so the test has to wait for the callback.
        h.clock.advance(1);
        bool answered = false;
        h.model->contacts([&](std::vector<Contact> list) {
            got = std::move(list);
            answered = true;
        });
        QTRY_VERIFY(answered);
        QCOMPARE(got, (std::vector<Contact>{{"Bia Lima", "bia@cliente.example"}}));
    }

    void aFailureIsKept60Seconds() {
        s::reset();
        corvella::app::test::Harness h;
        h.scriptStart();
        h.startAndWait();
        // The first request gets the failure and later ones the contact, so a second command sent
        // too early would show up as a name in the list.
        s::script("mail_contacts", s::commandFailure("storage"));
        s::always("mail_contacts", s::answer(R"([{"name":"","address":"caio@trabalho.example"}])"));
        auto ask = [&] {
            bool answered = false;
            std::vector<Contact> got;
            h.model->contacts([&](std::vector<Contact> list) {
                got = std::move(list);
                answered = true;
            });
            // On failure QTRY_VERIFY leaves its function with a plain return, which does not
            // compile in a lambda that returns a list. The inner lambda returns nothing, so the
            // macro can be used there.
            [&] {
                QTRY_VERIFY(answered);
            }();
            return got;
        };
        // The caller sees a failure as an empty list. The failure is kept as long as a success
        // would be, so one command is counted after two requests 59 s apart.
        QVERIFY(ask().empty());
        h.clock.advance(59);
        QVERIFY(ask().empty());
        const auto sent = s::commands();
        QCOMPARE(std::count(sent.begin(), sent.end(), "mail_contacts"), 1);
        h.clock.advance(1);
        QCOMPARE(ask(), (std::vector<Contact>{{"", "caio@trabalho.example"}}));
    }
};

int runPhotoRulesTests(int argc, char** argv);

// The rules', the stores' and the contact list's classes in one application object.
int runPhotoStoresTests(int argc, char** argv) {
    // Qt allows one application object at a time, so every test class here shares this one.
    QApplication app(argc, argv);
    // qExec returns the number of failed checks. Joining the results with OR keeps the status
    // nonzero after any failure and still runs the classes that follow.
    int status = runPhotoRulesTests(argc, argv);
    {
        // The block destroys this test object before the next is built, and while the application
        // object still exists.
        PhotoStoresTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        ContactListTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "PhotoStoresTest.moc"
