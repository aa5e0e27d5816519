// New mail through the real engine to Dovecot and aiosmtpd on loopback: a rich text with a pasted
// picture, a forward that carries the message's files, and a send taken back. What the tests check
// is what aiosmtpd captured and what the pane holds.

#include "components/RichText.h"
#include "composer/NewMailState.h"
#include "model/compose/ComposeSeeds.h"
#include "shell/ModelTypes.h"
#include "tests/support/EngineSession.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace new_mail_end_to_end {

namespace {

// One leaf of a captured message: its headers (names lower-cased) and its decoded body.
struct Part {
    // Repeated headers keep just their last value, because split assigns by name. That suits the
    // headers read here, such as content-type and content-id, but the map is no place to look for
    // a full chain of repeated ones.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
    // Lower-cased as a whole, parameters included, so callers must compare with lower-case text
    // and by prefix: the value may read "text/plain; charset=utf-8".
    QByteArray type() const { return headers.value("content-type").toLower(); }
};

// Decodes quoted-printable: an = at a line's end is a soft break and vanishes, and = with two hex
// digits becomes one byte, so "a=3Db" gives "a=b". Without this, a long HTML line could be cut by
// soft breaks in the middle of a string the tests search for. Characters after = that are not hex
// digits give a zero byte.
QByteArray quotedPrintable(const QByteArray& text) {
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out.append(text[i]);
        } else if (text.mid(i + 1, 2) == "\r\n") {
            // The loop's own increment skips the = sign, so i moves by just the two characters
            // after it.
            i += 2;
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            // This is the branch that text coming from split takes, since split has already turned
            // CRLF into single line feeds.
            i += 1;
        } else {
            out.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// The message's leaves in order, and the content types of the multiparts on the way.
void split(const QByteArray& raw, QList<Part>& leaves, QList<QByteArray>& multiparts) {
    // Line ends are made uniform first, so that one search finds the blank line after the headers
    // and one split gives the lines. Bodies sent without base64 therefore come out with plain line
    // feeds, whatever the wire carried.
    QByteArray text = raw;
    text.replace("\r\n", "\n");
    const qsizetype end = text.indexOf("\n\n");
    Part part;
    QByteArray last;
    for (const QByteArray& line : text.left(end).split('\n')) {
        // A line that starts with a space or tab continues the header before it and is joined with
        // one space. A boundary parameter folded onto its own line is thus found in content-type
        // like any other.
        if ((line.startsWith(' ') || line.startsWith('\t')) && !last.isEmpty()) {
            part.headers[last] += " " + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        last = line.left(colon).trimmed().toLower();
        part.headers[last] = line.mid(colon + 1).trimmed();
    }
    // With no blank line the part has headers only and an empty body. Otherwise the body starts
    // after the two line feeds.
    const QByteArray body = end < 0 ? QByteArray() : text.mid(end + 2);
    const QByteArray type = part.type();
    if (type.startsWith("multipart/")) {
        multiparts.append(type);
        static const QRegularExpression boundaryIn(QStringLiteral("boundary=\"?([^\";]+)\"?"),
                                                   QRegularExpression::CaseInsensitiveOption);
        // The boundary is read from the stored header and not from type, because boundaries are
        // case-sensitive and type is lower-cased. For boundary="outer" the delimiter looked for is
        // "--outer".
        const QByteArray boundary =
            "--" +
            boundaryIn.match(QString::fromLatin1(part.headers.value("content-type"))).captured(1).toLatin1();
        const QList<QByteArray> pieces = body.split('\n');
        QByteArray current;
        bool inside = false;
        for (const QByteArray& line : pieces) {
            // Each delimiter closes the part before it and opens the next, and the form with a
            // trailing "--" opens none. Lines before the first delimiter and after the closing one
            // are dropped because inside is false there. A part is passed on only when a later
            // delimiter arrives, so the last one needs the closing line.
            if (line.startsWith(boundary)) {
                // The recursion reads the piece as a message of its own, with headers, blank line
                // and body, so nested multiparts unfold in place. Leaves and multipart types are
                // appended in the order they appear in the message.
                if (inside)
                    split(current, leaves, multiparts);
                current.clear();
                inside = !line.startsWith(boundary + "--");
                continue;
            }
            if (inside)
                current += line + "\n";
        }
        // A multipart adds no leaf itself; its content is already in the leaves of its pieces.
        return;
    }
    // The transfer encoding is undone here so that tests can compare bodies with the original
    // bytes. The base64 decoder skips the line feeds between the encoded lines. Text bodies keep
    // the line feed that stood before the delimiter, so they are checked with contains or indexOf
    // and not for equality.
    const QByteArray encoding = part.headers.value("content-transfer-encoding").toLower();
    if (encoding == "base64")
        part.body = QByteArray::fromBase64(body);
    else if (encoding == "quoted-printable")
        part.body = quotedPrintable(body);
    else
        part.body = body;
    leaves.append(part);
}

// Parses once in the constructor and then just answers questions about the result.
struct Mime {
    QList<Part> leaves;
    QList<QByteArray> multiparts;
    explicit Mime(const QByteArray& raw) { split(raw, leaves, multiparts); }
    // Returns the first leaf in message order whose type has the prefix, or null, so a caller must
    // check before it reads. The pointer leads into leaves and is valid as long as this object
    // lives. A text file attached after the body has the type text/plain too; the body is found
    // because it comes first.
    const Part* first(const QByteArray& typePrefix) const {
        for (const Part& p : leaves)
            if (p.type().startsWith(typePrefix))
                return &p;
        return nullptr;
    }
    // Lists parts marked as attachments and leaves out inline ones, so a picture shown in the text
    // does not count as a file.
    QStringList fileNames() const {
        QStringList out;
        static const QRegularExpression name(QStringLiteral("filename=\"?([^\";]+)\"?"));
        for (const Part& p : leaves)
            if (p.headers.value("content-disposition").startsWith("attachment"))
                out.append(name.match(QString::fromUtf8(p.headers.value("content-disposition"))).captured(1));
        return out;
    }
};

// RGB32 has no transparency, and the PNG is written through a buffer straight into the returned
// array.
QByteArray png(QColor colour, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// MIME limits encoded lines to 76 characters, which hold 57 bytes each. The 141 bytes of pdfBytes
// become 188 characters, and so three lines of 76, 76 and 36. The last line also ends in CRLF, so
// a delimiter can follow directly.
QByteArray base64Lines(const QByteArray& bytes) {
    QByteArray out;
    const QByteArray all = bytes.toBase64();
    for (qsizetype i = 0; i < all.size(); i += 76)
        out += all.mid(i, 76) + "\r\n";
    return out;
}

// A small PDF the forward must carry byte for byte.
QByteArray pdfBytes() {
    // The 64 bytes added to the readable text make damage visible. They run 0, 7, 14 and so on,
    // reach 252 at i = 36 and wrap to 3 at i = 37. Among them are a zero byte, a line feed at i =
    // 38 and values above 127, so a step that treated the file as text would be likely to change
    // it.
    QByteArray bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    for (int i = 0; i < 64; ++i)
        bytes.append(char(i * 7 % 256));
    return bytes;
}

// A message from bruno with a text, an inline picture, a PDF and a program, in its own past date.
QByteArray messageWithFiles(const QString& messageId, const QString& subject) {
    // The parts differ on purpose in how they are marked: the picture is inline with a content id,
    // the PDF and the program are attachments. The forward test relies on this when it expects a
    // single attached file. The delimiter lines must match the boundary in the header, and the
    // blank line after each part's headers is what ends them.
    QByteArray m = "From: Bruno Lima <bruno@cliente.example>\r\n"
                   "To: Alice <alice@example.org>\r\n"
                   "Subject: " +
                   subject.toUtf8() +
                   "\r\n"
                   "Date: Wed, 05 Mar 2025 09:00:00 +0000\r\n"
                   "Message-ID: " +
                   messageId.toUtf8() +
                   "\r\n"
                   "MIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
                   "--outer\r\n"
                   "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                   "Segue o contrato assinado.\r\n"
                   "--outer\r\n"
                   "Content-Type: image/png\r\n"
                   "Content-ID: <logo@cliente.example>\r\n"
                   "Content-Disposition: inline; filename=\"logo.png\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                   base64Lines(png(Qt::green, 6, 6)) +
                   "--outer\r\n"
                   "Content-Type: application/pdf; name=\"contrato.pdf\"\r\n"
                   "Content-Disposition: attachment; filename=\"contrato.pdf\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                   base64Lines(pdfBytes()) +
                   "--outer\r\n"
                   "Content-Type: application/octet-stream; name=\"instalar.exe\"\r\n"
                   "Content-Disposition: attachment; filename=\"instalar.exe\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                   base64Lines("MZ\x90\x00 program") + "--outer--\r\n";
    return m;
}

// A message from bruno with three files: a PDF, a text and a program the engine will not send.
QByteArray messageWithThreeFiles(const QString& messageId, const QString& subject) {
    // Here notas.txt has the same type as the message's text and is told apart by its disposition
    // and name. Its content holds a non-ASCII letter written as UTF-8 bytes.
    return "From: Bruno Lima <bruno@cliente.example>\r\n"
           "To: Alice <alice@example.org>\r\n"
           "Subject: " +
           subject.toUtf8() +
           "\r\n"
           "Date: Wed, 05 Mar 2025 10:00:00 +0000\r\n"
           "Message-ID: " +
           messageId.toUtf8() +
           "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
           "--outer\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\n"
           "Seguem os arquivos.\r\n"
           "--outer\r\n"
           "Content-Type: application/pdf; name=\"contrato.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"contrato.pdf\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(pdfBytes()) +
           "--outer\r\n"
           "Content-Type: text/plain; charset=utf-8; name=\"notas.txt\"\r\n"
           "Content-Disposition: attachment; filename=\"notas.txt\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines("Notas da reuni\xc3\xa3o.\n") +
           "--outer\r\n"
           "Content-Type: application/octet-stream; name=\"instalar.exe\"\r\n"
           "Content-Disposition: attachment; filename=\"instalar.exe\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines("MZ\x90\x00 program") + "--outer--\r\n";
}

// The staged files the engine holds (their bytes, not their descriptions).
QStringList stagedFiles(const QString& dataDir) {
    QStringList out;
    // A staging directory that does not exist lists as empty, so an empty result means that no
    // file is staged, whether or not the engine has created the directory.
    const QDir staging(dataDir + "/outgoing/staging");
    for (const QString& name : staging.entryList(QDir::Files))
        if (!name.endsWith(QStringLiteral(".meta")))
            out.append(name);
    return out;
}

// Types "Veja **isto**: " in the rich editor's model and pastes a 12×8 PNG from the clipboard, as
// the user does; gives the markup and the picture's key (empty when the paste failed).
QString typeAndPaste(AppModel& model, QString& key) {
    // The document is declared before the editor that points at it, so the editor is destroyed
    // first.
    QTextDocument document;
    RichText rich;
    rich.setAppModelObject(&model);
    rich.setDocument(&document);
    // Text goes into the document directly and not through a view, so the lambda does the view's
    // part: it inserts at the editor's cursor, then reports the position after the new text. The
    // next piece starts from that position.
    auto type = [&](const QString& text) {
        QTextCursor cursor(&document);
        cursor.setPosition(rich.cursorPosition());
        cursor.insertText(text);
        rich.select(cursor.position(), cursor.position());
        rich.settleNow();
    };
    type(QStringLiteral("Veja "));
    rich.toggleBold();
    type(QStringLiteral("isto"));
    rich.toggleBold();
    type(QStringLiteral(": "));
    QImage picture(12, 8, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QGuiApplication::clipboard()->setImage(picture);
    // The image is awaited on the clipboard before pasting, since paste takes its content from
    // there.
    if (!QTest::qWaitFor([] { return QGuiApplication::clipboard()->mimeData()->hasImage(); }, 5000))
        return QString();
    rich.paste();
    // Staging the picture runs in the background. When it fails, the error text is returned in
    // place of the markup and key stays as it was. Callers pass an empty key and print the
    // returned text when it is still empty, so the test log shows the reason.
    if (!QTest::qWaitFor([&] { return !rich.imageBusy(); }, 20000) || !rich.imageError().isEmpty())
        return rich.imageError();
    rich.settleNow();
    // Takes what stands between "cid:" and the closing bracket: "![Imagem](cid:abc)" gives "abc".
    // Markup without such a reference gives an empty key, which callers treat as a failed paste.
    static const QRegularExpression reference(QStringLiteral("!\\[Imagem\\]\\(cid:([^)]+)\\)"));
    key = reference.match(rich.markup()).captured(1);
    return rich.markup();
}

// Servers and an engine session connected to them, as each test starts with. The peers are
// declared before the session, so they are destroyed after it and the engine's servers outlast the
// engine.
struct Connected {
    MailPeers peers;
    EngineSession session;
    // Empty when everything connected. A QVERIFY inside the constructor would return from the
    // constructor and let the test go on, so the reason is stored here and each test checks it
    // first.
    QString failure;

    explicit Connected(const QList<QByteArray>& inbox = {}) {
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
        // The messages are in the INBOX before the session connects, so the sync can find them
        // without a further request.
        for (const auto& message : inbox)
            if (!peers.append(QStringLiteral("INBOX"), message, {QStringLiteral("dated")})) {
                failure = peers.error();
                return;
            }
        failure = session.connect(peers);
    }

    // True when the model has called back and also reports the new value. It must run before the
    // send whose delay the test depends on.
    bool setDelay(int seconds) {
        bool set = false;
        session.model->setSendDelay(seconds, [&] { set = true; });
        return QTest::qWaitFor([&] { return set; }, 20000) && session.model->sendDelay() == seconds;
    }

    // A pane for the model's latest compose request, started and waited for.
    std::unique_ptr<NewMailState> openPane() {
        // The request is read at the time of the call, so model.compose, model.forward or an undo
        // must have produced it before. Null means that there was no request or that the pane did
        // not report its start within 30 seconds.
        if (!session.model->composeRequest())
            return nullptr;
        auto state = std::make_unique<NewMailState>(*session.model, *session.model->composeRequest());
        bool started = false;
        state->start([&] { started = true; });
        if (!QTest::qWaitFor([&] { return started; }, 30000))
            return nullptr;
        return state;
    }
};

} // namespace

class NewMailEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    // Bold text typed, a PNG pasted from the clipboard: the engine stages the picture and the sent
    // message is a related multipart whose HTML names the picture's part by its content id.
    void aPastedPictureGoesOutInline() {
        Connected c;
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
        // Without a hold the mail leaves at once, so the wait for the captured message does not
        // have to allow for one.
        QVERIFY(c.setDelay(0));
        AppModel& model = *c.session.model;

        QString key;
        const QString markup = typeAndPaste(model, key);
        QVERIFY2(!key.isEmpty(), qPrintable(markup));
        // The exact markup shows that bold ends with the word: the colon and space typed after the
        // second toggle stand outside the asterisks.
        QCOMPARE(markup, "Veja **isto**: ![Imagem](cid:" + key + ")");
        // The key in the markup is also the file's name in the engine's inline directory.
        QFile staged(c.session.dir.path() + "/data/outgoing/inline/" + key);
        QVERIFY2(staged.open(QIODevice::ReadOnly), qPrintable(staged.fileName()));
        // The bytes are kept from before the send, to be compared at the end with the image part
        // that went out. The pasted PNG is encoded along the way, so the test has no bytes of its
        // own to expect and checks the 12 by 8 size here.
        const QByteArray stagedBytes = staged.readAll();
        QCOMPARE(QImage::fromData(stagedBytes).size(), QSize(12, 8));

        ComposeSeed seed;
        seed.accountId = c.session.accountId();
        model.compose(seed);
        auto pane = c.openPane();
        QVERIFY(pane);
        pane->setTo({MailPeers::address()});
        pane->setSubject(QStringLiteral("Com figura"));
        // The pane gets nothing but text. The reference inside it is what ties the mail to the
        // staged picture.
        pane->setBody(markup);
        QVERIFY(pane->canSend());
        bool closed = false;
        // Connected before send, so a close that follows immediately is not missed.
        connect(pane.get(), &NewMailState::closed, this, [&] { closed = true; });
        pane->send();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
        QVERIFY2(pane->errorText().isEmpty(), qPrintable(pane->errorText()));

        QVERIFY(MailPeers::serverShows([&] { return c.peers.captured().size() == 1; }));
        const Mime mail(c.peers.captured().front());
        // The recorded types carry their parameters, as in "multipart/related; boundary=...", so
        // the exact match covers the bare type and the prefix test covers the usual form.
        QVERIFY2(mail.multiparts.contains(QByteArray("multipart/related")) ||
                     std::any_of(mail.multiparts.begin(), mail.multiparts.end(),
                                 [](const QByteArray& t) { return t.startsWith("multipart/related"); }),
                 mail.multiparts.join(", ").constData());
        const Part* plain = mail.first("text/plain");
        const Part* html = mail.first("text/html");
        const Part* image = mail.first("image/png");
        QVERIFY(plain && html && image);
        // In the plain part the asterisks are gone and the bold word reads as normal text.
        QVERIFY2(plain->body.contains("Veja isto"), plain->body.constData());
        QVERIFY2(html->body.contains("cid:" + key.toUtf8()), html->body.constData());
        QVERIFY2(html->body.contains("<strong>isto</strong>") || html->body.contains("<b>isto</b>"),
                 html->body.constData());
        // The header holds the key in angle brackets while the HTML names it without them; a mail
        // reader needs both to match to show the picture.
        QCOMPARE(image->headers.value("content-id"), "<" + key.toUtf8() + ">");
        QCOMPARE(image->body, stagedBytes);
    }

    // While the mail waits out its delay, its outgoing copy in the conversation shows the pasted
    // picture through the composed-text view; what aiosmtpd got, appended to the INBOX, syncs back.
    void aQueuedPictureShowsAndTheMailSyncsBack() {
        Connected c;
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
        // Ten seconds leave time to find the queued copy in the conversation before the mail goes
        // out.
        QVERIFY(c.setDelay(10));
        AppModel& model = *c.session.model;
        QString key;
        const QString markup = typeAndPaste(model, key);
        QVERIFY2(!key.isEmpty(), qPrintable(markup));

        ComposeSeed seed;
        seed.accountId = c.session.accountId();
        model.compose(seed);
        auto pane = c.openPane();
        QVERIFY(pane);
        const QString subject = QStringLiteral("Figura na fila");
        pane->setTo({MailPeers::address()});
        pane->setSubject(subject);
        pane->setBody(markup);
        bool closed = false;
        connect(pane.get(), &NewMailState::closed, this, [&] { closed = true; });
        pane->send();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
        QVERIFY2(pane->errorText().isEmpty(), qPrintable(pane->errorText()));

        // The queued copy: its body is the markup with the picture's reference. The picture stays
        // staged after the send, so the view below does not race the delay.
        std::optional<ConversationMessage> queued;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A set sendState marks the outgoing copy. The reference is checked as well, so a
                // copy whose body has not arrived yet does not end the wait.
                if (const auto conversation = c.session.bySubject(subject))
                    for (const ConversationMessage& m : conversation->messages)
                        if (m.sendState && m.body.contains("cid:" + key))
                            queued = m;
                return queued.has_value();
            },
            20000));
        // The model is put in place before the QML is loaded, so that components using it find
        // this session's model.
        AppModelType::setInstance(&model);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Corvella
            Window {
                width: 420; height: 220; visible: true
                color: Appearance.background
                property alias bodyText: text.bodyText
                ComposedMessageText { id: text; x: 12; y: 12; width: 396 }
            })",
                          QUrl("qrc:/test/Queued.qml"));
        // The body is given as an initial property, so the text is there when the component
        // completes. The caller owns the created window; it is declared after the engine and is
        // therefore destroyed before it. A null result covers both a QML error and a root that is
        // no window.
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{"bodyText", queued->body.text()}})));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Items a Repeater makes have no object parent: walk the item tree.
        std::function<QQuickItem*(QQuickItem*, const char*)> findIn = [&](QQuickItem* item,
                                                                          const char* name) {
            if (item->objectName() == QLatin1String(name))
                return item;
            for (QQuickItem* child : item->childItems())
                if (QQuickItem* found = findIn(child, name))
                    return found;
            // The cast gives this return the same type as the others, which a lambda without a
            // stated return type requires.
            return static_cast<QQuickItem*>(nullptr);
        };
        auto find = [&](const char* name) {
            return findIn(w->contentItem(), name);
        };
        QQuickItem* picture = nullptr;
        // The picture is looked up again on every try, because its item may not exist yet when the
        // window first appears. The null check comes before the property is read.
        QTRY_VERIFY_WITH_TIMEOUT((picture = find("composedPicture")) && picture->property("loaded").toBool(),
                                 20000);
        QVERIFY(picture->isVisible());
        QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
        QVERIFY(QTest::qWaitFor([&] { return w->isExposed(); }));
        // The path is built by joining adjacent string literals, so CORVELLA_SCREENS must be
        // defined as a quoted string.
        QVERIFY(w->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/newmail-e2e-queued-picture.png")));
        // The window goes before the instance is cleared, so no live item is left that could ask
        // for the model.
        w.reset();
        AppModelType::setInstance(nullptr);

        // Delivered after the delay; the same bytes appended to the INBOX and synced.
        QVERIFY(MailPeers::serverShows([&] { return c.peers.captured().size() == 1; }, 40000));
        const QByteArray raw = c.peers.captured().front();
        // aiosmtpd captures mail and does not put it into the Dovecot mailbox, so the test does
        // the delivery itself.
        QVERIFY(c.peers.append(QStringLiteral("INBOX"), raw));
        std::optional<ConversationMessage> synced;
        auto stored = [&] {
            // The queued copy may share the subject, so the synced one is recognised by having no
            // sendState.
            if (const auto conversation = c.session.bySubject(subject))
                for (const ConversationMessage& m : conversation->messages)
                    if (!m.sendState)
                        synced = m;
            return synced.has_value();
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                // One refresh may run before the message can be found, so the request is repeated:
                // each round asks for a sync and then gives it up to three seconds, until 40
                // seconds have passed.
                model.refresh();
                return QTest::qWaitFor(stored, 3000);
            },
            40000));
        // The synced copy reads as the text part of the related multipart. (The engine keeps a rich
        // view only of designed mail from others, so this mail from the account itself has none.)
        QCOMPARE(synced->body.text(), QString("Veja isto: [Imagem]"));
    }

    // A forward of a message with a PDF, a program and an inline picture: the subject and the
    // quote, the PDF staged and the program named as left out; the sent message carries the PDF
    // unchanged, no program, and the typed text before the quote.
    void aForwardCarriesTheFileAndTheQuote() {
        const QString id = QStringLiteral("<e2e-contrato-fwd@cliente.example>");
        Connected c({messageWithFiles(id, QStringLiteral("Contrato assinado"))});
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
        QVERIFY(c.setDelay(0));
        AppModel& model = *c.session.model;
        const auto conversation = c.session.waitForSubject(QStringLiteral("Contrato assinado"));
        QVERIFY(conversation);
        // The message's files are known once the sync stored its structure.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto now = c.session.bySubject(QStringLiteral("Contrato assinado"));
                return now && !now->messages.empty() && now->messages.back().attachments.size() >= 2;
            }(),
            30000);

        // The conversation is fetched again here, because the copy from the first wait may date
        // from before the attachments were known.
        model.forward(*c.session.bySubject(QStringLiteral("Contrato assinado")));
        QVERIFY(model.composeRequest() && model.composeRequest()->forward);
        auto pane = c.openPane();
        QVERIFY(pane);
        QCOMPARE(pane->subject(), QString("Fwd: Contrato assinado"));
        QVERIFY2(pane->forwardedText().contains(QStringLiteral("Segue o contrato assinado.")),
                 qPrintable(pane->forwardedText()));
        QVERIFY(!pane->loadingForward());
        // Of the picture, the PDF and the program only the PDF is a file to carry. openPane
        // returns after the start has reported, so the list is already complete.
        QCOMPARE(int(pane->attachments().files().size()), 1);
        QCOMPARE(pane->attachments().files().front().name, QString("contrato.pdf"));
        // The notice tells the user what was left out and does not block the mail: canSend still
        // holds below.
        QCOMPARE(pane->errorText(),
                 QString("Ficaram de fora (grandes demais ou tipo bloqueado): instalar.exe."));

        pane->setTo({QStringLiteral("carla@cliente.example")});
        pane->setBody(QStringLiteral("Carla, veja o contrato abaixo."));
        QVERIFY(pane->canSend());
        bool closed = false;
        connect(pane.get(), &NewMailState::closed, this, [&] { closed = true; });
        pane->send();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);

        QVERIFY(MailPeers::serverShows([&] { return c.peers.captured().size() == 1; }));
        const QByteArray raw = c.peers.captured().front();
        const Mime mail(raw);
        // The subject is short and plain ASCII, so it can be searched for in the raw headers
        // without decoding.
        QVERIFY2(raw.contains("Subject: Fwd: Contrato assinado"), raw.left(2000).constData());
        QCOMPARE(mail.fileNames(), QStringList{"contrato.pdf"});
        const Part* pdf = mail.first("application/pdf");
        QVERIFY(pdf);
        QCOMPARE(pdf->body, pdfBytes());
        // The raw message is searched and not just the attachment names, so the program's name
        // must not appear in other headers or in readable text either.
        QVERIFY(!raw.contains("instalar.exe"));
        const Part* plain = mail.first("text/plain");
        QVERIFY(plain);
        const qsizetype typed = plain->body.indexOf("Carla, veja o contrato abaixo.");
        const qsizetype quoted = plain->body.indexOf("Segue o contrato assinado.");
        // indexOf gives -1 for missing text. With typed at 0 or more, quoted > typed proves that
        // the quote is present and that it follows the typed text.
        QVERIFY2(typed >= 0 && quoted > typed, plain->body.constData());
    }

    // Chosen files of a received message: two allowed ones arrive staged; with the program among
    // them none is attached, the program is named and nothing stays staged; a pane that leaves
    // while the download runs leaves nothing staged either.
    void aMessagesChosenFilesComeStaged() {
        const QString id = QStringLiteral("<e2e-arquivos@cliente.example>");
        Connected c({messageWithThreeFiles(id, QStringLiteral("Arquivos da reunião"))});
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
        AppModel& model = *c.session.model;
        const QString data = c.session.dir.path() + "/data";
        QVERIFY(c.session.waitForSubject(QStringLiteral("Arquivos da reunião")));
        std::optional<ConversationMessage> message;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto now = c.session.bySubject(QStringLiteral("Arquivos da reunião"));
                if (now && !now->messages.empty() && now->messages.back().attachments.size() >= 3)
                    message = now->messages.back();
                return message.has_value();
            }(),
            30000);
        // Files are chosen by their section in the message, so the sections are looked up by name
        // from the synced structure and not written into the test.
        QMap<QString, QString> section;
        for (const MailAttachment& a : message->attachments)
            section[a.name] = a.section;
        QVERIFY2(section.contains("contrato.pdf") && section.contains("notas.txt") &&
                     section.contains("instalar.exe"),
                 qPrintable(QStringList(section.keys()).join(", ")));

        // Opens a pane whose seed names the message and the chosen sections. The account comes
        // from that source, and openPane returns after the start has reported, so the result can
        // be checked at once.
        auto open = [&](const QSet<QString>& chosen) {
            const auto source = attachmentMailSeed(*message, chosen);
            ComposeSeed seed;
            seed.accountId = source ? std::optional(source->accountId) : std::nullopt;
            seed.attachmentSource = source;
            model.compose(seed);
            return c.openPane();
        };

        auto two = open({section["contrato.pdf"], section["notas.txt"]});
        QVERIFY(two);
        QVERIFY2(two->sourceAttachmentErrorText().isEmpty(), qPrintable(two->sourceAttachmentErrorText()));
        QStringList names;
        for (const StagedFile& f : two->attachments().files())
            names.append(f.name);
        // The sections are passed as a set, which has no order, while the pane must list the files
        // in this order.
        QCOMPARE(names, (QStringList{"contrato.pdf", "notas.txt"}));
        QCOMPARE(stagedFiles(data).size(), 2);
        two->discard();
        // Unstaging finishes some time after discard, and the next case needs an empty directory
        // to prove anything.
        QVERIFY(QTest::qWaitFor([&] { return stagedFiles(data).isEmpty(); }, 20000));
        two.reset();

        auto three = open({section["contrato.pdf"], section["notas.txt"], section["instalar.exe"]});
        QVERIFY(three);
        QVERIFY(three->attachments().files().empty());
        QCOMPARE(three->sourceAttachmentErrorText(),
                 QString("Não foi possível incluir os anexos selecionados. Tipo ou tamanho não permitido: "
                         "instalar.exe."));
        // Checked without waiting: by the time the pane has started, the two allowed files must be
        // gone as well.
        QVERIFY(stagedFiles(data).isEmpty());
        three->continueWithoutAttachments();
        QVERIFY(three->sourceAttachmentErrorText().isEmpty());
        three->discard();
        three.reset();

        // Leaving while the download runs: the files that come afterwards are unstaged.
        const auto source = attachmentMailSeed(*message, {section["contrato.pdf"], section["notas.txt"]});
        ComposeSeed seed;
        seed.accountId = source->accountId;
        seed.attachmentSource = source;
        model.compose(seed);
        // Built by hand because openPane waits until the start is done, and this case has to leave
        // before that.
        auto leaving = std::make_unique<NewMailState>(model, *model.composeRequest());
        bool answered = false;
        // Set before start so the answer cannot be missed.
        leaving->onMessageFilesDone = [&] {
            answered = true;
        };
        leaving->start(nullptr);
        QVERIFY(leaving->loadingForward());
        // The pane cleans up but stays alive until the download answers, so the late result
        // reaches a pane that has already left. It must then drop the files and not attach them.
        leaving->cleanUp();
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 30000));
        QVERIFY(leaving->attachments().files().empty());
        QVERIFY(QTest::qWaitFor([&] { return stagedFiles(data).isEmpty(); }, 20000));
        QCOMPARE(stagedFiles(data), QStringList());
    }

    // Taken back within the delay, the mail comes back in a pane of its own with its text,
    // recipients and file, and aiosmtpd never gets it.
    void anUndoneMailComesBackWhole() {
        Connected c;
        QVERIFY2(c.failure.isEmpty(), qPrintable(c.failure));
        // The five seconds must cover closing the pane and running the undo; the last wait of the
        // test is measured against the same value.
        QVERIFY(c.setDelay(5));
        AppModel& model = *c.session.model;

        QTemporaryDir files;
        QFile note(files.path() + "/proposta.txt");
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("Proposta revisada, versão 2.\n");
        // Closing writes the buffered text to disk before the pane reads the file.
        note.close();

        ComposeSeed seed;
        seed.accountId = c.session.accountId();
        model.compose(seed);
        auto pane = c.openPane();
        QVERIFY(pane);
        pane->setTo({QStringLiteral("bruno@cliente.example")});
        pane->setCc({QStringLiteral("carla@cliente.example")});
        pane->setSubject(QStringLiteral("Proposta"));
        pane->setBody(QStringLiteral("Segue a **proposta** revisada."));
        pane->attachments().add({QUrl::fromLocalFile(note.fileName())});
        // Adding runs in the background, and a send before it ended could miss the file. Both the
        // count and the end of adding are awaited.
        QTRY_VERIFY_WITH_TIMEOUT(pane->attachments().files().size() == 1 && !pane->attachments().adding(),
                                 20000);
        bool closed = false;
        connect(pane.get(), &NewMailState::closed, this, [&] { closed = true; });
        pane->send();
        QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
        pane->cleanUp(); // the pane leaves as the view does once it closed
        pane.reset();
        // The request of the closed pane is still the model's latest, so its id is kept to tell
        // the returned mail's request from it.
        const QUuid sentRequest = model.composeRequest()->id;

        QVERIFY(model.undo());
        model.undo()->run();
        // The first condition guards the reads after it. A new id alone could belong to any new
        // mail; returned marks the one that came back from the queue.
        QTRY_VERIFY_WITH_TIMEOUT(model.composeRequest() && model.composeRequest()->id != sentRequest &&
                                     model.composeRequest()->returned,
                                 20000);
        auto back = c.openPane();
        QVERIFY(back);
        QCOMPARE(back->from(), c.session.accountId());
        QCOMPARE(back->to(), QStringList{"bruno@cliente.example"});
        QCOMPARE(back->cc(), QStringList{"carla@cliente.example"});
        // The copies row has to be open, or the returned Cc address would be there without being
        // seen.
        QVERIFY(back->showCopies());
        QCOMPARE(back->subject(), QString("Proposta"));
        // The body returns as markup with its asterisks, so it can be edited and sent again with
        // its formatting.
        QCOMPARE(back->body(), QString("Segue a **proposta** revisada."));
        QCOMPARE(int(back->attachments().files().size()), 1);
        QCOMPARE(back->attachments().files().front().name, QString("proposta.txt"));
        QVERIFY(back->canSend());

        // That nothing arrives cannot be polled for, so the test waits until a mail still held
        // would have gone out. Events are processed during the wait, and a send would be seen in
        // the count below.
        QTest::qWait(7000); // past the 5 s hold
        QCOMPARE(c.peers.captured().size(), 0);
    }
};

} // namespace new_mail_end_to_end

// The application object comes first because the clipboard and the QML window need it. qExec
// returns 0 when all tests passed, so the value can serve as an exit code.
int runNewMailEndToEndTests(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    new_mail_end_to_end::NewMailEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NewMailEndToEndTest.moc"
