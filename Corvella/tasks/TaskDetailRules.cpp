/*
 * Derives the column's sentences, its visible buttons and the command path behind cancel and retry
 * from the record passed in. Nothing is kept between calls, so they can be made in any order. The
 * two route functions test an optional field, and TaskDetailModel dereferences that field on the
 * strength of the result, so both sides must change together.
 */
#include "tasks/TaskDetailRules.h"

#include "model/tasks/TaskTexts.h"

namespace corvella::app {

QString taskStateLine(const MailTask& task) {
    QString line = task.state == TaskState::open   ? QStringLiteral("Aberta")
                   : task.state == TaskState::done ? QStringLiteral("Concluída")
                                                   : QStringLiteral("Cancelada");
    // Only a recurring task with at least one occurrence gets the count: 1 gives "Aberta · 1
    // ocorrência feita", 3 gives "Aberta · 3 ocorrências feitas".
    if (task.recurrence && task.occurrences > 0)
        line += QStringLiteral(" · ") + QString::number(task.occurrences) +
                (task.occurrences == 1 ? QStringLiteral(" ocorrência feita")
                                       : QStringLiteral(" ocorrências feitas"));
    return line;
}

ManualNote manualNote(const MailTask& task) {
    ManualNote note;
    note.shown = !task.action && !task.preparedId;
    // A closed task can still show the note, but without the offer to configure.
    note.offersConfigure = note.shown && task.state == TaskState::open;
    return note;
}

DetailButtons detailButtons(const MailTask& task) {
    DetailButtons b;
    const bool open = task.state == TaskState::open;
    b.postpone = open && task.dueDate.has_value();
    b.skip = open && task.recurrence.has_value();
    b.reopen = task.state == TaskState::canceled;
    // Exactly one of reopen and cancel is set; a done task gets cancel.
    b.cancel = !b.reopen;
    return b;
}

QStringList replySummary(const OnReply& r) {
    QStringList to;
    for (const QString& a : r.to)
        to << a;
    const QString mode = r.mode == OnReply::Mode::forward ? QStringLiteral("Encaminhar a resposta")
                                                          : QStringLiteral("Criar um novo e-mail");
    // The PDF condition is tested first, so it names the line when both flags are set.
    const QString condition = r.onlyWithPdf          ? QStringLiteral("Uma resposta com PDF")
                              : r.onlyWithAttachment ? QStringLiteral("Uma resposta com anexo")
                                                     : QStringLiteral("Qualquer resposta");
    const QString delivery =
        r.autoSend ? QStringLiteral("Enviar automaticamente") : QStringLiteral("Deixar pronto para revisar");
    // Leaving attachments out overrides the PDF condition here.
    const QString files = !r.includeAttachments ? QStringLiteral("Sem anexos da resposta")
                          : r.onlyWithPdf       ? QStringLiteral("Incluir os PDFs da resposta")
                                                : QStringLiteral("Incluir os anexos da resposta");
    // Gives three lines in fixed order; the second may read "Ao receber: uma resposta com anexo ·
    // Deixar pronto para revisar".
    return {QStringLiteral("Quando responderem: ") + mode.toLower() + QStringLiteral(" para ") +
                to.join(QStringLiteral(", ")),
            QStringLiteral("Ao receber: ") + condition.toLower() + QStringLiteral(" · ") + delivery, files};
}

QString actionRecipientsLine(const TaskAction& action) {
    QStringList to;
    for (const QString& a : action.to)
        to << a;
    return QStringLiteral("Para ") + to.join(QStringLiteral(", ")) + QStringLiteral(" — ") + action.subject;
}

std::optional<QString> nextSendLine(const MailTask& task, const QDateTime& now) {
    // A closed task has no next send even if actionAt is still filled in.
    if (task.state != TaskState::open || !task.actionAt)
        return std::nullopt;
    return QStringLiteral("Próximo envio: ") + taskMomentLabel(*task.actionAt, now);
}

RunRetry runRetry(const TaskRun& run) {
    // Resolving a send needs its operation id; a run without one is retried by its due date.
    return run.operationId ? RunRetry::resolveSend : RunRetry::retryRun;
}

bool runFailed(const TaskRun& run) {
    return run.state == u"failed";
}

CancelRoute cancelRoute(const MailTask& task) {
    // A prepared mail decides the route whatever the task's state, and on that route the caller
    // sends no state change itself.
    return task.preparedId ? CancelRoute::discardPrepared : CancelRoute::setState;
}

} // namespace corvella::app
