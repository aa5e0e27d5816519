/*
 * Holds the working copies behind the two bill sheets. Setting the model copies its pending draft
 * or request into the sheet, edits change only that copy, and save() or submit() hands the result
 * to the model. Closing takes two parts: closeRequested asks the view to go, while close() clears
 * the model's entry, and only if its id is still the one this sheet loaded.
 */
#include "bills/BillSheets.h"

#include "model/AppModel.h"
#include "platform/Clock.h"

namespace corvella::app {

namespace {
// Used for both writing and reading the day, so the text from dueDay() can be compared directly
// with the one given to setDueDay().
const QString dayFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

BillEditor::BillEditor(QObject* parent) : QObject(parent) {}

QObject* BillEditor::modelObject() const {
    return model_;
}

// The draft is copied only at this moment; one set on the model later reaches the sheet through
// load().
void BillEditor::setModelObject(QObject* model) {
    model_.take(model);
    if (model_ && model_->billDraft())
        load(*model_->billDraft());
    Q_EMIT changed();
}

void BillEditor::load(const BillDraft& draft) {
    draft_ = draft;
    // The only place that lifts the block set by save(), so a sheet used again must be loaded
    // first.
    saving_ = false;
    Q_EMIT changed();
}

QString BillEditor::heading() const {
    return draft_.adding ? QStringLiteral("Adicionar a Contas a pagar") : QStringLiteral("Editar conta");
}

QString BillEditor::confirmText() const {
    return draft_.adding ? QStringLiteral("Adicionar") : QStringLiteral("Salvar");
}

void BillEditor::setAmount(const QString& amount) {
    if (amount == draft_.amount)
        return;
    draft_.amount = amount;
    Q_EMIT changed();
}

void BillEditor::setHasDue(bool on) {
    if (on == hasDue())
        return;
    if (on)
        draft_.due = model_ ? model_->now() : QDateTime::currentDateTime();
    else
        draft_.due.reset();
    Q_EMIT changed();
}

QDateTime BillEditor::due() const {
    if (draft_.due)
        return *draft_.due;
    return model_ ? model_->now() : QDateTime::currentDateTime();
}

void BillEditor::setDue(const QDateTime& due) {
    if (!due.isValid() || (draft_.due && *draft_.due == due))
        return;
    draft_.due = due;
    Q_EMIT changed();
}

QString BillEditor::dueDay() const {
    return draft_.due ? draft_.due->toLocalTime().toString(dayFormat) : QString();
}

void BillEditor::setDueDay(const QString& day) {
    // A day that does not read leaves the date as it was: the field shows it again.
    const QDate date = QDate::fromString(day, dayFormat);
    if (!date.isValid() || day == dueDay())
        return;
    // Changing the day keeps the local time of day: 5 March 18:30 with "2025-03-10" becomes 10
    // March 18:30. Without an earlier date, noon is used.
    const QTime time = draft_.due ? draft_.due->toLocalTime().time() : QTime(12, 0);
    draft_.due = QDateTime(date, time);
    Q_EMIT changed();
}

void BillEditor::save() {
    if (saving_)
        return;
    saving_ = true;
    Q_EMIT changed();
    if (!model_) {
        Q_EMIT closeRequested();
        return;
    }
    // The answer may arrive after the sheet is gone; the guarded pointer is then null and nothing
    // is emitted.
    QPointer<BillEditor> self(this);
    model_->saveBill(draft_, [self](bool) {
        if (self)
            Q_EMIT self->closeRequested();
    });
}

void BillEditor::close() {
    // Only this sheet's draft: a newer one opens its own sheet.
    if (model_ && model_->billDraft() && model_->billDraft()->id == draft_.id)
        model_->setBillDraft(std::nullopt);
}

PDFPasswordPrompt::PDFPasswordPrompt(QObject* parent) : QObject(parent) {}

QObject* PDFPasswordPrompt::modelObject() const {
    return model_;
}

void PDFPasswordPrompt::setModelObject(QObject* model) {
    model_.take(model);
    if (model_ && model_->pdfPasswordRequest())
        load(*model_->pdfPasswordRequest());
    Q_EMIT changed();
}

// Each request starts with an empty field and remembering switched on, so nothing typed for an
// earlier PDF carries over.
void PDFPasswordPrompt::load(const PDFPasswordRequest& request) {
    request_ = request;
    password_.clear();
    remember_ = true;
    Q_EMIT changed();
}

QString PDFPasswordPrompt::explanation() const {
    return QStringLiteral("Digite a senha do PDF de ") + request_.sender +
           QStringLiteral(" para ler o valor e o vencimento. Bancos costumam usar parte do CPF; a mensagem "
                          "ou o site do banco dizem qual.");
}

QString PDFPasswordPrompt::rememberText() const {
    return QStringLiteral("Lembrar neste computador para as próximas faturas de ") + request_.key;
}

void PDFPasswordPrompt::setPassword(const QString& password) {
    if (password == password_)
        return;
    password_ = password;
    Q_EMIT changed();
}

void PDFPasswordPrompt::setRemember(bool on) {
    if (on == remember_)
        return;
    remember_ = on;
    Q_EMIT changed();
}

void PDFPasswordPrompt::submit() {
    if (password_.isEmpty() || !model_)
        return;
    std::optional<Conversation> conversation;
    for (const Conversation& c : model_->conversationValues())
        if (c.id == request_.conversationId)
            conversation = c;
    if (!conversation)
        return;
    // Copied before closing, because clearing the request or reacting to closeRequested may lead
    // to load(), which empties password_ and replaces request_.
    const QString password = password_, messageId = request_.messageId;
    const bool remember = remember_;
    // The old request is cleared before the reading starts; a newer one raised by that reading is
    // then left standing.
    close();
    Q_EMIT closeRequested();
    model_->readBillFromPDF(*conversation, true, messageId, password, remember);
}

void PDFPasswordPrompt::close() {
    // Only this sheet's request: the reading started from it may already have raised a newer one.
    if (model_ && model_->pdfPasswordRequest() && model_->pdfPasswordRequest()->id == request_.id)
        model_->setPDFPasswordRequest(std::nullopt);
}

} // namespace corvella::app
