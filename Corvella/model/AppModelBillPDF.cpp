// Reading a bill's amount and due day from its PDFs. The PDFs are fetched through the engine, their
// text is read by the PDF reader (page text first; text recognised on page pictures as a second
// pass) and handed to the engine, which finds the amount and due day and stores the bill. The
// automatic reading runs after every rebuild over the bill PDFs not tried yet in this run.
//
// billReading guards each conversation: from the moment a reading takes it until the reading ends,
// by any way out, every other reading of that conversation ends at once.

#include "model/AppModel.h"
#include "model/bills/BillPDF.h"
#include "model/bills/BillTexts.h"
#include "model/bills/PDFPasswords.h"
#include "model/mail/OperationRecords.h"
#include "model/session/Commands.h"
#include "platform/BillPDFReader.h"

#include <QPointer>

namespace corvella::app {

namespace {

constexpr qint64 maxBillPDFBytes = 50LL * 1024 * 1024;

// Complete: read from a PDF, with both amount and due day.
bool completeBill(const ConversationMessage& message) {
    return message.billSource && message.alert && message.alert->amount && message.alert->date;
}

const ConversationMessage* findMessage(const std::vector<Conversation>& conversations,
                                       const QString& conversationId, const QString& messageId) {
    for (const Conversation& c : conversations)
        if (c.id == conversationId) {
            for (const ConversationMessage& m : c.messages)
                if (m.id == messageId)
                    return &m;
            return nullptr;
        }
    return nullptr;
}

} // namespace

// One reading of one conversation, kept for its own length only.
class BillReadingRun {
public:
    QPointer<AppModel> model;
    QString conversationId;
    ConversationMessage message;
    bool interactive = false;
    std::optional<QString> passedPassword;
    bool remember = true;
    QString key;
    std::optional<QString> password;
    QList<MailAttachment> pdfs;
    qsizetype index = 0;
    QStringList paths, texts, recognised;
    bool locked = false;
    std::function<void()> then;

    static void fetchNext(std::shared_ptr<BillReadingRun> run);
    static void afterFetching(std::shared_ptr<BillReadingRun> run);
    static void recognizeNext(std::shared_ptr<BillReadingRun> run, qsizetype at);
    static void report(std::shared_ptr<BillReadingRun> run);
    static void end(const std::shared_ptr<BillReadingRun>& run) {
        if (run->model)
            run->model->setBillReading(run->conversationId, false);
        if (run->then)
            run->then();
    }
    static void read(const std::shared_ptr<BillReadingRun>& run, const QString& path, bool recognize,
                     std::function<void(PDFReading)> done) {
        BillPDFReader* reader = run->model ? run->model->platform_.pdfReader : nullptr;
        if (!reader) {
            // No reader: every PDF is unreadable (answered later, like a reader would).
            runOn(run->model, [done] { done({}); });
            return;
        }
        reader->text(path, run->password, recognize, std::move(done));
    }
};

void BillReadingRun::fetchNext(std::shared_ptr<BillReadingRun> run) {
    AppModel* model = run->model;
    if (!model)
        return;
    if (run->index >= run->pdfs.size() || !model->client_)
        return afterFetching(run);
    const MailAttachment pdf = run->pdfs.at(run->index++);
    // A bill is a few pages: a PDF this large is no bill, and reading it would only cost time.
    if (pdf.size > maxBillPDFBytes)
        return fetchNext(run);
    model->client_->call(command::gmail_attachment(),
                         {{QStringLiteral("accountId"), run->message.accountId},
                          {QStringLiteral("messageId"), run->message.id},
                          {QStringLiteral("section"), pdf.section},
                          {QStringLiteral("action"), QStringLiteral("preview")}},
                         model, [run](CallResult reply) {
                             if (!run->model)
                                 return;
                             std::optional<QString> path;
                             if (reply)
                                 if (auto decoded = decodeOptionalText(*reply))
                                     path = *decoded;
                             if (!path)
                                 return fetchNext(run);
                             read(run, *path, false, [run, path = *path](PDFReading reading) {
                                 if (!run->model)
                                     return;
                                 if (reading.outcome == PDFReading::Outcome::text) {
                                     run->paths.append(path);
                                     run->texts.append(reading.text);
                                 } else if (reading.outcome == PDFReading::Outcome::locked) {
                                     run->locked = true;
                                 }
                                 fetchNext(run);
                             });
                         });
}

void BillReadingRun::afterFetching(std::shared_ptr<BillReadingRun> run) {
    AppModel* model = run->model;
    // 6. A locked PDF asks for its password when the user is there to answer.
    if (run->locked && (run->interactive || run->passedPassword)) {
        PDFPasswordRequest request;
        request.conversationId = run->conversationId;
        request.messageId = run->message.id;
        request.sender = run->message.authorName;
        request.key = run->key;
        request.wrong = run->passedPassword.has_value();
        model->setPDFPasswordRequest(std::move(request));
    }
    // 7.
    if (run->paths.isEmpty()) {
        if (run->interactive && !run->locked)
            model->setNotice(Notice{QString::fromUtf8(billTexts::pdfUnreadable), true});
        return end(run);
    }
    // 8. A typed password is kept only once it opened every PDF: a wrong one is never saved.
    if (run->passedPassword && run->remember && !run->locked) {
        savePDFPassword(model->platform_.keychain, *run->passedPassword, run->key);
        // The other bill PDFs are tried again with it; this one is done.
        model->billPDFTried_ = QSet<QString>{billPDFKey(run->message)};
    }
    // 9. First pass: one PDF's page text, which is often enough.
    if (run->paths.size() == 1) {
        model->sendBillText(run->texts, run->message, [run](bool sent) {
            if (!run->model || !sent)
                return end(run);
            const ConversationMessage* now =
                findMessage(run->model->conversations_, run->conversationId, run->message.id);
            if (now && completeBill(*now))
                return report(run);
            recognizeNext(run, 0);
        });
        return;
    }
    recognizeNext(run, 0);
}

// 10. Second pass: the text recognised on the page pictures of every readable PDF.
void BillReadingRun::recognizeNext(std::shared_ptr<BillReadingRun> run, qsizetype at) {
    if (!run->model)
        return;
    if (at < run->paths.size()) {
        read(run, run->paths.at(at), true, [run, at](PDFReading reading) {
            if (reading.outcome == PDFReading::Outcome::text)
                run->recognised.append(reading.text);
            recognizeNext(run, at + 1);
        });
        return;
    }
    run->model->sendBillText(run->texts + run->recognised, run->message, [run](bool sent) {
        if (!run->model || !sent)
            return end(run);
        report(run);
    });
}

// 11. Tells the user what the PDF did not give.
void BillReadingRun::report(std::shared_ptr<BillReadingRun> run) {
    if (run->interactive && run->model) {
        const ConversationMessage* now =
            findMessage(run->model->conversations_, run->conversationId, run->message.id);
        QStringList missing;
        if (!now || !now->alert || !now->alert->amount)
            missing.append(QString::fromUtf8(billTexts::missingAmount));
        if (!now || !now->alert || !now->alert->date)
            missing.append(QString::fromUtf8(billTexts::missingDue));
        if (!missing.isEmpty())
            run->model->setNotice(Notice{QString::fromUtf8(billTexts::missingStart) +
                                             missing.join(QStringLiteral(" e ")) +
                                             QString::fromUtf8(billTexts::missingEnd),
                                         false});
    }
    end(run);
}

void AppModel::readBillFromPDF(const Conversation& conversation, bool interactive,
                               std::optional<QString> messageId, std::optional<QString> password,
                               bool remember, std::function<void()> then) {
    const ConversationMessage* message = nullptr;
    if (messageId) {
        for (const ConversationMessage& m : conversation.messages)
            if (m.id == *messageId) {
                message = &m;
                break;
            }
    } else {
        message = billPDFMessage(conversation);
    }
    if (!client_ || !message || message->authorSelf || pdfAttachments(*message).isEmpty() ||
        billReading_.contains(conversation.id)) {
        if (then)
            then();
        return;
    }
    auto run = std::make_shared<BillReadingRun>();
    run->model = this;
    run->conversationId = conversation.id;
    run->message = *message;
    run->interactive = interactive;
    run->passedPassword = password;
    run->remember = remember;
    run->key = pdfPasswordKey(message->authorAddress);
    run->password = password ? password : readPDFPassword(platform_.keychain, run->key);
    run->pdfs = pdfAttachments(*message);
    run->then = std::move(then);
    setBillReading(conversation.id, true);
    BillReadingRun::fetchNext(run);
}

void AppModel::sendBillText(const QStringList& texts, const ConversationMessage& message,
                            std::function<void(bool)> done) {
    saveChange(
        command::mail_bill_from_text(),
        {{QStringLiteral("accountId"), message.accountId},
         {QStringLiteral("messageId"), message.id},
         {QStringLiteral("sentAt"), message.date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
         {QStringLiteral("text"), texts.join(QLatin1Char('\n'))}},
        std::move(done));
}

void AppModel::runBillPDFQueue() {
    readPendingBillPDFs();
}

void AppModel::readPendingBillPDFs(std::function<void()> then) {
    readBillPDFsFrom(0, std::move(then));
}

void AppModel::readBillPDFsFrom(qsizetype, std::function<void()> then) {
    // Each scan starts from the first conversation of the list as it is now.
    for (const Conversation& conversation : conversations_) {
        const ConversationMessage* message = billPDFMessage(conversation);
        if (!message || completeBill(*message))
            continue;
        const QString key = billPDFKey(*message);
        if (billPDFTried_.contains(key))
            continue;
        billPDFTried_.insert(key);
        QPointer<AppModel> self(this);
        readBillFromPDF(conversation, false, std::nullopt, std::nullopt, true, [self, then] {
            if (self)
                self->readBillPDFsFrom(0, then);
        });
        return;
    }
    billPDFQueueRunning_ = false;
    if (then)
        then();
}

} // namespace corvella::app
