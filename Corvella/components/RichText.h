#pragma once

#include "components/ModelBinding.h"
#include "model/session/EngineClient.h"
#include "model/text/RichMarkup.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QtQml/qqml.h>
#include <map>
#include <optional>
#include <set>

class QMimeData;

namespace corvella::app {

class AppModel;

// The model behind one rich editor: the QTextDocument of a QML TextArea, edited only through
// QTextCursor, kept in step with the owner's markup both ways.
//
// The rules it keeps:
// - The document is rebuilt (one edit block, caret at the end) only for markup from outside; the
//   markup it writes itself comes back as `markup` without a rebuild, so typing keeps the caret and
//   the undo stack.
// - Lines are blocks. Bold is the font weight, italic and strike-through the font's, a link the
//   anchor, a title the point size (the document's size B: B + 2 the smaller, B + 4 the larger).
//   A picture is one U+FFFC whose image format is named "cid:KEY", its picture added as a resource
//   under that URL before the character goes in; nothing else is ever loaded by the document.
// - Every way text enters is ours (paste, the selection's middle click, drops): a picture is staged
//   with the engine, anything else goes in as plain text in the current format. No HTML is inserted.
// - The markup is written on every change; each block's markup is kept until the block changes.
class RichText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(QString markup READ markup WRITE setMarkup NOTIFY markupChanged)
    Q_PROPERTY(int selectionStart READ selectionStart WRITE setSelectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY selectionChanged)
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(bool imageBusy READ imageBusy NOTIFY imageBusyChanged)
    Q_PROPERTY(QString imageError READ imageError NOTIFY imageErrorChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY emptyChanged)

public:
    explicit RichText(QObject* parent = nullptr);
    ~RichText() override;

    QQuickTextDocument* textDocument() const { return quickDocument_; }
    void setTextDocument(QQuickTextDocument* document);
    // The document itself, for tests and the benchmark.
    void setDocument(QTextDocument* document);
    QTextDocument* document() const { return document_; }
    QObject* appModelObject() const { return appModel_.object(); }
    void setAppModelObject(QObject* model);
    void setClient(std::optional<EngineClient> client) { client_ = std::move(client); }

    const QString& markup() const { return markup_; }
    void setMarkup(const QString& markup);
    int selectionStart() const { return selectionStart_; }
    int selectionEnd() const { return selectionEnd_; }
    int cursorPosition() const { return cursorPosition_; }
    void setSelectionStart(int position);
    void setSelectionEnd(int position);
    void setCursorPosition(int position);
    // Start and end together (tests; the editor binds the three properties).
    void select(int start, int end);
    qreal availableWidth() const { return width_; }
    void setAvailableWidth(qreal width);
    bool imageBusy() const { return imageBusy_; }
    const QString& imageError() const { return imageError_; }
    bool isEmpty() const;
    bool hasImage(const QString& key) const { return images_.count(key) > 0; }
    // The markup of the document as it is now (written as `markup` after every change).
    QString documentMarkup();
    // The writes of the markup still waiting for the event loop: 0 once every change is written.
    bool settling() const { return settleQueued_; }
    // Writes what changed now instead of on the next turn of the event loop.
    void settleNow();

    // The format bar. Each acts on the selection, or on the format the next typed text takes.
    Q_INVOKABLE void toggleBold() { toggleFont(true); }
    Q_INVOKABLE void toggleItalic() { toggleFont(false); }
    Q_INVOKABLE void toggleStrike();
    Q_INVOKABLE void toggleList(bool bulleted);
    Q_INVOKABLE void toggleTitle();
    // Answers whether the address was taken (http, https or mailto); nothing changes otherwise.
    Q_INVOKABLE bool applyLink(const QString& address);

    // Content from outside.
    Q_INVOKABLE void paste();
    Q_INVOKABLE void pasteSelection();
    Q_INVOKABLE void dropText(const QString& text);
    void pasteMimeData(const QMimeData* data);
    void pasteImage(const QImage& image);
    // The PNG bytes of a picture: checked against the attachment limit, then staged.
    void stagePng(const QByteArray& png, const QImage& image);
    // Asks the engine for every picture the text names and the model lacks.
    void loadImages();

    // Where each line begins among those the selection touches, and a line's list marker.
    std::vector<int> lineStarts() const;
    enum class Marker { none, bullet, numbered };
    std::pair<Marker, int> marker(int lineStart) const;

signals:
    void textDocumentChanged();
    void appModelChanged();
    void markupChanged();
    void selectionChanged();
    void availableWidthChanged();
    void imageBusyChanged();
    void imageErrorChanged();
    void emptyChanged();
    // The editor puts its caret here (after a load, a paste or a picture).
    void cursorRequested(int position);

private:
    void load(const QString& markup);
    void onContentsChange(int position, int removed, int added);
    void scheduleSettle();
    void writeMarkup();
    void toggleFont(bool bold);
    void setImageBusy(bool busy);
    void setImageError(const QString& error);
    void insertPlainText(const QString& text);
    void addPicture(const QString& key);
    void resizePictures(const std::optional<QString>& onlyKey);
    QTextImageFormat pictureFormat(const QString& key) const;
    QTextCharFormat formatOf(const RichRun& run) const;
    QTextCharFormat formatAt(int position) const;
    QTextCharFormat typingFormat() const;
    RichRuns blockRuns(const QTextBlock& block) const;
    QString blockMarkup(const QTextBlock& block);
    std::vector<QString> imageKeys();
    bool hasForeignStyle(int from, int to) const;
    qreal baseSize() const;
    int titleLevel(const QTextCharFormat& format) const;

    QPointer<QQuickTextDocument> quickDocument_;
    QPointer<QTextDocument> document_;
    ModelBinding<AppModel> appModel_;
    std::optional<EngineClient> client_;
    QString markup_;
    std::optional<QString> synced_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    int cursorPosition_ = 0;
    qreal width_ = 0;
    qreal renderedWidth_ = 0;
    bool imageBusy_ = false;
    QString imageError_;
    bool wasEmpty_ = true;
    std::map<QString, QImage> images_;
    // Set while this object edits the document itself: those edits are not the user's typing.
    bool editing_ = false;
    // The change since the last write, as a document range.
    std::optional<std::pair<int, int>> dirty_;
    bool settleQueued_ = false;
    // The format that the next typed text takes, and where the caret stood when it was chosen.
    std::optional<QTextCharFormat> pending_;
    int pendingAt_ = -1;
    std::optional<std::pair<int, int>> pendingRange_;
    // A newer image loading pass stops the older one.
    quint64 loadPass_ = 0;
};

} // namespace corvella::app
