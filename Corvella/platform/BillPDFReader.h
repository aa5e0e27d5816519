#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <thread>

class QTimer;

// Reads the text of a bill's PDF. Poppler and tesseract never run inside Corvella: a malformed PDF
// may crash them, and the reading starts by itself after every launch, so in-process one bad file
// would end the application (and its engine) at every start. They run in `corvella-pdf`, a program
// of its own beside `corvella`, that limits its own memory, CPU time and files; Corvella kills it
// when it takes too long. One PDF of the whole application is read at a time; callers queue. The
// pages the attachment preview shows are rendered there too, for the same reason, in the same queue.
namespace corvella::app {

struct PDFReading {
    enum class Outcome { text, locked, unreadable };
    Outcome outcome = Outcome::unreadable;
    QString text; // text only; possibly empty
    bool operator==(const PDFReading&) const = default;
};

class BillPDFReader {
public:
    virtual ~BillPDFReader() = default;
    // The page text (recognize false) or the text recognised on page pictures (true) of at most 12
    // pages, cut at 120,000 characters. Answers on the caller's thread, later, never inline.
    virtual void text(const QString& path, const std::optional<QString>& password, bool recognize,
                      std::function<void(PDFReading)> done) = 0;
};

// One page of a PDF as a picture, for the attachment preview.
struct PDFPage {
    // noPage: the index is beyond the document or beyond the pages that are ever rendered (12).
    enum class Outcome { page, locked, noPage, unreadable };
    Outcome outcome = Outcome::unreadable;
    int pages = 0; // the document's page count (page and noPage)
    QImage image;  // page only
};

class PDFPageRenderer {
public:
    virtual ~PDFPageRenderer() = default;
    // Page `index` (from 0) of the PDF at `path`, rendered at 72 × `scale` dots per inch; the
    // renderer bounds the scale (at most 3000 pixels on the longer side and three times the page's
    // size); a locked PDF is opened with `password`, and stays locked without it. Answers on the
    // caller's thread, later, never inline.
    virtual void page(const QString& path, int index, double scale, const std::optional<QString>& password,
                      std::function<void(PDFPage)> done) = 0;
};

// Runs `corvella-pdf` once per reading or page, the request on its standard input (a password never appears
// on a command line), the answer read from its standard output.
class ProcessBillPDFReader : public QObject, public BillPDFReader, public PDFPageRenderer {
    Q_OBJECT
public:
    // `program`: the path of corvella-pdf; a missing program makes every reading unreadable.
    explicit ProcessBillPDFReader(QString program, QObject* parent = nullptr);
    ~ProcessBillPDFReader() override;
    void text(const QString& path, const std::optional<QString>& password, bool recognize,
              std::function<void(PDFReading)> done) override;
    // Pages wait in the same queue as readings: still one PDF of the whole application at a time.
    // The page's picture is decoded off this thread, so that a large page does not stop the window.
    void page(const QString& path, int index, double scale, const std::optional<QString>& password,
              std::function<void(PDFPage)> done) override;
    // The program among the running application's helpers (folders::helperDirectory).
    static QString besideApplication();
    // How long one reading may take before the program is killed (180 s; tests shrink it).
    int timeoutMs = 180'000;

    // The answer's largest size: a longer output is a bad answer.
    static constexpr qint64 maxAnswerBytes = 2 * 1024 * 1024;
    // The answer's JSON text decoded; a bad answer is unreadable.
    static PDFReading decodeAnswer(const QByteArray& output);

    // A page's answer may be larger: a PNG of up to 3000 × 3000 pixels that do not compress, in
    // base64.
    static constexpr qint64 maxPageAnswerBytes = 40 * 1024 * 1024;
    // A page's answer decoded; a bad answer, or a picture that is not the PNG of the size the answer
    // gives within the renderer's bounds, is unreadable.
    static PDFPage decodePageAnswer(const QByteArray& output);

private:
    struct Request {
        QByteArray json;
        QString path; // the PDF, the one file of the user's the program sees
        qint64 maxBytes = maxAnswerBytes;
        // Makes the caller's answer of the program's output (none when it failed, overflowed or
        // could not run); what it returns hands that answer over, on this object's thread.
        std::function<std::function<void()>(std::optional<QByteArray>)> answer;
        // A page's output, megabytes of base64 around a PNG, is decoded on a worker.
        bool onWorker = false;
    };
    void enqueue(Request request);
    void startNext();
    void finish(std::optional<QByteArray> output);

    QString program_;
    std::deque<Request> queue_;
    // The program now running (0: none), and the thread that feeds, reads and reaps it.
    pid_t running_ = 0;
    std::thread worker_;
    // An answer is being decoded on a worker: the next program waits for it to be handed over, so
    // that answers keep the order they were asked in.
    bool decoding_ = false;
};

} // namespace corvella::app
