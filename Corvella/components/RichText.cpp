/*
 * Keeps a QTextDocument and a markup string in step, in both directions. Markup from the owner is
 * parsed into runs and rebuilt in the document by load. Edits come back through onContentsChange,
 * which records ranges and queues settleNow; there formats are corrected and the markup is written
 * out again. Formatting commands and pastes change the document through cursors and so take the
 * same route. Pictures stand in the text as cid: names, their pixels loaded or staged through the
 * client. While editing_ is set, the document's change reports are ignored, so this object's own
 * rebuilding and rescaling do not settle again.
 */
#include "components/RichText.h"

#include "model/AppModel.h"
#include "model/mail/OperationRecords.h"
#include "model/session/Commands.h"
#include "model/text/SendTexts.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

namespace corvella::app {

namespace {

const QString missingPicture = QStringLiteral(
    "Uma imagem não está disponível neste computador. Apague-a e cole novamente antes de enviar.");
const QString pasteFailed = QStringLiteral("Não foi possível colar esta imagem.");
const QString stagingFailed = QStringLiteral("Não foi possível colar esta imagem. Tente novamente.");

// Each block's markup, kept until the block changes (its revision moves, or a change reported by the
// document touches it: format changes keep the revision).
struct BlockMarkup : QTextBlockUserData {
    int revision = -1;
    // Starts false, so a new entry is filled before it is used; settleNow clears it for the blocks
    // a change touched.
    bool valid = false;
    QString markup;
    // Keys of the block's pictures in text order, repeats included; imageKeys drops the repeats.
    std::vector<QString> keys;
};

// A link is drawn as one while writing: underlined, in the link colour. Only the address is part
// of the body; the look is left out when the body is read back.
void drawAsLink(QTextCharFormat& format) {
    format.setFontUnderline(true);
    format.setForeground(QGuiApplication::palette().color(QPalette::Link));
}

// True when the format carries nothing beyond what drawAsLink sets: no background, no colour or
// the palette's link colour, and no underline or a single one. A link that arrives in red fails
// this and counts as foreign style.
bool linkLook(const QTextCharFormat& format) {
    return !format.hasProperty(QTextFormat::BackgroundBrush) &&
           (!format.hasProperty(QTextFormat::ForegroundBrush) ||
            format.foreground() == QBrush(QGuiApplication::palette().color(QPalette::Link))) &&
           (format.underlineStyle() == QTextCharFormat::NoUnderline ||
            format.underlineStyle() == QTextCharFormat::SingleUnderline);
}

// DemiBold counts too, so title text reads as bold in toggleFont; blockRuns rules titles out
// before it asks.
bool isBoldWeight(const QTextCharFormat& format) {
    return format.fontWeight() >= QFont::DemiBold;
}

// A grey frame with a sun and a hill: what a picture shows until it arrives.
QImage placeholderPicture() {
    // Painted on the first call and kept. QImage shares its pixels between copies, so handing it
    // out by value is cheap. Its 80 by 60 size is also the size pictureFormat works from until the
    // real picture is there.
    static const QImage picture = [] {
        QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(140, 140, 140), 2));
        p.setBrush(QColor(235, 235, 235));
        p.drawRoundedRect(QRectF(4, 4, 72, 52), 6, 6);
        p.setBrush(QColor(160, 160, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(56, 20), 6, 6);
        p.drawPolygon(QPolygonF({QPointF(12, 50), QPointF(32, 26), QPointF(48, 50)}));
        return image;
    }();
    return picture;
}

} // namespace

RichText::RichText(QObject* parent) : QObject(parent) {}
RichText::~RichText() = default;

void RichText::setTextDocument(QQuickTextDocument* document) {
    if (document == quickDocument_)
        return;
    quickDocument_ = document;
    setDocument(document ? document->textDocument() : nullptr);
    Q_EMIT textDocumentChanged();
}

// The old document is disconnected first, or its later changes would still be recorded here as
// changes of the new one. With a null document markup_ stays, ready for the next document to show.
void RichText::setDocument(QTextDocument* document) {
    if (document_)
        disconnect(document_, nullptr, this, nullptr);
    document_ = document;
    if (!document_)
        return;
    // The document reports its changes only once it has a layout (a text area's always has one).
    document_->documentLayout();
    connect(document_, &QTextDocument::contentsChange, this, &RichText::onContentsChange);
    // An editor that comes on screen shows the markup it is given, caret at the end.
    load(markup_);
}

// Pictures still missing are asked for again once the model changes, because an earlier pass may
// have run without a client and left placeholders.
void RichText::setAppModelObject(QObject* model) {
    if (!appModel_.take(model, [this](AppModel& app) { client_ = app.client(); }))
        return;
    Q_EMIT appModelChanged();
    if (document_)
        loadImages();
}

void RichText::setMarkup(const QString& markup) {
    if (markup == markup_)
        return;
    // Stored even when there is no document yet; setDocument loads it later.
    markup_ = markup;
    Q_EMIT markupChanged();
    // What this object wrote last comes back from the owner: nothing to rebuild.
    if (synced_ && *synced_ == markup)
        return;
    if (document_)
        load(markup);
}

void RichText::setSelectionStart(int position) {
    if (position == selectionStart_)
        return;
    selectionStart_ = position;
    Q_EMIT selectionChanged();
}

void RichText::setSelectionEnd(int position) {
    if (position == selectionEnd_)
        return;
    selectionEnd_ = position;
    Q_EMIT selectionChanged();
}

void RichText::setCursorPosition(int position) {
    if (position == cursorPosition_)
        return;
    // A format chosen at position 5 is dropped when the caret goes to 9. When typing moves the
    // caret from 5 to 6, the range recorded by onContentsChange keeps the format until settleNow
    // has applied it.
    cursorPosition_ = position;
    // Moving the caret elsewhere forgets a chosen format, unless typed text is on its way to it.
    if (pending_ && position != pendingAt_ && !pendingRange_)
        pending_.reset();
    Q_EMIT selectionChanged();
}

// The ends may come in either order, and the caret goes to the second one: select(8, 3) gives the
// selection 3 to 8 with the caret at 3. Only the fields here change; callers that must move the
// visible caret also emit cursorRequested.
void RichText::select(int start, int end) {
    setSelectionStart(std::min(start, end));
    setSelectionEnd(std::max(start, end));
    setCursorPosition(end);
}

void RichText::setAvailableWidth(qreal width) {
    if (qFuzzyCompare(width, width_))
        return;
    width_ = width;
    Q_EMIT availableWidthChanged();
    // Pictures are scaled again only when the width moved by more than a pixel, so that the editor's
    // growth and the layout do not chase each other.
    if (std::abs(width_ - renderedWidth_) > 1) {
        // The comparison is with the width last drawn for, not the last one reported, so small
        // steps add up: from 300, a move to 300.6 leaves the pictures alone and the next to 301.2
        // rescales them.
        renderedWidth_ = width_;
        resizePictures(std::nullopt);
    }
}

bool RichText::isEmpty() const {
    return !document_ || document_->isEmpty();
}

qreal RichText::baseSize() const {
    // pointSizeF is -1 for a font sized in pixels, so the application font is tried next, and 10
    // points stand in when that has no point size either.
    qreal size = document_ ? document_->defaultFont().pointSizeF() : -1;
    if (size <= 0)
        size = QGuiApplication::font().pointSizeF();
    return size > 0 ? size : 10;
}

// The steps match the sizes formatOf sets. With a base of 10 points, 14 and above is level 2, 12
// up to 14 is level 1, and 11.5 is body text. Text without a size of its own is body text too.
int RichText::titleLevel(const QTextCharFormat& format) const {
    if (!format.hasProperty(QTextFormat::FontPointSize))
        return 0;
    const qreal b = baseSize();
    const qreal size = format.fontPointSize();
    return size >= b + 4 ? 2 : size >= b + 2 ? 1 : 0;
}

// Weight, italic and strike are set even when they are off, so the result can replace another
// format entirely. A title ignores run.bold, as its weight is already fixed.
QTextCharFormat RichText::formatOf(const RichRun& run) const {
    QTextCharFormat f;
    if (run.title > 0) {
        f.setFontPointSize(baseSize() + (run.title == 2 ? 4 : 2));
        f.setFontWeight(QFont::DemiBold);
    } else {
        f.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
    }
    f.setFontItalic(run.italic);
    f.setFontStrikeOut(run.strike);
    if (run.link) {
        f.setAnchor(true);
        f.setAnchorHref(*run.link);
        drawAsLink(f);
    }
    return f;
}

// Scales a picture down to the editor's width, at most 320 wide and 200 high, and never up. At a
// width of 400 the limit is min(390, 320) = 320: a 1600 by 1200 picture gets scale 0.2 from its
// width, then 1/6 from its height, and is drawn about 267 by 200. An unset width counts as 330,
// and the limit does not go below 60.
QTextImageFormat RichText::pictureFormat(const QString& key) const {
    const auto found = images_.find(key);
    const QImage picture = found != images_.end() ? found->second : placeholderPicture();
    const qreal available = std::max((width_ > 0 ? width_ : 330) - 10, qreal(60));
    const qreal limit = std::min(available, qreal(320));
    const qreal w = picture.width();
    const qreal h = picture.height();
    qreal scale = 1;
    if (w >= 1)
        scale = std::min(scale, limit / w);
    if (h >= 1)
        scale = std::min(scale, 200 / h);
    QTextImageFormat f;
    f.setName(QStringLiteral("cid:") + key);
    f.setWidth(w * scale);
    f.setHeight(h * scale);
    return f;
}

// The resource name must be the same cid: name that pictureFormat gives the image, or the layout
// would not find it. Adding it again under that name replaces the placeholder once images_ holds
// the real picture.
void RichText::addPicture(const QString& key) {
    const auto found = images_.find(key);
    document_->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("cid:") + key),
                           found != images_.end() ? found->second : placeholderPicture());
}

void RichText::load(const QString& markup) {
    synced_ = markup;
    // The waiting format and ranges hold positions in the text about to be removed, so they go
    // before the rebuild.
    pending_.reset();
    pendingRange_.reset();
    dirty_.reset();
    if (!document_)
        return;
    // Stays set until after endEditBlock, because the document reports the grouped change only
    // when the block closes; cleared earlier, the load would be taken for typing.
    editing_ = true;
    renderedWidth_ = width_;
    QTextCursor c(document_);
    c.beginEditBlock();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    // Removing all the text still leaves one block, and its old formats would otherwise carry over
    // into the new text.
    c.setBlockFormat(QTextBlockFormat());
    c.setCharFormat(formatOf(RichRun{}));
    for (const RichRun& run : RichMarkup::attributed(markup)) {
        // A run that is exactly one newline becomes a block break, the counterpart of
        // documentMarkup, which puts one newline between blocks.
        if (run.text == u'\n') {
            c.insertBlock(QTextBlockFormat(), formatOf(RichRun{}));
        } else if (const auto key = run.imageKey()) {
            addPicture(*key);
            c.insertImage(pictureFormat(*key));
        } else {
            c.insertText(run.text, formatOf(run));
        }
    }
    c.endEditBlock();
    editing_ = false;
    // The loaded text is where undo starts.
    document_->clearUndoRedoStacks();
    // characterCount includes the final paragraph separator, so the last caret position is one
    // less: "ab" counts 3 and ends at 2.
    const int end = document_->characterCount() - 1;
    select(end, end);
    Q_EMIT cursorRequested(end);
    if (wasEmpty_ != isEmpty()) {
        wasEmpty_ = isEmpty();
        Q_EMIT emptyChanged();
    }
    // Markup that is not in the written form (a "* item") goes back to the owner written.
    writeMarkup();
    loadImages();
}

// Only widens the recorded ranges; the work waits for settleNow. Three characters added at 5 and
// then two at 20 give the dirty range 5 to 22. A pure removal marks its position as dirty but
// records no pendingRange_, since there is no new text to format.
void RichText::onContentsChange(int position, int removed, int added) {
    if (editing_)
        return;
    const int end = position + std::max(added, 0);
    dirty_ = dirty_ ? std::pair{std::min(dirty_->first, position), std::max(dirty_->second, end)}
                    : std::pair{position, end};
    if (added > 0 && removed >= 0) {
        // The text typed at the caret takes the chosen format; text typed after a picture never
        // continues it.
        pendingRange_ = pendingRange_ ? std::pair{std::min(pendingRange_->first, position),
                                                  std::max(pendingRange_->second, end)}
                                      : std::pair{position, end};
    }
    scheduleSettle();
}

// Several changes before control returns to the event loop share one queued call; settleQueued_ is
// what folds them together.
void RichText::scheduleSettle() {
    if (settleQueued_)
        return;
    settleQueued_ = true;
    // The document is not edited from inside its own change signal.
    QMetaObject::invokeMethod(this, &RichText::settleNow, Qt::QueuedConnection);
}

// Works through the recorded ranges in a fixed order: correct the formats of new text, mark
// touched blocks as stale, look for foreign style, then write the markup and load pictures. It may
// be called directly to settle at once; the queued call that follows then finds the flag cleared
// and does nothing.
void RichText::settleNow() {
    if (!settleQueued_)
        return;
    settleQueued_ = false;
    if (!document_)
        return;
    const int length = document_->characterCount() - 1;
    if (pendingRange_) {
        // The text may have become shorter since the range was recorded, so both ends are brought
        // back inside it.
        const int from = std::clamp(pendingRange_->first, 0, length);
        const int to = std::clamp(pendingRange_->second, from, length);
        editing_ = true;
        QTextCursor c(document_);
        // Joins the edit that caused this, so that one undo takes back the typed text and its
        // format together.
        c.joinPreviousEditBlock();
        for (QTextBlock b = document_->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Only the part of the fragment inside the range is touched. For a fragment from 0
                // to 10 and a range from 4 to 6, just 4 to 6 gets the new format.
                const int fs = std::max(f.position(), from);
                const int fe = std::min(f.position() + f.length(), to);
                if (fs >= fe)
                    continue;
                QTextCharFormat format = f.charFormat();
                const bool picture = format.isImageFormat();
                // The cid: scheme names pictures here, so ordinary text that carries such an
                // address loses the link below.
                const bool cidLink = format.anchorHref().startsWith(QLatin1String("cid:"));
                if (!pending_ && !picture && !cidLink)
                    continue;
                if (picture) {
                    // Typed characters that took a picture's format become text again; the picture
                    // itself (one U+FFFC) stays.
                    const QString text = f.text().mid(fs - f.position(), fe - fs);
                    if (text == QString(text.size(), objectReplacement))
                        continue;
                    format = formatOf(RichRun{});
                } else if (cidLink) {
                    format.setAnchor(false);
                    format.clearProperty(QTextFormat::AnchorHref);
                }
                // A chosen format replaces the whole format and so overrides both corrections
                // above.
                if (pending_)
                    format = *pending_;
                c.setPosition(fs);
                c.setPosition(fe, QTextCursor::KeepAnchor);
                c.setCharFormat(format);
            }
        }
        c.endEditBlock();
        editing_ = false;
        pendingRange_.reset();
        pending_.reset();
    }
    if (dirty_) {
        // A change of formats alone leaves a block's revision as it was: its written form is read again.
        for (QTextBlock b = document_->findBlock(dirty_->first);
             b.isValid() && b.position() <= dirty_->second; b = b.next())
            if (auto* cache = static_cast<BlockMarkup*>(b.userData()))
                cache->valid = false;
    }
    if (dirty_ &&
        hasForeignStyle(std::clamp(dirty_->first, 0, length), std::clamp(dirty_->second, 0, length))) {
        // Colours and underlines cannot be written: the whole text goes to its markup form.
        const QString written = documentMarkup();
        // load also puts the caret at the end, clears the undo history and resets the recorded
        // ranges, which is why the steps below are skipped.
        load(written);
        if (markup_ != written) {
            markup_ = written;
            Q_EMIT markupChanged();
        }
        return;
    }
    dirty_.reset();
    if (wasEmpty_ != isEmpty()) {
        wasEmpty_ = isEmpty();
        Q_EMIT emptyChanged();
    }
    writeMarkup();
    loadImages();
}

// Whole blocks are examined, even where the range covers only part of one. Any text colour or
// background counts, whatever its value, and so does any underline, except on a link that has just
// the link look.
bool RichText::hasForeignStyle(int from, int to) const {
    for (QTextBlock b = document_->findBlock(from); b.isValid() && b.position() <= to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A link's own look is drawn here, not brought in.
            if (f.isAnchor() && !f.anchorHref().isEmpty() && linkLook(f))
                continue;
            if (f.hasProperty(QTextFormat::ForegroundBrush) || f.hasProperty(QTextFormat::BackgroundBrush) ||
                f.fontUnderline() || f.underlineStyle() != QTextCharFormat::NoUnderline)
                return true;
        }
    return false;
}

RichRuns RichText::blockRuns(const QTextBlock& block) const {
    RichRuns runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat f = fragment.charFormat();
        if (f.isImageFormat()) {
            const QString name = f.toImageFormat().name();
            // Equal pictures side by side share one fragment, so each U+FFFC in it becomes a run
            // of its own: two copies of a picture in a row give two runs.
            for (qsizetype i = 0; i < fragment.text().size(); ++i) {
                RichRun picture{QString(objectReplacement)};
                // A picture whose name is not a valid cid: address is kept as a bare U+FFFC
                // without a link.
                if (name.startsWith(QLatin1String("cid:")) && QUrl(name).isValid())
                    picture.link = name;
                runs.push_back(std::move(picture));
            }
            continue;
        }
        RichRun run;
        run.text = fragment.text();
        // A soft line break inside a block is written like the end of a block, so the markup does
        // not tell the two apart.
        run.text.replace(QChar::LineSeparator, u'\n');
        run.title = titleLevel(f);
        // Titles are drawn in DemiBold; without the title test each of them would be written as
        // bold as well.
        run.bold = run.title == 0 && isBoldWeight(f);
        run.italic = f.fontItalic();
        run.strike = f.fontStrikeOut();
        if (f.isAnchor() && !f.anchorHref().isEmpty())
            run.link = f.anchorHref();
        runs.push_back(std::move(run));
    }
    return runs;
}

// Returns the kept markup while the entry is valid and the revision matches, so a keystroke costs
// a new reading of its own block only. The cast relies on BlockMarkup being the one kind of user
// data set on this document's blocks.
QString RichText::blockMarkup(const QTextBlock& block) {
    auto* cache = static_cast<BlockMarkup*>(block.userData());
    if (cache && cache->valid && cache->revision == block.revision())
        return cache->markup;
    if (!cache) {
        cache = new BlockMarkup;
        // setUserData is not const, so it is called on a copy of the handle, which refers to the
        // same block. The document takes ownership and deletes the entry with the block.
        QTextBlock(block).setUserData(cache);
    }
    // Markup and picture keys come from the same runs, so the two always agree.
    const RichRuns runs = blockRuns(block);
    cache->markup = RichMarkup::markup(runs);
    cache->keys.clear();
    for (const RichRun& run : runs)
        if (const auto key = run.imageKey())
            cache->keys.push_back(*key);
    cache->revision = block.revision();
    cache->valid = true;
    return cache->markup;
}

QString RichText::documentMarkup() {
    if (!document_)
        return QString();
    QString out;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
        if (b != document_->begin())
            out += u'\n';
        out += blockMarkup(b);
    }
    return out;
}

void RichText::writeMarkup() {
    const QString written = documentMarkup();
    // synced_ and markup_ are both up to date before the signal goes out, so an owner that assigns
    // the text straight back ends at setMarkup's first check and nothing is rebuilt.
    synced_ = written;
    if (written == markup_)
        return;
    markup_ = written;
    Q_EMIT markupChanged();
}

// Each key once, in order of first appearance. Needs a document; callers check for one first.
std::vector<QString> RichText::imageKeys() {
    std::vector<QString> keys;
    std::set<QString> seen;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next()) {
        // Called for its effect: it makes sure the block has a current entry, which the next line
        // reads without a null check.
        blockMarkup(b);
        for (const QString& key : static_cast<BlockMarkup*>(b.userData())->keys)
            if (seen.insert(key).second)
                keys.push_back(key);
    }
    return keys;
}

void RichText::setImageBusy(bool busy) {
    if (busy == imageBusy_)
        return;
    imageBusy_ = busy;
    Q_EMIT imageBusyChanged();
}

void RichText::setImageError(const QString& error) {
    if (error == imageError_)
        return;
    imageError_ = error;
    Q_EMIT imageErrorChanged();
}

void RichText::loadImages() {
    if (!document_)
        return;
    // Each pass starts with no message, and a picture that still fails sets it again. While a
    // picture is being staged the message is left to stagePng.
    if (!imageBusy_)
        setImageError(QString());
    const quint64 pass = ++loadPass_;
    std::vector<QString> missing;
    // Only loaded or staged pictures are in images_, so a key that failed before is asked for
    // again on every later pass.
    for (const QString& key : imageKeys())
        if (!images_.count(key))
            missing.push_back(key);
    if (missing.empty())
        return;
    // One command at a time; a newer pass (the markup changed again) takes over.
    auto next = std::make_shared<std::function<void(size_t)>>();
    *next = [this, pass, missing, weakNext = std::weak_ptr(next)](size_t i) {
        // An older chain stops here before its next command. A reply already on its way is still
        // used, as the picture it brings is good for any pass.
        if (pass != loadPass_ || i >= missing.size())
            return;
        const QString key = missing[i];
        // The function holds only a weak pointer to itself, since a strong one would form a cycle
        // that is never freed. The reply handler captures this strong one, which keeps the chain
        // alive between commands.
        auto self = weakNext.lock();
        // The picture may have arrived since the list was made, through staging or a reply to an
        // older pass.
        if (images_.count(key)) {
            (*self)(i + 1);
            return;
        }
        if (!client_) {
            setImageError(missingPicture);
            (*self)(i + 1);
            return;
        }
        client_->call(command::mail_inline_image_load(), {{QStringLiteral("cid"), key}}, this,
                      [this, key, i, self](CallResult reply) {
                          // A failed call is turned into a failed decode, so the one test below
                          // covers both.
                          const auto text =
                              reply ? decodeText(*reply) : Decoded<QString>(std::unexpected(DecodeError{}));
                          if (!text) {
                              setImageError(missingPicture);
                          } else {
                              // Malformed Base64 fails as a whole instead of giving partial bytes.
                              // Data that cannot be read as a picture leaves the placeholder in
                              // the text.
                              const auto bytes = QByteArray::fromBase64Encoding(
                                  text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                              QImage picture;
                              if (bytes && !bytes.decoded.isEmpty() && picture.loadFromData(bytes.decoded)) {
                                  // Stored first, because addPicture and resizePictures both look
                                  // the key up in images_.
                                  images_[key] = picture;
                                  addPicture(key);
                                  resizePictures(key);
                              }
                          }
                          (*self)(i + 1);
                      });
    };
    (*next)(0);
}

// Gives the cid: pictures a fresh size, all of them when no key is passed. Setting the format also
// makes the layout draw the pictures again, which is how a loaded one takes the placeholder's
// place.
void RichText::resizePictures(const std::optional<QString>& onlyKey) {
    if (!document_)
        return;
    editing_ = true;
    QTextCursor c(document_);
    bool opened = false;
    for (QTextBlock b = document_->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            const QString name = f.charFormat().toImageFormat().name();
            if (!name.startsWith(QLatin1String("cid:")))
                continue;
            const QString key = name.mid(4);
            if (onlyKey && key != *onlyKey)
                continue;
            // The edit is opened at the first match, so a text without matching pictures is not
            // edited at all. Joining the previous edit keeps rescaling from becoming an undo step
            // of its own.
            if (!opened) {
                c.joinPreviousEditBlock();
                opened = true;
            }
            c.setPosition(f.position());
            c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(pictureFormat(key));
        }
    if (opened)
        c.endEditBlock();
    editing_ = false;
}

// A cursor reports the format of the character before it, so the one at position is read from
// position + 1.
QTextCharFormat RichText::formatAt(int position) const {
    QTextCursor c(document_);
    c.setPosition(std::clamp(position + 1, 0, document_->characterCount() - 1));
    return c.charFormat();
}

// The format the next typed character should have: the one chosen for this very caret position,
// else that of the character before it. After a picture it is plain body text, so that the
// picture's format is not carried on.
QTextCharFormat RichText::typingFormat() const {
    if (pending_ && pendingAt_ == cursorPosition_)
        return *pending_;
    QTextCursor c(document_);
    c.setPosition(std::clamp(cursorPosition_, 0, document_->characterCount() - 1));
    QTextCharFormat f = c.charFormat();
    if (f.isImageFormat() || f.anchorHref().startsWith(QLatin1String("cid:")))
        return formatOf(RichRun{});
    return f;
}

// The first selected character decides for the whole selection: if it is bold, all of it becomes
// normal. With a bare caret the document is not edited; the choice waits in pending_ until
// settleNow gives it to the typed text.
void RichText::toggleFont(bool bold) {
    if (!document_ || imageBusy_)
        return;
    const bool caret = selectionStart_ == selectionEnd_;
    const QTextCharFormat reference = caret ? typingFormat() : formatAt(selectionStart_);
    const bool on = bold ? isBoldWeight(reference) : reference.fontItalic();
    QTextCharFormat change;
    if (bold)
        change.setFontWeight(on ? QFont::Normal : QFont::Bold);
    else
        change.setFontItalic(!on);
    if (caret) {
        QTextCharFormat next = reference;
        next.merge(change);
        pending_ = next;
        pendingAt_ = cursorPosition_;
        return;
    }
    QTextCursor c(document_);
    c.setPosition(selectionStart_);
    c.setPosition(selectionEnd_, QTextCursor::KeepAnchor);
    // Merging sets only the property in change, so links, strikes and title sizes inside the
    // selection stay.
    c.mergeCharFormat(change);
}

void RichText::toggleStrike() {
    if (!document_ || imageBusy_)
        return;
    if (selectionStart_ == selectionEnd_) {
        QTextCharFormat next = typingFormat();
        next.setFontStrikeOut(!next.fontStrikeOut());
        pending_ = next;
        pendingAt_ = cursorPosition_;
        return;
    }
    // Each run is toggled by itself.
    std::vector<std::tuple<int, int, bool>> pieces;
    // The pieces are collected before anything changes, because new formats split and join the
    // fragments being walked. With "ab" struck and "cd" not, the result is "ab" plain and "cd"
    // struck.
    for (QTextBlock b = document_->findBlock(selectionStart_); b.isValid() && b.position() < selectionEnd_;
         b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int fs = std::max(f.position(), selectionStart_);
            const int fe = std::min(f.position() + f.length(), selectionEnd_);
            if (fs < fe)
                pieces.emplace_back(fs, fe, f.charFormat().fontStrikeOut());
        }
    QTextCursor c(document_);
    c.beginEditBlock();
    for (const auto& [from, to, struck] : pieces) {
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        QTextCharFormat change;
        change.setFontStrikeOut(!struck);
        c.mergeCharFormat(change);
    }
    c.endEditBlock();
}

// Start positions of the blocks the selection touches; a bare caret gives its own line. A
// selection that ends right at the start of a line leaves that line out: with lines at 0, 4 and 8,
// selecting 2 to 8 gives 0 and 4.
std::vector<int> RichText::lineStarts() const {
    std::vector<int> starts;
    if (!document_)
        return starts;
    const int length = document_->characterCount() - 1;
    const int lower = std::clamp(std::min(selectionStart_, selectionEnd_), 0, length);
    const int upper = std::clamp(std::max(selectionStart_, selectionEnd_), 0, length);
    QTextBlock b = document_->findBlock(lower);
    starts.push_back(b.position());
    for (b = b.next(); b.isValid() && b.position() < upper && b.position() < length; b = b.next())
        starts.push_back(b.position());
    return starts;
}

// Recognises a list marker by its text and returns its length with the space. Six characters are
// enough, as the longest marker, "999. ", has five. "12. x" gives numbered and 4; "1234. x" and
// "1." with no space after it are plain text.
std::pair<RichText::Marker, int> RichText::marker(int lineStart) const {
    const QString text = document_->findBlock(lineStart).text().left(6);
    if (text.startsWith(QStringLiteral("\u2022 ")))
        return {Marker::bullet, 2};
    int n = 0;
    while (n < text.size() && text[n].isNumber())
        ++n;
    if (n >= 1 && n <= 3 && n + 1 < text.size() && text[n] == u'.' && text[n + 1] == u' ')
        return {Marker::numbered, n + 2};
    return {Marker::none, 0};
}

void RichText::toggleList(bool bulleted) {
    if (!document_ || imageBusy_)
        return;
    const std::vector<int> starts = lineStarts();
    if (starts.empty())
        return;
    const Marker wanted = bulleted ? Marker::bullet : Marker::numbered;
    // Markers are taken away only if every line already has the wanted kind. In a mixed selection
    // each line loses what it has and gets the wanted one, so existing numbers are counted afresh
    // from 1.
    const bool removing =
        std::all_of(starts.begin(), starts.end(), [&](int s) { return marker(s).first == wanted; });
    QTextCursor c(document_);
    c.beginEditBlock();
    // Runs from the last line to the first, so that inserting or removing text does not shift the
    // starts still to be handled.
    for (int n = int(starts.size()) - 1; n >= 0; --n) {
        const int start = starts[size_t(n)];
        const auto [kind, length] = marker(start);
        if (kind != Marker::none) {
            c.setPosition(start);
            c.setPosition(start + length, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        if (!removing) {
            c.setPosition(start);
            c.insertText(bulleted ? QStringLiteral("\u2022 ") : QString::number(n + 1) + QStringLiteral(". "),
                         formatOf(RichRun{}));
        }
    }
    c.endEditBlock();
}

// Works on one line, the last that the selection touches. Its first fragment decides the
// direction, and a title of either level is turned back into body text.
void RichText::toggleTitle() {
    if (!document_ || imageBusy_)
        return;
    const std::vector<int> starts = lineStarts();
    if (starts.empty())
        return;
    const QTextBlock line = document_->findBlock(starts.back());
    const int from = line.position();
    // A block's length includes its separator, so an empty line has length 1 and gives to equal to
    // from.
    const int to = from + line.length() - 1;
    if (to <= from)
        return; // an empty line stays as it is
    const bool isTitle = titleLevel(line.begin().fragment().charFormat()) > 0;
    std::vector<std::pair<int, int>> pieces;
    for (auto it = line.begin(); !it.atEnd(); ++it)
        pieces.emplace_back(it.fragment().position(), it.fragment().position() + it.fragment().length());
    QTextCursor c(document_);
    c.beginEditBlock();
    for (const auto& [fs, fe] : pieces) {
        c.setPosition(fs);
        c.setPosition(fe, QTextCursor::KeepAnchor);
        QTextCharFormat f = formatAt(fs);
        if (f.isImageFormat())
            continue;
        if (isTitle) {
            // Body text again: the title's size and weight go, and so do bold and italic.
            f.clearProperty(QTextFormat::FontPointSize);
            f.setFontWeight(QFont::Normal);
        } else {
            // The step for level 2; level 1 arises only from loaded markup or text of a matching
            // size.
            f.setFontPointSize(baseSize() + 4);
            f.setFontWeight(QFont::DemiBold);
        }
        f.setFontItalic(false);
        // Replaces the format instead of merging, since a merge cannot take away the font size
        // cleared above. Strike and link survive because f began as the existing format.
        c.setCharFormat(f);
    }
    c.endEditBlock();
}

// Returns false, with nothing changed, for an address that strict parsing rejects or whose scheme
// is not one of the three; a bare host name has no scheme and is refused. With no selection the
// link waits in pending_ for the next typed text.
bool RichText::applyLink(const QString& address) {
    if (!document_ || imageBusy_)
        return false;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
        return false;
    QTextCharFormat change;
    change.setAnchor(true);
    change.setAnchorHref(url.toString());
    drawAsLink(change);
    if (selectionStart_ == selectionEnd_) {
        QTextCharFormat next = typingFormat();
        next.merge(change);
        pending_ = next;
        pendingAt_ = cursorPosition_;
        return true;
    }
    QTextCursor c(document_);
    c.setPosition(selectionStart_);
    c.setPosition(selectionEnd_, QTextCursor::KeepAnchor);
    c.mergeCharFormat(change);
    return true;
}

void RichText::paste() {
    if (const QClipboard* clipboard = QGuiApplication::clipboard())
        pasteMimeData(clipboard->mimeData(QClipboard::Clipboard));
}

void RichText::pasteSelection() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || !clipboard->supportsSelection() || imageBusy_ || !document_)
        return;
    // The X11 selection goes in as plain text only.
    const QString text = clipboard->text(QClipboard::Selection);
    if (!text.isEmpty())
        insertPlainText(text);
}

// The text goes in at the current selection or caret, as with a paste; no drop position is taken.
void RichText::dropText(const QString& text) {
    if (!imageBusy_ && document_ && !text.isEmpty())
        insertPlainText(text);
}

void RichText::pasteMimeData(const QMimeData* data) {
    if (!data || imageBusy_ || !document_)
        return;
    // A picture wins when the data also offers text. One that cannot be converted arrives as a
    // null image, which pasteImage reports.
    if (data->hasImage()) {
        pasteImage(qvariant_cast<QImage>(data->imageData()));
        return;
    }
    // Styled text, HTML and every other form arrive as their plain text.
    const QString text = data->text();
    if (!text.isEmpty())
        insertPlainText(text);
}

void RichText::insertPlainText(const QString& text) {
    // Read before the edit, while the caret and the text around it are still the old ones.
    const QTextCharFormat format = typingFormat();
    QTextCursor c(document_);
    c.setPosition(std::clamp(selectionStart_, 0, document_->characterCount() - 1));
    c.setPosition(std::clamp(selectionEnd_, 0, document_->characterCount() - 1), QTextCursor::KeepAnchor);
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Each separator becomes a newline, which insertText turns into a new block, so the list and
    // title commands can treat every pasted line by itself.
    plain.replace(QChar::LineSeparator, u'\n');
    plain.remove(objectReplacement); // a picture comes in only through staging
    c.beginEditBlock();
    c.insertText(plain, format);
    c.endEditBlock();
    const int end = c.position();
    select(end, end);
    Q_EMIT cursorRequested(end);
}

// Encodes the picture as PNG in memory, whatever form it came in. A null image or any failing step
// ends in the same message and nothing is staged.
void RichText::pasteImage(const QImage& image) {
    if (imageBusy_)
        return;
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "png");
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !writer.write(image) || png.isEmpty()) {
        setImageError(pasteFailed);
        return;
    }
    stagePng(png, image);
}

void RichText::stagePng(const QByteArray& png, const QImage& image) {
    if (imageBusy_ || !document_)
        return;
    // Measured on the PNG bytes, before Base64 makes them a third larger; a picture of exactly the
    // limit is accepted.
    if (png.size() > attachmentLimitBytes) {
        setImageError(attachmentErrorMessage(QStringLiteral("attachment_too_large")));
        return;
    }
    // The target is fixed here and used only when the reply comes. The formatting, paste and drop
    // methods refuse to work while imageBusy_ is set, so they cannot move it in between.
    const int from = std::min(selectionStart_, selectionEnd_);
    const int to = std::max(selectionStart_, selectionEnd_);
    // Every path from here on has to clear the flag again, or those methods would stay refused.
    setImageBusy(true);
    setImageError(QString());
    if (!client_) {
        setImageError(stagingFailed);
        setImageBusy(false);
        return;
    }
    client_->call(command::mail_inline_image_stage(),
                  {{QStringLiteral("data"), QString::fromLatin1(png.toBase64())}}, this,
                  [this, image, from, to](CallResult reply) {
                      const auto key =
                          reply ? decodeText(*reply) : Decoded<QString>(std::unexpected(DecodeError{}));
                      // A failed call with a command code gets the message for that code; one
                      // without a code, or a reply that is not text, gets the general message.
                      if (!reply) {
                          const auto code = reply.error().commandCode();
                          setImageError(code ? attachmentErrorMessage(*code) : stagingFailed);
                      } else if (!key) {
                          setImageError(stagingFailed);
                      } else if (document_) {
                          // Kept from the original image, so loadImages has no need to fetch what
                          // was just staged.
                          images_[*key] = image;
                          addPicture(*key);
                          // Measured at reply time, because typing may have changed the text since
                          // the command was sent.
                          const int length = document_->characterCount() - 1;
                          QTextCursor c(document_);
                          c.setPosition(std::clamp(from, 0, length));
                          c.setPosition(std::clamp(to, 0, length), QTextCursor::KeepAnchor);
                          c.beginEditBlock();
                          c.insertImage(pictureFormat(*key));
                          c.endEditBlock();
                          // The next characters are plain body text, never part of the picture.
                          pending_ = formatOf(RichRun{});
                          // typingFormat uses the chosen format only where pendingAt_ equals the
                          // caret, so this is the position just after the picture, where select
                          // puts the caret next.
                          pendingAt_ = c.position();
                          select(c.position(), c.position());
                          Q_EMIT cursorRequested(c.position());
                      }
                      setImageBusy(false);
                  });
}

} // namespace corvella::app
