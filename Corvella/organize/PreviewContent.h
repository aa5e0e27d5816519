#pragma once

#include "components/ModelBinding.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// What the preview window shows for the model's previewed file: a picture (read within Qt's 256 MiB
// allocation limit), the first MiB of a text as plain text, the pages of a PDF, or nothing, in which
// case the file goes to its default application and the preview ends.
//
// A PDF's pages are rendered by the PDF program in a process of its own, never here: a hostile
// attachment must not bring down the application. They are asked for one after the other, from the
// first, so that a preview closed early leaves nothing queued behind the bills' readings. Any PDF
// when no renderer is at hand goes to its default application; a locked one stays in the preview,
// which asks for its password (another application may not exist on this desktop, and handing it
// over showed nothing at all) and shows the pages once the password opens it. The password is kept
// only while that file is shown, and goes to the PDF program on its standard input. A page over the pixel
// budget is shrunk on a worker; what comes back for a file no longer shown is dropped.
namespace corvella::app {

class AppModel;
class PDFPageRenderer;
struct PDFPage;

class PreviewContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // "image", "text", "tooLarge", "pdf", "pdfFailed" (its first page could not be shown),
    // "pdfLocked" (a password protects it) or "".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QUrl image READ image NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // A PDF: the pages shown (0 until the first is rendered), and a line when the document has more.
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)
    Q_PROPERTY(QString pagesNote READ pagesNote NOTIFY changed)
    // A locked PDF: the password last given did not open it.
    Q_PROPERTY(bool wrongPassword READ wrongPassword NOTIFY changed)
public:
    explicit PreviewContent(QObject* parent = nullptr);
    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    void setAppModel(AppModel* model);

    bool shown() const { return !kind_.isEmpty(); }
    QString kind() const { return kind_; }
    QString title() const { return title_; }
    QUrl image() const { return image_; }
    QString text() const { return text_; }
    int pageCount() const { return int(pages_.size()); }
    QString pagesNote() const;

    // Page `index` of the PDF once rendered (a null image until then or when it failed).
    QImage pageImage(int index) const;
    bool pageFailed(int index) const;
    // Height over width of that page, else of the first page, else of an A4 sheet; within
    // 1 / maxAspect and maxAspect whatever the page's proportions.
    double pageAspect(int index) const;
    // The page is drawn to the window's width at this height over width: a sliver of a page (a PDF
    // may give a page of 0.001 by a million points, which comes back 1 by 3000 pixels) would make
    // an item millions of pixels tall, and its texture gigabytes.
    static constexpr double maxAspect = 20.0;
    static double boundedAspect(double aspect);

    // Esc or closing the window: the preview ends.
    Q_INVOKABLE void close();

    bool wrongPassword() const { return wrongPassword_; }
    // Whether "Abrir" may try this text as the locked PDF's password (not while none is typed).
    Q_INVOKABLE bool canUnlock(const QString& password) const;
    // Shows the locked PDF's pages opened with `password`; a password that does not open it brings
    // the request back with `wrongPassword` set.
    Q_INVOKABLE void unlock(const QString& password);

    // The largest picture shown, in bytes of decoded image (Qt's default allocation limit).
    static constexpr qint64 imageLimit = 256LL * 1024 * 1024;
    static constexpr qint64 textLimit = 1024 * 1024;
    // Pages are rendered at one and a half times their size in points, a little more than the
    // window shows them at, so that they stay sharp in a widened window (the renderer still bounds
    // it).
    static constexpr double pageScale = 1.5;
    // A page kept for showing has at most this many pixels (an A4 page at that scale has about
    // 1.1 million): a PDF of huge pages is shown smaller rather than holding twelve pictures of
    // 3000 × 3000 in the application's memory.
    static constexpr qint64 maxPagePixels = 1'500'000;
    // As many pages as the PDF program ever renders of one document.
    static constexpr int maxPages = 12;
    // The picture shrunk in its own proportions to at most maxPagePixels; as it is when within.
    static QImage withinPixels(const QImage& image);

    // Whether a file is previewed as PDF pages: its type, by name or by content, is a PDF.
    static bool isPdf(const QString& path);
    // What renders the pages of every preview: the application hands over the PDF program's queue
    // at start. Without one, a PDF opens in its default application.
    static void setDefaultRenderer(PDFPageRenderer* renderer);

signals:
    void changed();
    void pageChanged(int index);

private:
    struct Page {
        QImage image;
        bool failed = false;
    };
    void follow();
    void showPdf(const QString& path);
    void askPage(int index);
    // A page's answer for the PDF shown, its picture within the budget: shown, and the next asked.
    void showPage(int index, PDFPage page);
    void leaveToDefaultApplication(const QString& path);
    ModelBinding<AppModel> model_;
    QString kind_;
    QString title_;
    QUrl image_;
    QString text_;
    // The PDF being shown: its path, its page count, and the pages shown.
    QString pdfPath_;
    int totalPages_ = 0;
    std::vector<Page> pages_;
    // Answers for an earlier file are dropped.
    quint64 generation_ = 0;
    // The password the shown PDF is opened with, and whether the last one given failed.
    std::optional<QString> password_;
    bool wrongPassword_ = false;
};

// One page of the previewed PDF, drawn to the item's size.
class PreviewPage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::PreviewContent* content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(double aspect READ aspect NOTIFY changed) // height over width
public:
    explicit PreviewPage(QQuickItem* parent = nullptr);
    PreviewContent* content() const { return content_; }
    void setContent(PreviewContent* content);
    int page() const { return page_; }
    void setPage(int page);
    bool ready() const;
    bool failed() const;
    double aspect() const;
    void paint(QPainter* painter) override;
    // The texture the page is painted into, for an item of `item` device pixels showing a picture
    // of `picture` pixels: the item's own size, in its proportions, with never more pixels than the
    // picture has (nor more than PreviewContent::maxPagePixels), since painting finer adds nothing.
    // However tall the item, its texture stays within the page budget.
    static QSize textureFor(QSizeF item, QSize picture);

signals:
    void changed();

private:
    void boundTexture();
    QPointer<PreviewContent> content_;
    int page_ = -1;
};

} // namespace corvella::app
