#pragma once

#include "platform/BillPDFReader.h"

#include <QMap>
#include <QTimer>

// A PDF reader answered from a table: per path, the password that opens it (none: not locked), its
// page text and its recognised text; a path missing from the table is unreadable. Answers come later,
// as the real reader's do, and every request is recorded.
namespace corvella::app::test {

struct FakePDF {
    std::optional<QString> password; // locked unless this one is given
    QString pageText;
    QString recognised;
};

class FakePDFReader : public BillPDFReader {
public:
    struct Asked {
        QString path;
        std::optional<QString> password;
        bool recognize = false;
    };
    void text(const QString& path, const std::optional<QString>& password, bool recognize,
              std::function<void(PDFReading)> done) override {
        asked.append({path, password, recognize});
        PDFReading reading;
        const auto found = pdfs.find(path);
        if (found == pdfs.end())
            reading = {PDFReading::Outcome::unreadable, {}};
        else if (found->password && found->password != password)
            reading = {PDFReading::Outcome::locked, {}};
        else
            reading = {PDFReading::Outcome::text, recognize ? found->recognised : found->pageText};
        QTimer::singleShot(0, [done, reading] { done(reading); });
    }
    QMap<QString, FakePDF> pdfs;
    QList<Asked> asked;
};

} // namespace corvella::app::test
