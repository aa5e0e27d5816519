/*
 * Prints a document through a printer made anew for each call, set up either by the user's dialog
 * or for PDF output.
 */
#include "platform/Printing.h"

#include "platform/Dialogs.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace corvella::app {

bool DialogPrinting::print(QTextDocument& document, const QString& jobName) {
    QPrinter printer;
    printer.setDocName(jobName);
    QPrintDialog dialog(&printer);
    {
        // Scoped to the dialog alone: it ends before printing starts, and also on cancel.
        const DialogUp up;
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    document.print(&printer);
    return true;
}

bool PdfPrinting::print(QTextDocument& document, const QString& jobName) {
    // Leaves before the counter and the last job name change.
    if (cancels)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    printer.setDocName(jobName);
    document.print(&printer);
    ++printed;
    lastJob = jobName;
    return true;
}

} // namespace corvella::app
