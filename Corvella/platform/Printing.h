#pragma once

#include <QString>

class QTextDocument;

// Printing a laid-out document: the system's print dialog on a fresh printer, or, for tests and
// exports, a PDF file. Main thread only.
namespace corvella::app {

class Printing {
public:
    virtual ~Printing() = default;
    // Prints the document under the job name; false when nothing was printed (the dialog was
    // cancelled or the printer refused).
    virtual bool print(QTextDocument& document, const QString& jobName) = 0;
};

// The print dialog on a fresh printer; the document is paginated at the page's width.
class DialogPrinting : public Printing {
public:
    bool print(QTextDocument& document, const QString& jobName) override;
};

// Writes every print to one PDF file, replacing it; what tests read back.
class PdfPrinting : public Printing {
public:
    explicit PdfPrinting(QString path) : path_(std::move(path)) {}
    bool print(QTextDocument& document, const QString& jobName) override;
    // Answers as a cancelled print dialog does: false, with nothing printed and no file written.
    bool cancels = false;
    int printed = 0;
    QString lastJob;

private:
    QString path_;
};

} // namespace corvella::app
