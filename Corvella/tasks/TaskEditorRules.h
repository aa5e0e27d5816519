#pragma once

#include "model/session/MailRecords.h"
#include "tasks/TaskDraft.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The choices of the task editor's sections, over a draft: the due footer, the reminder entries,
// the repetition's controls, the automatic mail and its reply step, the preview and the footers.
namespace corvella::app {

QString dueFooter(const TaskDraft& draft);

struct ReminderEntry {
    QString label;
    bool enabled = true;
};
std::vector<ReminderEntry> reminderEntries(const TaskDraft& draft);

// Repetition: "Nunca" is index 0, then daily … yearly.
int frequencyIndex(const TaskDraft& draft);
void chooseFrequency(TaskDraft& draft, int index);
QString intervalLabel(const Repeat& rule);
void setInterval(TaskDraft& draft, qint64 interval);
// The weekdays shown chosen: the rule's, or the due day's while it has none.
std::vector<int> shownWeekdays(const TaskDraft& draft);
void toggleWeekday(TaskDraft& draft, int weekday);
// "Sem fim" 0, "Até uma data" 1, "Depois de algumas vezes" 2.
int endIndex(const Repeat& rule);
void chooseEnd(TaskDraft& draft, int index);
void setUntil(TaskDraft& draft, const QDateTime& day);
void setCount(TaskDraft& draft, qint64 count);
QString countLabel(qint64 count);
QString repeatFooter(const TaskDraft& draft);

// The automatic mail.
bool automaticAvailable(const TaskDraft& draft, const std::vector<MailAccount>* accounts);
void setAutomatic(TaskDraft& draft, bool on, const std::vector<MailAccount>* accounts);
QString actionFooter(const TaskDraft& draft, const std::vector<MailAccount>* accounts);
struct ActionPreview {
    QString heading;
    std::optional<QString> subject;
    QString body;
};
std::optional<ActionPreview> actionPreview(const TaskDraft& draft);

// The reply step: "Não fazer nada" 0, "Criar um novo e-mail" 1, "Encaminhar a resposta" 2.
int replyModeIndex(const TaskDraft& draft);
void chooseReplyMode(TaskDraft& draft, int index);
// Edits the step in place (nothing while the draft has no action or no step).
void editReply(TaskDraft& draft, const std::function<void(OnReply&)>& edit);
void editAction(TaskDraft& draft, const std::function<void(TaskAction&)>& edit);

} // namespace corvella::app
