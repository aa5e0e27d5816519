// The rich editor's document model on a real QTextDocument, with the scripted engine behind the
// picture commands: markup in and out, the format bar, picture loading and pasting.

#include "components/RichText.h"

#include "bindings/scripted/ScriptedEngine.h"
#include "composer/ComposedMessageText.h"
#include "model/text/SendTexts.h"
#include "tests/support/QuietHost.h"
#include "tests/support/TestClasses.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPalette>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace corvella;
using namespace corvella::app;
using Json = nlohmann::json;

namespace rich_text {

namespace {

// Between the fixed prefix and ".png" stands an id of 36 characters, hyphens included. A test
// below uses 35 to fall just short of it.
const QString keyA = QStringLiteral("corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png");
const QString keyB = QStringLiteral("corvella-image-7c9e6679-7425-40de-944b-e07fc1f90ae7.png");

// This is the form the editor itself writes, with the alt text "Imagem"; other spellings of the
// same picture are expected to come out like this.
QString ref(const QString& key) {
    return QStringLiteral("![Imagem](cid:") + key + u')';
}

int count(const std::string& command) {
    const auto commands = scripted::commands();
    return int(std::count(commands.begin(), commands.end(), command));
}

// Keeps the order of the calls. Json::parse throws on arguments that are not JSON, which stops the
// test instead of passing over the call.
std::vector<Json> argumentsOf(const std::string& command) {
    std::vector<Json> out;
    for (const auto& call : scripted::calls())
        if (call.command == command)
            out.push_back(Json::parse(call.args));
    return out;
}

// A really encoded PNG, not filler bytes, so that an editor given it as a load answer can decode
// it and hasImage() can become true.
QByteArray pngBytes(int w = 4, int h = 3) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Scripted answers are raw JSON, so a text needs its quotes and escapes: abc becomes "abc" with
// the quotes included.
std::string jsonText(const QString& text) {
    return Json(text.toStdString()).dump();
}

} // namespace

// One engine serves the whole run, while the document and editor are made anew by fresh(). Qt Test
// calls init() and cleanup() around each test and each data row, so scripted answers and recorded
// calls must not be expected to carry over from one to the next.
class RichTextTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ffi::Engine> engine_;
    // Declared before rich_, so it is destroyed after it: the editor works on a raw pointer to
    // this document.
    std::unique_ptr<QTextDocument> doc_;
    std::unique_ptr<RichText> rich_;

    // The editor does part of its work in later turns of the event loop, and one step may queue
    // another. Five rounds let such a chain finish; reading markup() straight after a change could
    // still show the old text.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(2);
        }
    }

    RichText& fresh(const QString& markup = QString()) {
        // The old editor must go first, because the next line destroys the document it points to.
        // Client and markup are set before the document, so the editor has both when the document
        // arrives.
        rich_.reset();
        doc_ = std::make_unique<QTextDocument>();
        rich_ = std::make_unique<RichText>();
        rich_->setClient(EngineClient(engine_));
        rich_->setMarkup(markup);
        rich_->setDocument(doc_.get());
        settle();
        return *rich_;
    }

    // Typing as the text area does it: at the caret, in the format of the character before it.
    void type(const QString& text) {
        // This cursor is separate from the editor's caret, so the caret has to be moved behind the
        // new text by hand. Without that, a second call would insert before the text of the first.
        QTextCursor c(doc_.get());
        c.setPosition(rich_->cursorPosition());
        c.insertText(text);
        rich_->select(c.position(), c.position());
        settle();
    }

private slots:
    void initTestCase() {
        auto started =
            ffi::Engine::start("/data", "/cache", "/downloads", std::make_shared<test::QuietHost>());
        // When this fails Qt Test runs none of the test functions, so the tests can use engine_
        // without checking it.
        QVERIFY(started.has_value());
        engine_ = *started;
    }

    // A picture load that a test's editor started still reaches the engine after the test: let it
    // land before the next test counts commands.
    void cleanup() {
        rich_.reset();
        doc_.reset();
        QTest::qWait(50);
    }

    void init() {
        scripted::reset();
        // The fallback for picture loads: a 4 by 3 red PNG in base64. Answers that a test adds
        // with scripted::script are used first, one per call, which is how a test makes a single
        // load fail.
        scripted::always("mail_inline_image_load", scripted::answer(jsonText(pngBytes().toBase64())));
    }

    void markupRoundTripsThroughTheDocument_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        const QString k = ref(keyA);
        // Rows with equal sides are already in the written form. The others show what gets
        // normalised: "*" and "•" bullets become "-", "*dois*" becomes "_dois_", bold inside a
        // title is dropped, and a picture under another alt text or written as a link becomes
        // "![Imagem](...)". Backticks survive in otherwise plain text, but are lost once the same
        // text has emphasis.
        const QList<std::pair<QString, QString>> cases{
            {"", ""},
            {"a\n\nb", "a\n\nb"},
            {"a\n", "a\n"},
            {"# T", "# T"},
            {"## T", "## T"},
            {"1. item", "1. item"},
            {"### x", "### x"},
            {"**•** x", "**•** x"},
            {"**a " + k + " b**", "**a " + k + " b**"},
            {"[~~**_texto_**~~](https://x.example)", "[~~**_texto_**~~](https://x.example)"},
            {"* item", "- item"},
            {"• item", "- item"},
            {"## **x**", "## x"},
            {"um *dois* três", "um _dois_ três"},
            {"a `b` c", "a `b` c"},
            {"a `b` *c*", "a b _c_"},
            {"![Foto](cid:" + keyA + ")", k},
            {"[x](cid:" + keyA + ")", k},
            {"![Imagem](cid:corvella-image-" + QString(35, u'a') + ".png)",
             "![Imagem](cid:corvella-image-" + QString(35, u'a') + ".png)"},
        };
        for (const auto& [in, out] : cases)
            QTest::newRow(qPrintable(in)) << in << out;
    }

    void markupRoundTripsThroughTheDocument() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        RichText& r = fresh(in);
        // documentMarkup() is derived from the document, markup() is the value the owner sees. For
        // "* item" the second starts as that text and must have turned into "- item" by the time
        // fresh() has settled.
        QCOMPARE(r.documentMarkup(), out);
        QCOMPARE(r.markup(), out); // the written form goes back to the owner
    }

    // One character short of a real id, the reference has to stay ordinary text: no picture
    // character in the document and no question to the engine.
    void aThirtyFiveCharacterKeyIsNoPicture() {
        fresh("![Imagem](cid:corvella-image-" + QString(35, u'a') + ".png)");
        QVERIFY(!doc_->toPlainText().contains(objectReplacement));
        QCOMPARE(count("mail_inline_image_load"), 0);
    }

    void anEmojiBeforeAPictureKeepsOffsetsEqual() {
        const QString markup = QStringLiteral("\U0001F600 ") + ref(keyA) + "x";
        fresh(markup);
        // U+1F600 is two UTF-16 units: the picture is the document's fourth unit, as in the runs.
        QCOMPARE(doc_->characterAt(3), objectReplacement);
        // The parsed runs must agree with the document: the first run is the emoji's two units
        // plus a space, so it is 3 long and the picture follows at offset 3.
        const RichRuns runs = RichMarkup::attributed(markup);
        QCOMPARE(runs[0].text.size() + 0, 3);
        QCOMPARE(rich_->documentMarkup(), markup);
    }

    // The number selects a case in the switch of the test below, so the two must be changed
    // together. Marks are closed before a line feed and opened again after it, and never enclose
    // outer spaces: bold italic "  olá " gives "  **_olá_** ".
    void documentFormatsAreWritten_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("markup");
        QTest::newRow("a bold run over a line feed") << 0 << "**a**\n**b**";
        QTest::newRow("bold italic keeps its spaces outside") << 1 << "  **_olá_** ";
        QTest::newRow("bold spaces stay bare") << 2 << "a   b";
        QTest::newRow("adjacent bold runs merge") << 3 << "**abcd**";
        QTest::newRow("title and body on one line") << 4 << "Título corpo";
        QTest::newRow("both title levels on one line") << 5 << "## Grande menor";
    }

    void documentFormatsAreWritten() {
        QFETCH(int, which);
        QFETCH(QString, markup);
        fresh();
        // Title sizes are relative to the document's default font: 4 points more for the first
        // level, 2 more for the second. A line that is title only in part is written as body, and
        // one that mixes both levels takes the smaller, "##".
        const qreal b = doc_->defaultFont().pointSizeF();
        QTextCharFormat plain;
        plain.setFontWeight(QFont::Normal);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        QTextCharFormat boldItalic = bold;
        boldItalic.setFontItalic(true);
        QTextCharFormat big;
        big.setFontPointSize(b + 4);
        big.setFontWeight(QFont::DemiBold);
        QTextCharFormat small;
        small.setFontPointSize(b + 2);
        small.setFontWeight(QFont::DemiBold);
        // The text goes straight into the document, past the editor's commands, so the expected
        // markup shows how the editor reads formats it did not set itself.
        QTextCursor c(doc_.get());
        switch (which) {
        case 0:
            c.insertText("a\nb", bold);
            break;
        case 1:
            c.insertText("  olá ", boldItalic);
            break;
        case 2:
            c.insertText("a", plain);
            c.insertText("   ", bold);
            c.insertText("b", plain);
            break;
        case 3:
            c.insertText("ab", bold);
            c.insertText("cd", bold);
            break;
        case 4:
            c.insertText("Título", big);
            c.insertText(" corpo", plain);
            break;
        case 5:
            c.insertText("Grande", big);
            c.insertText(" menor", small);
            break;
        }
        settle();
        QCOMPARE(rich_->markup(), markup);
    }

    // ---- the format bar ----

    void boldAtTheCaretThenTyping() {
        RichText& r = fresh("abc");
        // Nothing is selected, so there is no text to change yet. The "d" is inserted in the plain
        // format of "c", and the editor has to make it bold afterwards.
        r.toggleBold();
        type("d");
        QCOMPARE(r.markup(), QString("abc**d**"));
        // No toggle is needed here: "e" takes the bold of "d" before it, and both end up in one
        // pair of marks.
        type("e");
        QCOMPARE(r.markup(), QString("abc**de**"));
        r.toggleBold();
        type("f");
        QCOMPARE(r.markup(), QString("abc**de**f"));
    }

    void theFirstRunDecidesForTheSelection() {
        // The selection is mixed: "a" is italic and "bc" is not. As the first run is italic, the
        // first press removes italic everywhere; the second finds none and sets it on all three
        // letters.
        RichText& r = fresh("*a*bc");
        r.select(0, 3);
        r.toggleItalic();
        settle();
        QCOMPARE(r.markup(), QString("abc"));
        r.toggleItalic();
        settle();
        QCOMPARE(r.markup(), QString("_abc_"));
        doc_->undo(); // one command, one undo step
        settle();
        QCOMPARE(r.markup(), QString("abc"));
    }

    void strikeThroughRunByRun() {
        RichText& r = fresh("~~a~~b");
        // Unlike italic above, strike flips each run by itself: "a" loses it and "b" gains it in
        // the same press.
        r.select(0, 2);
        r.toggleStrike();
        settle();
        QCOMPARE(r.markup(), QString("a~~b~~"));
    }

    void listsAndTitles_data() {
        // Offsets count document text, list markers included: "a\n2. b\nc" is 1+1+4+1+1 = 8 long,
        // and with bullets on three lines it is 3+1+3+1+3 = 11. Title marks are not in the
        // document, so there the end stays at 5. A selection that ends right at a line's start
        // does not touch that line, and a title goes to the last selected line only.
        QTest::addColumn<QString>("markup");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("once");
        QTest::addColumn<int>("to2"); // the selection's end for the second press: the text has moved
        QTest::addColumn<QString>("twice");
        QTest::newRow("bullets over a numbered line") << "a\n2. b\nc" << 0 << 8 << "Lista"
                                                      << "- a\n- b\n- c" << 11 << "a\nb\nc";
        QTest::newRow("numbers") << "a\nb" << 0 << 3 << "Lista numerada"
                                 << "1. a\n2. b" << 9 << "a\nb";
        QTest::newRow("numbers over bullets") << "- a\n- b" << 0 << 7 << "Lista numerada"
                                              << "1. a\n2. b" << 9 << "a\nb";
        QTest::newRow("a selection ending at a line start") << "a\nb" << 0 << 2 << "Lista"
                                                            << "- a\nb" << 4 << "a\nb";
        QTest::newRow("numbering starts at the first touched line") << "x\na\nb" << 2 << 5 << "Lista numerada"
                                                                    << "x\n1. a\n2. b" << 11 << "x\na\nb";
        QTest::newRow("title on the last of three lines") << "a\nb\nc" << 0 << 5 << "Título"
                                                          << "a\nb\n# c" << 5 << "a\nb\nc";
        QTest::newRow("a title back to body drops bold and italic") << "*a* **b**" << 0 << 0 << "Título"
                                                                    << "# a b" << 0 << "a b";
        QTest::newRow("an empty line gets no title") << "a\n\nb" << 2 << 2 << "Título"
                                                     << "a\n\nb" << 2 << "a\n\nb";
    }

    void listsAndTitles() {
        QFETCH(QString, markup);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, command);
        QFETCH(QString, once);
        QFETCH(int, to2);
        QFETCH(QString, twice);
        RichText& r = fresh(markup);
        // Pressing twice must bring the lines back to body text. The start can be reused because
        // markers are added behind it, but the end has moved and is given again.
        for (const auto& [end, expected] : {std::pair{to, once}, std::pair{to2, twice}}) {
            r.select(from, end);
            if (command == "Lista")
                r.toggleList(true);
            else if (command == "Lista numerada")
                r.toggleList(false);
            else
                r.toggleTitle();
            settle();
            QCOMPARE(r.markup(), expected);
        }
    }

    void listMarkers() {
        // Line starts are at 0, 8, 12 and 18. The second value is the marker's length with its
        // space: 4 for "12. " and 2 for "• ". Four digits are too many for a number marker, and
        // "1.x" lacks the space.
        RichText& r = fresh("1000. x\n1.x\n12. x\n• y");
        using M = RichText::Marker;
        QCOMPARE(r.marker(0).first, M::none);
        QCOMPARE(r.marker(8).first, M::none);
        QCOMPARE(r.marker(12), std::make_pair(M::numbered, 4));
        QCOMPARE(r.marker(18), std::make_pair(M::bullet, 2));
    }

    void linkAddresses() {
        RichText& r = fresh("x y");
        r.select(0, 1);
        // An address without a scheme and one with ftp are both refused, and the text stays as it
        // was. An accepted one is trimmed and its scheme put in lower case.
        QVERIFY(!r.applyLink("exemplo"));
        QVERIFY(!r.applyLink("ftp://x.example"));
        settle();
        QCOMPARE(r.markup(), QString("x y"));
        QVERIFY(r.applyLink("  MAILTO:a@b.example "));
        settle();
        QCOMPARE(r.markup(), QString("[x](mailto:a@b.example) y"));
    }

    // A link shows as one while writing, underlined in the link colour, whether the link button put
    // it there or the body came with it; the text around it does not, and the markup holds only the
    // address.
    void linksAreDrawnAsLinks_data() {
        QTest::addColumn<bool>("applied");
        QTest::newRow("made with the link button") << true;
        QTest::newRow("loaded with the body") << false;
    }
    void linksAreDrawnAsLinks() {
        QFETCH(bool, applied);
        // The words "o site" cover offsets 5 to 11 in either row, because the address is not part
        // of the document text. Offset 7 is therefore inside the link, while 1 and 13 are in the
        // words around it.
        RichText& r = fresh(applied ? "veja o site hoje" : "veja [o site](https://exemplo.com.br/) hoje");
        if (applied) {
            r.select(5, 11);
            QVERIFY(r.applyLink("https://exemplo.com.br/"));
            settle();
        }
        QCOMPARE(r.markup(), QString("veja [o site](https://exemplo.com.br/) hoje"));
        auto formatAt = [&](int position) {
            QTextCursor c(doc_.get());
            c.setPosition(position + 1); // the format of the character before the cursor
            return c.charFormat();
        };
        const QTextCharFormat link = formatAt(7);
        QVERIFY(link.isAnchor());
        QVERIFY(link.fontUnderline());
        // The colour is a property of the document text only. The editor strips foreign colours
        // and underlines, as a later test shows, so it has to tell its own link look from those.
        QCOMPARE(link.foreground().color(), QGuiApplication::palette().color(QPalette::Link));
        for (int plain : {1, 13}) {
            QVERIFY(!formatAt(plain).fontUnderline());
            QVERIFY(!formatAt(plain).isAnchor());
        }
    }

    void everyCommandWaitsWhileAPictureIsStaged() {
        // A held answer keeps the staging unfinished until release(), so the commands in between
        // really meet a busy editor. They are dropped, not queued: the text is still "abc" after
        // settling.
        scripted::script("mail_inline_image_stage", scripted::held(scripted::answer(jsonText(keyA))));
        RichText& r = fresh("abc");
        r.stagePng(pngBytes(), QImage());
        QVERIFY(r.imageBusy());
        r.select(0, 3);
        r.toggleBold();
        r.toggleItalic();
        r.toggleStrike();
        r.toggleList(true);
        r.toggleTitle();
        QVERIFY(!r.applyLink("https://x.example"));
        settle();
        QCOMPARE(r.markup(), QString("abc"));
        QVERIFY(scripted::release("mail_inline_image_stage"));
        QTRY_VERIFY(!r.imageBusy());
    }

    // ---- the editor ----

    void theOwnersEchoDoesNotReload() {
        RichText& r = fresh("abc");
        type("d");
        // cursorRequested stands for a reload here: the editor emits it when it puts the whole
        // text in again.
        QSignalSpy reloads(&r, &RichText::cursorRequested);
        r.setMarkup(r.markup()); // the owner hands back what the editor wrote
        r.setMarkup("abcd");
        QCOMPARE(reloads.count(), 0);
        // The typed "d" can still be undone, which shows that the two echoes left the document
        // alone.
        QVERIFY(doc_->isUndoAvailable());
        r.setMarkup("outro **texto**");
        QCOMPARE(reloads.count(), 1);
        // The caret goes to the end of the visible text: "outro texto" is 5+1+5 = 11, with the
        // bold marks not counted.
        QCOMPARE(reloads.first().first().toInt(), 11);
        QCOMPARE(r.cursorPosition(), 11);
    }

    void coloursAndUnderlinesAreNormalised() {
        RichText& r = fresh("ab");
        QTextCharFormat foreign;
        foreign.setForeground(Qt::red);
        foreign.setFontUnderline(true);
        QTextCursor c(doc_.get());
        c.setPosition(1);
        c.insertText("X", foreign);
        // Watching can start after the insertion because the editor cleans up in a later turn of
        // the event loop, which runs in settle().
        QSignalSpy reloads(&r, &RichText::cursorRequested);
        settle();
        QCOMPARE(r.markup(), QString("aXb"));
        QCOMPARE(reloads.count(), 1); // the whole text again, caret at the end
        QCOMPARE(r.cursorPosition(), 3);
        // It is not enough for the colour to look normal: no piece of text may hold a foreground
        // property at all.
        for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
    }

    void oneLoadPerMissingPicture() {
        // Two references to one key must cost a single request. The picture is then kept by key,
        // so the reload through setMarkup() further down finds it and does not ask again.
        RichText& r = fresh(ref(keyA) + " e " + ref(keyA));
        QTRY_VERIFY(r.hasImage(keyA));
        QCOMPARE(count("mail_inline_image_load"), 1);
        QCOMPARE(argumentsOf("mail_inline_image_load").front(), (Json{{"cid", keyA.toStdString()}}));
        r.setMarkup(ref(keyA) + " outro");
        settle();
        QCOMPARE(count("mail_inline_image_load"), 1);
        QVERIFY(r.imageError().isEmpty());
    }

    void oneFailureAmongSeveral() {
        // One failure for two loads: the other gets the fallback PNG. Which key meets the failure
        // is left open, so the check below only asks that exactly one picture arrived. The success
        // of one must not clear the other's error.
        scripted::script("mail_inline_image_load", scripted::commandFailure("not_found"));
        RichText& r = fresh(ref(keyA) + ref(keyB));
        QTRY_COMPARE(count("mail_inline_image_load"), 2);
        QTRY_VERIFY(r.hasImage(keyB) != r.hasImage(keyA));
        QCOMPARE(r.imageError(), QString("Uma imagem não está disponível neste computador. Apague-a e cole "
                                         "novamente antes de enviar."));
    }

    void aPictureThatIsNoPictureIsNotStored() {
        // Valid as a JSON text, but it does not decode to a picture, so the key has to stay
        // without one.
        scripted::script("mail_inline_image_load", scripted::answer(jsonText("não é base64!")));
        scripted::script("mail_inline_image_load", scripted::answer("null"));
        RichText& r = fresh(ref(keyA));
        QTRY_COMPARE(count("mail_inline_image_load"), 1);
        settle();
        QVERIFY(!r.hasImage(keyA));
    }

    void anErrorStaysWhileAPictureIsInserted() {
        scripted::script("mail_inline_image_load", scripted::commandFailure("not_found"));
        RichText& r = fresh(ref(keyA));
        QTRY_VERIFY(!r.imageError().isEmpty());
        // Held so that the staging is still running when the next load fails; otherwise the order
        // of clearing and setting the error could not be seen.
        scripted::script("mail_inline_image_stage", scripted::held(scripted::answer(jsonText(keyB))));
        r.stagePng(pngBytes(), QImage());
        QVERIFY(r.imageBusy());
        QVERIFY(r.imageError().isEmpty()); // a staging clears it as it starts...
        scripted::script("mail_inline_image_load", scripted::commandFailure("not_found"));
        // The first load failed, so the picture is still missing and is asked for again, meeting
        // the second scripted failure.
        r.loadImages();
        QTRY_VERIFY(!r.imageError().isEmpty());
        r.setMarkup("mudou " + ref(keyA)); // ...but a load while it runs leaves an error standing
        settle();
        QVERIFY(!r.imageError().isEmpty());
        scripted::release("mail_inline_image_stage");
        QTRY_VERIFY(!r.imageBusy());
    }

    // ---- pasting ----

    void aPastedPictureReplacesTheSelectedWord() {
        scripted::script("mail_inline_image_stage", scripted::answer(jsonText(keyA)));
        RichText& r = fresh("um dois três");
        // Offsets 3 to 7 are the word "dois"; the spaces on both sides are outside the selection
        // and have to survive.
        r.select(3, 7);
        QImage picture(10, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        r.pasteImage(picture);
        QTRY_VERIFY(!r.imageBusy());
        settle();
        QCOMPARE(r.markup(), "um " + ref(keyA) + " três");
        QVERIFY(r.hasImage(keyA));
        QCOMPARE(count("mail_inline_image_load"), 0); // its picture is already here
        // Typing right after the picture is plain text, with no picture link.
        type("x");
        // The picture is one character at offset 3, so the caret has to stand at 4. An insertion
        // there would take over the picture's own format, and the "x" would be written as part of
        // it.
        QCOMPARE(r.markup(), "um " + ref(keyA) + "x três");
        const auto args = argumentsOf("mail_inline_image_stage");
        QCOMPARE(args.size(), size_t(1));
        // Decoding the argument again shows that the engine got the pasted image as base64 of a
        // readable picture with its size unchanged.
        QVERIFY(QImage::fromData(QByteArray::fromBase64(QByteArray::fromStdString(args[0]["data"]))).size() ==
                QSize(10, 10));
    }

    void thePictureLimit() {
        RichText& r = fresh("a");
        // The limit itself is still allowed and one byte more is refused, before the engine is
        // asked. The bytes need not be a PNG, because this check looks at their number alone.
        r.stagePng(QByteArray(attachmentLimitBytes + 1, 'x'), QImage());
        QCOMPARE(r.imageError(), attachmentErrorMessage("attachment_too_large"));
        QVERIFY(!r.imageBusy());
        QCOMPARE(count("mail_inline_image_stage"), 0);
        scripted::script("mail_inline_image_stage", scripted::answer(jsonText(keyA)));
        r.stagePng(QByteArray(attachmentLimitBytes, 'x'), QImage());
        QTRY_COMPARE(count("mail_inline_image_stage"), 1);
        QTRY_VERIFY(!r.imageBusy());
    }

    void stagingFailures_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("blocked") << 0
                                 << "Este tipo de arquivo não pode ser anexado (programas e scripts são "
                                    "bloqueados pelos provedores).";
        QTest::newRow("empty") << 1 << "O arquivo está vazio.";
        QTest::newRow("another code") << 2 << "Não foi possível anexar este arquivo. Tente de novo.";
        QTest::newRow("not a text") << 3 << "Não foi possível colar esta imagem. Tente novamente.";
    }

    void stagingFailures() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        // The position in this list is the row's kind, so the order matters. The last reply is no
        // failure but a number where a key is expected, and it has its own message about pasting.
        const scripted::Reply replies[] = {
            scripted::commandFailure("attachment_blocked"), scripted::commandFailure("attachment_empty"),
            scripted::commandFailure("storage_failed"), scripted::answer("42")};
        scripted::script("mail_inline_image_stage", replies[kind]);
        RichText& r = fresh("texto");
        // The caret is put at the end, where the failed picture would have gone and where the
        // later "!" must land.
        r.select(5, 5);
        r.stagePng(pngBytes(), QImage());
        QTRY_VERIFY(!r.imageBusy());
        QCOMPARE(r.imageError(), message);
        QCOMPARE(r.markup(), QString("texto"));
        type("!"); // editable again
        QCOMPARE(r.markup(), QString("texto!"));
    }

    void pastedTextIsPlain() {
        RichText& r = fresh("a **negrito**");
        // Between "a" and the space, in plain text: the pasted "x" must not take on the bold that
        // follows, nor the one in the HTML.
        r.select(1, 1);
        QMimeData styled;
        styled.setHtml("<b>x</b><img src=\"http://127.0.0.1:9/x.png\">");
        styled.setText("x");
        r.pasteMimeData(&styled);
        settle();
        QCOMPARE(r.markup(), QString("ax **negrito**"));
        QVERIFY(doc_->allFormats().size() > 0);
        // The HTML version carries an image as well; looking through the formats shows that none
        // of it reached the document.
        for (const auto& format : doc_->allFormats())
            QVERIFY(!format.isImageFormat());
        QMimeData empty;
        r.pasteMimeData(&empty);
        r.dropText(QString());
        settle();
        QCOMPARE(r.markup(), QString("ax **negrito**"));
        // Nothing was sent to the engine in the whole test, neither for the picture in the HTML
        // nor for the two empty pastes.
        QCOMPARE(scripted::calls().size(), size_t(0));
    }

    // ---- a composed body's pictures ----

    void composedPicturesLoadOncePerId() {
        ComposedMessagePictures pictures;
        pictures.setBodyText(ref(keyA)); // no client yet: nothing is asked
        settle();
        QCOMPARE(count("mail_inline_image_load"), 0);
        pictures.setClient(EngineClient(engine_));
        pictures.setBodyText(QString());
        settle();
        QCOMPARE(count("mail_inline_image_load"), 0); // an empty body asks for nothing
        // Meant for the first load only. Pictures are asked for in the order of the body, so the
        // null goes to keyB and keyA gets the fallback PNG.
        scripted::script("mail_inline_image_load", scripted::answer("null"));
        pictures.setBodyText("a " + ref(keyB) + " b " + ref(keyA) + ref(keyA));
        QTRY_VERIFY(pictures.hasImage(keyA));
        settle();
        QVERIFY(!pictures.hasImage(keyB));            // null stays the placeholder
        QCOMPARE(count("mail_inline_image_load"), 2); // the repeated id is not asked again
        const QVariantList rows = pictures.pieces();
        // A repeated picture is loaded once but still shown twice: "a ", keyB, " b ", keyA and
        // keyA again make five pieces.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].toMap().value("html").toString(), QString("a "));
        QCOMPARE(rows[1].toMap().value("cid").toString(), keyB);
    }

    void aPasteWhileBusyIsIgnored() {
        scripted::script("mail_inline_image_stage", scripted::held(scripted::answer(jsonText(keyA))));
        RichText& r = fresh("a");
        r.stagePng(pngBytes(), QImage());
        QMimeData text;
        text.setText("b");
        r.pasteMimeData(&text);
        r.stagePng(pngBytes(), QImage());
        settle();
        // The text and the second picture were both dropped while the first was held; nothing
        // waits to be pasted later.
        QCOMPARE(count("mail_inline_image_stage"), 1);
        QCOMPARE(r.markup(), QString("a"));
        scripted::release("mail_inline_image_stage");
        QTRY_VERIFY(!r.imageBusy());
    }
};

} // namespace rich_text

// The .moc include that follows is needed because a Q_OBJECT class is defined in this .cpp, and it
// must come after the class.
CORVELLA_QTEST_MAIN(runRichTextTests, rich_text::RichTextTest)
#include "RichTextTest.moc"
