#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

class QProcess;
class QTimer;

// Reads the text of a bill's PDF. Poppler and tesseract never run inside Corvella: a malformed PDF
// may crash them, and the reading starts by itself after every launch, so in-process one bad file
// would end the application (and its engine) at every start. They run in `corvella-pdf`, a program
// of its own beside `corvella`, that limits its own memory, CPU time and files; Corvella kills it
// when it takes too long. One PDF of the whole application is read at a time; callers queue.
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

// Runs `corvella-pdf` once per reading, the request on its standard input (a password never appears
// on a command line), the answer read from its standard output.
class ProcessBillPDFReader : public QObject, public BillPDFReader {
    Q_OBJECT
public:
    // `program`: the path of corvella-pdf; a missing program makes every reading unreadable.
    explicit ProcessBillPDFReader(QString program, QObject* parent = nullptr);
    ~ProcessBillPDFReader() override;
    void text(const QString& path, const std::optional<QString>& password, bool recognize,
              std::function<void(PDFReading)> done) override;
    // The program beside the running application.
    static QString besideApplication();
    // How long one reading may take before the program is killed (180 s; tests shrink it).
    int timeoutMs = 180'000;

    // The answer's largest size: a longer output is a bad answer.
    static constexpr qint64 maxAnswerBytes = 2 * 1024 * 1024;
    // The answer's JSON text decoded; a bad answer is unreadable.
    static PDFReading decodeAnswer(const QByteArray& output);

private:
    struct Request {
        QByteArray json;
        std::function<void(PDFReading)> done;
    };
    void startNext();
    void finish(PDFReading reading);

    QString program_;
    std::deque<Request> queue_;
    QProcess* running_ = nullptr;
    QTimer* timer_ = nullptr;
    QByteArray output_;
    bool overflow_ = false;
};

} // namespace corvella::app
