/*
 * Sits between the editor's view and one TaskDraft: a request opens a draft, setters pass edits to
 * it, and view() gives everything to show as one map. The draft's changes and the app model's new
 * snapshots both come out as this object's changed signal, on which the map is to be read again.
 * Contacts and the save answer arrive later, so both carry the value opening_ had when they were
 * asked for and are dropped if it has moved on. finish() ends an opening but emits nothing; its
 * callers do.
 */
#include "tasks/TaskEditorState.h"

#include "components/TaskPartModel.h"
#include "model/AppModel.h"
#include "model/session/Commands.h"
#include "model/tasks/TaskParts.h"
#include "model/tasks/TaskTexts.h"
#include "platform/Clock.h"
#include "tasks/TaskEditorRules.h"

namespace corvella::app {

namespace {

QVariantList textList(const std::vector<QString>& texts) {
    QVariantList out;
    for (const QString& t : texts)
        out << t;
    return out;
}

// Entries are trimmed and blank ones dropped, so an address field holding only spaces yields an
// empty list, which actionIncomplete() counts as no recipient.
std::vector<QString> textsOf(const QVariant& value) {
    std::vector<QString> out;
    for (const QVariant& v : value.toList())
        if (!v.toString().trimmed().isEmpty())
            out.push_back(v.toString().trimmed());
    return out;
}

} // namespace

TaskEditorState::TaskEditorState(QObject* parent) : QObject(parent) {}
TaskEditorState::~TaskEditorState() = default;

QObject* TaskEditorState::appModelObject() const {
    return model_;
}

void TaskEditorState::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            // The account list is read from the snapshot, so a new snapshot can change which
            // accounts are offered and whether the automatic mail is available.
            model_.connect(&model, &AppModel::snapshotChanged, this, &TaskEditorState::changed);
        }))
        return;
    Q_EMIT changed();
}

void TaskEditorState::setRequest(const QVariant& request) {
    const QVariantMap map = request.toMap();
    // Setting the request that is already open must not rebuild the draft, or typed text would be
    // lost. The ids alone can't tell a cleared request from one without an id, hence the second
    // comparison.
    if (map.value("id") == request_.toMap().value("id") && request.isValid() == request_.isValid())
        return;
    request_ = request;
    if (map.contains("target") && map.value("target").canConvert<TaskEditorTarget>())
        openOn(map.value("target").value<TaskEditorTarget>());
    else if (!request.isValid() || request.isNull())
        finish();
    Q_EMIT changed();
}

void TaskEditorState::openOn(const TaskEditorTarget& target) {
    const QDateTime now =
        model_ && model_->platform().clock ? model_->platform().clock->now() : QDateTime::currentDateTime();
    // Replacing the draft destroys the earlier one together with its connection, so the new one
    // has to be connected again.
    draft_ = std::make_unique<TaskDraft>(target, now);
    connect(draft_.get(), &TaskDraft::changed, this, &TaskEditorState::changed);
    // A save still running for the earlier opening no longer counts here: its answer is dropped by
    // the opening_ check, so it could not reset this flag itself.
    saving_ = false;
    failed_ = false;
    ++opening_;
    contacts_.clear();
    Q_EMIT changed();
    // Known addresses for the recipient fields, asked for on each opening; an answer for an
    // earlier opening (the sheet closed or opened again meanwhile) is dropped.
    if (!model_)
        return;
    model_->contacts([self = QPointer<TaskEditorState>(this), opening = opening_](std::vector<Contact> list) {
        // The object may be gone, another opening may have begun, or the editor may have closed by
        // the time the list arrives. self has to be tested first, since the other two tests read
        // through it.
        if (!self || self->opening_ != opening || !self->draft_)
            return;
        self->contacts_ = contactMaps(list);
        Q_EMIT self->changed();
    });
}

void TaskEditorState::finish() {
    draft_.reset();
    saving_ = false;
    failed_ = false;
    // Moving the number on here, too, makes answers that arrive after closing count as late.
    ++opening_;
}

// Points into the model's current snapshot, so it is used at once and not kept. Null means no
// model or no snapshot yet, which the editor rules treat the same as an empty list.
const std::vector<MailAccount>* TaskEditorState::accounts() const {
    return model_ && model_->snapshotValue() ? &model_->snapshotValue()->accounts : nullptr;
}

// Built afresh on each call from the draft and the flags; without a draft the map is empty.
// Optional parts such as "repeat", "action" and "source" are left out when the draft has none, so
// a reader has to check for the key.
QVariantMap TaskEditorState::view() const {
    if (!draft_)
        return {};
    const TaskDraft& d = *draft_;
    const bool isNew = !d.existing();
    // Saving takes precedence in the button text and also disables the button. "due" carries the
    // current moment when there is no due date, so "hasDue" is what tells the two cases apart.
    QVariantMap v{{"title", isNew ? QStringLiteral("Nova tarefa") : QStringLiteral("Editar tarefa")},
                  {"saveText", saving_ ? QStringLiteral("Salvando…")
                               : isNew ? QStringLiteral("Adicionar")
                                       : QStringLiteral("Salvar")},
                  {"canSave", d.canSave() && !saving_},
                  {"taskTitle", d.title()},
                  {"notes", d.notes()},
                  {"hasDue", d.dueDate().has_value()},
                  {"due", d.dueDate() ? QVariant(*d.dueDate()) : QVariant(QDateTime::currentDateTime())},
                  {"hasTime", d.hasTime()},
                  {"dueFooter", dueFooter(d)},
                  {"reminder", int(d.reminder())},
                  {"customReminder", d.customReminder()},
                  {"reminderFooter",
                   QStringLiteral(
                       "O aviso aparece no Corvella e nas notificações do sistema, e não conclui a tarefa.")},
                  {"frequency", frequencyIndex(d)},
                  {"repeatEnabled", d.dueDate().has_value()},
                  {"repeatFooter", repeatFooter(d)}};
    QVariantList reminders;
    for (const ReminderEntry& e : reminderEntries(d))
        reminders << QVariantMap{{"label", e.label}, {"enabled", e.enabled}};
    v.insert("reminders", reminders);
    if (const auto& r = d.recurrence()) {
        QVariantList days;
        const auto shown = shownWeekdays(d);
        // All seven weekdays are listed, numbered 0 to 6 as toggleWeekday expects them back, with
        // the chosen ones marked.
        for (int n = 0; n < 7; ++n)
            days << QVariantMap{{"number", n},
                                {"symbol", weekdaySymbol(n, 0)},
                                {"name", weekdaySymbol(n, 2)},
                                {"chosen", std::find(shown.begin(), shown.end(), n) != shown.end()}};
        // The values for an end that isn't chosen are only starting points for its control: a
        // count of 10, and the current moment when there is no last day to convert. "end" says
        // which one applies.
        v.insert("repeat", QVariantMap{{"interval", int(r->interval)},
                                       {"intervalLabel", intervalLabel(*r)},
                                       {"weekly", r->frequency == Repeat::Frequency::weekly},
                                       {"weekdays", days},
                                       {"end", endIndex(*r)},
                                       {"until", taskDate(r->until.value_or(QString()),
                                                          QStringLiteral("12:00"), d.zone())
                                                     .value_or(QDateTime::currentDateTime())},
                                       {"count", int(r->count.value_or(10))},
                                       {"countLabel", countLabel(r->count.value_or(10))},
                                       {"minimum", d.dueDate().value_or(QDateTime::currentDateTime())}});
    }
    // The same list feeds the options, the switch and the footer, so the three agree within one
    // map.
    const auto* list = accounts();
    QVariantList accountOptions;
    if (list)
        for (const MailAccount& a : *list)
            accountOptions << QVariantMap{{"id", a.id},
                                          {"label", a.name + QStringLiteral(" · ") + a.address}};
    v.insert("accounts", accountOptions);
    v.insert("automaticAvailable", automaticAvailable(d, list));
    v.insert("automatic", d.action().has_value());
    v.insert("actionFooter", actionFooter(d, list));
    if (const auto& a = d.action()) {
        QVariantMap action{{"accountId", a->accountId}, {"to", textList(a->to)},
                           {"cc", textList(a->cc)},     {"subject", a->subject},
                           {"body", a->body},           {"replyMode", replyModeIndex(d)}};
        // The preview is missing while there is no due date or while subject and body are both
        // empty.
        if (const auto p = actionPreview(d))
            action.insert("preview", QVariantMap{{"heading", p->heading},
                                                 {"subject", p->subject.value_or(QString())},
                                                 {"hasSubject", p->subject.has_value()},
                                                 {"body", p->body}});
        // The reply texts depend on the step's settings: the mode picks the explanation and
        // placeholder, the PDF condition the attachment wording, and autoSend the delivery note.
        if (const auto& r = a->onReply) {
            const bool forward = r->mode == OnReply::Mode::forward;
            const bool pdf = r->onlyWithPdf;
            action.insert(
                "reply",
                QVariantMap{
                    {"forward", forward},
                    {"explanation",
                     forward
                         ? QStringLiteral("Inclui o remetente, o texto e o histórico presentes na resposta "
                                          "recebida, com o assunto original marcado como encaminhamento.")
                         : QStringLiteral("Usa o assunto e a mensagem abaixo. O texto, o remetente e o "
                                          "histórico da resposta ficam fora deste novo e-mail.")},
                    {"condition", int(r->condition())},
                    {"to", textList(r->to)},
                    {"cc", textList(r->cc)},
                    {"subject", r->subject},
                    {"body", r->body},
                    {"bodyPlaceholder",
                     forward ? QStringLiteral("Mensagem antes do encaminhamento (opcional).")
                             : QStringLiteral("Ex.: Segue a nota fiscal referente a {mês anterior}.")},
                    {"includeAttachments", r->includeAttachments},
                    {"includeTitle", pdf ? QStringLiteral("Incluir os PDFs da resposta")
                                         : QStringLiteral("Incluir os anexos da resposta")},
                    {"includeCaption",
                     pdf ? QStringLiteral("Somente os PDFs serão anexados.")
                         : QStringLiteral(
                               "Inclui os anexos recebidos, exceto imagens embutidas na mensagem.")},
                    {"autoSend", r->autoSend},
                    {"deliveryCaption",
                     r->autoSend
                         ? QStringLiteral("Envia para os destinatários acima assim que a resposta atender à "
                                          "condição, sem revisão.")
                         : QStringLiteral(
                               "Prepara o e-mail e avisa você. O envio acontece depois da sua revisão.")}});
        }
        // Inserted last because the map is copied in; "preview" and "reply" have to be in it by
        // now.
        v.insert("action", action);
    }
    if (d.source())
        v.insert("source", TaskPartModel::taskMap(MailTask{.source = d.source()}).value("source"));
    return v;
}

void TaskEditorState::setTitle(const QString& text) {
    if (draft_)
        draft_->setTitle(text);
}
void TaskEditorState::setNotes(const QString& text) {
    if (draft_)
        draft_->setNotes(text);
}

void TaskEditorState::setHasDue(bool on) {
    if (!draft_)
        return;
    if (on) {
        const QDateTime now = model_ && model_->platform().clock ? model_->platform().clock->now()
                                                                 : QDateTime::currentDateTime();
        // Today is taken in the draft's zone, not the computer's: at 01:00 UTC a draft in a zone
        // three hours behind still gets the day before.
        const QString today = taskDayAndTime(now, draft_->zone()).day;
        // The 09:00 only fills the moment. Unless hasTime is set, dueParts() gives the day alone
        // and no time is saved.
        draft_->setDueDate(taskDate(today, QStringLiteral("09:00"), draft_->zone()));
    } else {
        draft_->setDueDate(std::nullopt);
        // The time switch goes off with the date, so a date added later starts as a whole day.
        draft_->setHasTime(false);
    }
}

void TaskEditorState::setHasTime(bool on) {
    if (draft_)
        draft_->setHasTime(on);
}
void TaskEditorState::setDue(const QDateTime& moment) {
    if (draft_ && moment.isValid())
        draft_->setDueDate(moment);
}
void TaskEditorState::setReminder(int index) {
    // The range is checked before the cast to the enum, and allows() turns down choices the due
    // date can't carry, such as "1 hour before" on an all-day task.
    if (draft_ && index >= 0 && index <= 4 && draft_->allows(ReminderChoice(index)))
        draft_->setReminder(ReminderChoice(index));
}
void TaskEditorState::setCustomReminder(const QDateTime& moment) {
    if (draft_ && moment.isValid())
        draft_->setCustomReminder(moment);
}
void TaskEditorState::setFrequency(int index) {
    if (draft_)
        chooseFrequency(*draft_, index);
}
void TaskEditorState::setInterval(int interval) {
    if (draft_)
        corvella::app::setInterval(*draft_, interval);
}
void TaskEditorState::toggleWeekday(int weekday) {
    if (draft_)
        corvella::app::toggleWeekday(*draft_, weekday);
}
void TaskEditorState::setEnd(int index) {
    if (draft_)
        chooseEnd(*draft_, index);
}
void TaskEditorState::setUntil(const QDateTime& day) {
    if (draft_ && day.isValid())
        corvella::app::setUntil(*draft_, day);
}
void TaskEditorState::setCount(int count) {
    if (draft_)
        corvella::app::setCount(*draft_, count);
}
void TaskEditorState::setAutomatic(bool on) {
    // Switching on needs a due date and an account; switching off works at any time, so a mail
    // kept from before can still be removed.
    if (!draft_ || (on && !automaticAvailable(*draft_, accounts())))
        return;
    corvella::app::setAutomatic(*draft_, on, accounts());
}

// Sets one mail field by name. An unknown name leaves the copy as it was, so nothing changes and
// nobody is notified; the same happens while the draft has no mail.
void TaskEditorState::setActionField(const QString& field, const QVariant& value) {
    if (!draft_)
        return;
    editAction(*draft_, [&](TaskAction& a) {
        if (field == u"accountId")
            a.accountId = value.toString();
        else if (field == u"to")
            a.to = textsOf(value);
        else if (field == u"cc")
            a.cc = textsOf(value);
        else if (field == u"subject")
            a.subject = value.toString();
        else if (field == u"body")
            a.body = value.toString();
    });
}

void TaskEditorState::setReplyMode(int index) {
    if (draft_)
        chooseReplyMode(*draft_, index);
}

void TaskEditorState::setReplyField(const QString& field, const QVariant& value) {
    if (!draft_)
        return;
    editReply(*draft_, [&](OnReply& r) {
        // The number is held within 0 to 2 before the cast: 7 becomes 2, and a value that isn't a
        // number becomes 0.
        if (field == u"condition")
            r.setCondition(OnReply::Condition(std::clamp(value.toInt(), 0, 2)));
        else if (field == u"to")
            r.to = textsOf(value);
        else if (field == u"cc")
            r.cc = textsOf(value);
        else if (field == u"subject")
            r.subject = value.toString();
        else if (field == u"body")
            r.body = value.toString();
        else if (field == u"includeAttachments")
            r.includeAttachments = value.toBool();
        else if (field == u"autoSend")
            r.autoSend = value.toBool();
    });
}

// Adds the token at the end of a body: the reply step's for "reply", the mail's for any other
// target.
void TaskEditorState::appendToken(const QString& target, const QString& token) {
    if (!draft_)
        return;
    if (target == u"reply")
        editReply(*draft_, [&](OnReply& r) { r.body += token; });
    else
        editAction(*draft_, [&](TaskAction& a) { a.body += token; });
}

void TaskEditorState::save() {
    // The saving_ test keeps a second press from sending the task twice while the first answer is
    // pending.
    if (!draft_ || saving_ || !draft_->canSave())
        return;
    saving_ = true;
    failed_ = false;
    Q_EMIT changed();
    // The record is taken now, so edits made while the answer is pending are not part of this
    // save.
    const QJsonObject task = toJson(draft_->input());
    const int opening = opening_;
    QPointer<TaskEditorState> self(this);
    // On success the draft is dropped before closed goes out, so listeners find an empty view. On
    // failure it stays as typed, and saving can be tried again.
    auto done = [self, this, opening](bool ok) {
        if (!self || opening != opening_)
            return; // closed meanwhile: the store took the answer, nothing is shown
        saving_ = false;
        if (ok) {
            finish();
            Q_EMIT changed();
            Q_EMIT closed();
            return;
        }
        failed_ = true;
        Q_EMIT changed();
    };
    // Without a model the save fails at once through the same path as a refused one, so saving_
    // doesn't stay set.
    if (!model_) {
        done(false);
        return;
    }
    model_->tasks().send(command::task_save(), {{"task", task}}, done);
}

// Drops the draft without asking. A save already sent is not called back; its answer is merely
// ignored, and closed isn't emitted a second time.
void TaskEditorState::cancel() {
    finish();
    Q_EMIT changed();
    Q_EMIT closed();
}

} // namespace corvella::app
