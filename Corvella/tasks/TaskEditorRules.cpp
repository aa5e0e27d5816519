/*
 * Turns the editor's list positions and switches into changes on a TaskDraft, and the draft back
 * into positions, labels and footers. The functions hold no state: each reads the draft it is
 * given, and the ones that change a rule or mail copy it, edit the copy and hand it to the draft's
 * setter. That keeps the draft's comparison in charge of whether anyone is notified. Edits to a
 * repetition or mail that the draft doesn't have do nothing.
 */
#include "tasks/TaskEditorRules.h"

#include "model/tasks/TaskTexts.h"

#include <algorithm>

namespace corvella::app {

QString dueFooter(const TaskDraft& draft) {
    // The all-day hint comes first, so a task from another zone shows the zone only once it has a
    // time, or while it has no due date.
    if (draft.dueDate() && !draft.hasTime())
        return QStringLiteral("Dia inteiro. Adicione uma hora se precisar.");
    if (draft.zone() != currentZoneId())
        return QStringLiteral("Horário de ") + zoneCity(draft.zone()) +
               QStringLiteral(", onde a tarefa foi criada.");
    return QStringLiteral("Opcional. Sem hora, vale o dia inteiro.");
}

// TaskEditorState::setReminder casts a position from 0 to 4 straight to ReminderChoice, so the
// order of these entries has to stay in step with that enum.
std::vector<ReminderEntry> reminderEntries(const TaskDraft& draft) {
    const bool allDay = draft.dueDate() && !draft.hasTime();
    return {{QStringLiteral("Sem lembrete"), draft.allows(ReminderChoice::none)},
            {allDay ? QStringLiteral("No dia do prazo, às 9:00") : QStringLiteral("Na hora do prazo"),
             draft.allows(ReminderChoice::atDue)},
            {QStringLiteral("1 hora antes"), draft.allows(ReminderChoice::hourBefore)},
            {QStringLiteral("1 dia antes"), draft.allows(ReminderChoice::dayBefore)},
            {QStringLiteral("Em outra data…"), draft.allows(ReminderChoice::custom)}};
}

int frequencyIndex(const TaskDraft& draft) {
    return draft.recurrence() ? int(draft.recurrence()->frequency) + 1 : 0;
}

void chooseFrequency(TaskDraft& draft, int index) {
    const auto parts = draft.dueParts();
    // A repetition is built from the due day, so without one any choice ends up as "never", the
    // same as an index out of range.
    if (index <= 0 || index > 4 || !parts) {
        draft.setRecurrence(std::nullopt);
        return;
    }
    // Only the interval outlives a change of frequency: every 3 weeks becomes every 3 months,
    // while weekdays and the end come anew from defaultRepeat.
    const qint64 interval = draft.recurrence() ? draft.recurrence()->interval : 1;
    draft.setRecurrence(defaultRepeat(Repeat::Frequency(index - 1), parts->day, interval));
}

QString intervalLabel(const Repeat& rule) {
    const bool one = rule.interval == 1;
    QString unit;
    switch (rule.frequency) {
    case Repeat::Frequency::daily:
        unit = one ? QStringLiteral("dia") : QStringLiteral("dias");
        break;
    case Repeat::Frequency::weekly:
        unit = one ? QStringLiteral("semana") : QStringLiteral("semanas");
        break;
    case Repeat::Frequency::monthly:
        unit = one ? QStringLiteral("mês") : QStringLiteral("meses");
        break;
    case Repeat::Frequency::yearly:
        unit = one ? QStringLiteral("ano") : QStringLiteral("anos");
        break;
    }
    return QStringLiteral("A cada ") + QString::number(rule.interval) + u' ' + unit;
}

void setInterval(TaskDraft& draft, qint64 interval) {
    if (!draft.recurrence())
        return;
    Repeat r = *draft.recurrence();
    // Keeps the interval within 1 to 365: 0 becomes 1 and 400 becomes 365.
    r.interval = std::clamp<qint64>(interval, 1, 365);
    draft.setRecurrence(r);
}

std::vector<int> shownWeekdays(const TaskDraft& draft) {
    std::vector<int> out;
    if (draft.recurrence() && !draft.recurrence()->weekdays.empty()) {
        for (qint64 d : draft.recurrence()->weekdays)
            out.push_back(int(d));
    } else if (const auto parts = draft.dueParts()) {
        out.push_back(weekdayIndex(parts->day));
    }
    return out;
}

// Starts from the days shown, not the stored ones, so the due day's weekday is kept when the rule
// has no list yet: with the due date on weekday 3, toggling 5 stores 3 and 5.
void toggleWeekday(TaskDraft& draft, int weekday) {
    if (!draft.recurrence())
        return;
    std::vector<int> days = shownWeekdays(draft);
    if (std::find(days.begin(), days.end(), weekday) != days.end())
        std::erase(days, weekday);
    else
        days.push_back(weekday);
    std::sort(days.begin(), days.end());
    if (days.empty())
        return; // the last day stays
    Repeat r = *draft.recurrence();
    r.weekdays.assign(days.begin(), days.end());
    draft.setRecurrence(r);
}

// A last day wins over a count if a rule holds both.
int endIndex(const Repeat& rule) {
    return rule.until ? 1 : rule.count ? 2 : 0;
}

void chooseEnd(TaskDraft& draft, int index) {
    if (!draft.recurrence())
        return;
    Repeat r = *draft.recurrence();
    const auto parts = draft.dueParts();
    // Both ends are rewritten on each choice, so picking one clears the other and index 0 clears
    // both. A last day starts at the due day, and without a due date index 1 leaves the rule
    // endless. A count starts at 10, which is also what the view shows for a rule without one.
    r.until = index == 1 && parts ? std::optional(parts->day) : std::nullopt;
    r.count = index == 2 ? std::optional<qint64>(10) : std::nullopt;
    draft.setRecurrence(r);
}

void setUntil(TaskDraft& draft, const QDateTime& day) {
    if (!draft.recurrence())
        return;
    Repeat r = *draft.recurrence();
    // The moment is read in the draft's zone, as the due date is, so both days are counted by the
    // same calendar.
    r.until = taskDayAndTime(day, draft.zone()).day;
    draft.setRecurrence(r);
}

void setCount(TaskDraft& draft, qint64 count) {
    if (!draft.recurrence())
        return;
    Repeat r = *draft.recurrence();
    r.count = std::clamp<qint64>(count, 1, 999);
    draft.setRecurrence(r);
}

QString countLabel(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" vez") : QStringLiteral(" vezes"));
}

QString repeatFooter(const TaskDraft& draft) {
    if (!draft.dueDate())
        return QStringLiteral("Escolha um prazo para repetir.");
    if (draft.recurrence())
        return QStringLiteral("Concluir passa para a próxima. Dia 31 cai no último dia dos meses menores.");
    return QStringLiteral("A tarefa acontece uma vez.");
}

bool automaticAvailable(const TaskDraft& draft, const std::vector<MailAccount>* accounts) {
    return draft.dueParts() && accounts && !accounts->empty();
}

void setAutomatic(TaskDraft& draft, bool on, const std::vector<MailAccount>* accounts) {
    if (!on) {
        draft.setAction(std::nullopt);
        return;
    }
    // Switching on starts from an empty mail with the first account chosen; switching off throws
    // away what was typed, so turning it on again doesn't bring it back.
    TaskAction a = TaskAction::empty();
    if (accounts && !accounts->empty())
        a.accountId = accounts->front().id;
    draft.setAction(a);
}

// Names the first thing that is missing, in the order due date, account, mail, so a mail kept
// after its due date was cleared still gets the due date hint.
QString actionFooter(const TaskDraft& draft, const std::vector<MailAccount>* accounts) {
    if (!draft.dueParts())
        return QStringLiteral(
            "Para agendar um e-mail, escolha uma data no prazo e ative o envio automático.");
    if (!accounts || accounts->empty())
        return QStringLiteral("Conecte uma conta de e-mail para configurar o envio automático.");
    if (!draft.action())
        return QStringLiteral(
            "Esta tarefa é de execução manual. O prazo e o lembrete não enviam e-mails. Ative esta "
            "opção e preencha o destinatário e a mensagem para agendar o envio.");
    return QStringLiteral(
        "Sai na hora do prazo (9:00 se não houver hora), uma vez por ocorrência, com o computador "
        "acordado e o Corvella aberto ou na bandeja do sistema. Se o app estiver encerrado ou o "
        "computador em repouso, envia quando voltar a funcionar. Cancele a tarefa para parar.");
}

std::optional<ActionPreview> actionPreview(const TaskDraft& draft) {
    const auto parts = draft.dueParts();
    if (!draft.action() || !parts || (draft.action()->subject.isEmpty() && draft.action()->body.isEmpty()))
        return std::nullopt;
    // Turns the day around for reading: "2025-03-31" without a time gives "31/03/2025 09:00" in
    // the heading. The variables below are filled from the unturned day.
    QStringList pieces = parts->day.split(u'-', Qt::SkipEmptyParts);
    std::reverse(pieces.begin(), pieces.end());
    ActionPreview p;
    p.heading = QStringLiteral("Como sai no próximo envio (") + pieces.join(u'/') + u' ' +
                parts->time.value_or(QStringLiteral("09:00")) + QStringLiteral("):");
    const TaskAction& a = *draft.action();
    if (!a.subject.isEmpty())
        p.subject = fillTaskVariables(a.subject, parts->day, a.locale);
    p.body = fillTaskVariables(a.body, parts->day, a.locale);
    return p;
}

int replyModeIndex(const TaskDraft& draft) {
    if (!draft.action() || !draft.action()->onReply)
        return 0;
    return draft.action()->onReply->mode == OnReply::Mode::forward ? 2 : 1;
}

// Going between the two modes changes only the mode, so recipients and text typed for one remain
// for the other. Index 0 drops the whole step.
void chooseReplyMode(TaskDraft& draft, int index) {
    if (!draft.action())
        return;
    TaskAction a = *draft.action();
    if (index <= 0) {
        a.onReply.reset();
    } else {
        const auto mode = index == 2 ? OnReply::Mode::forward : OnReply::Mode::newMessage;
        if (!a.onReply)
            a.onReply = OnReply{};
        a.onReply->mode = mode;
    }
    draft.setAction(a);
}

void editReply(TaskDraft& draft, const std::function<void(OnReply&)>& edit) {
    if (!draft.action() || !draft.action()->onReply)
        return;
    TaskAction a = *draft.action();
    edit(*a.onReply);
    draft.setAction(a);
}

// The edit works on a copy that is set back whole; one that changes nothing compares equal, and
// the draft stays silent.
void editAction(TaskDraft& draft, const std::function<void(TaskAction&)>& edit) {
    if (!draft.action())
        return;
    TaskAction a = *draft.action();
    edit(a);
    draft.setAction(a);
}

} // namespace corvella::app
