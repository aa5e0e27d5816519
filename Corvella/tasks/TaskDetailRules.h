#pragma once

#include "model/session/TaskRecords.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the task detail shows and offers for a task: its state line, the manual-execution note, the
// state buttons, the summary of its reply step, and how a failed run is retried.
namespace corvella::app {

// "Aberta", "Concluída · 2 ocorrências feitas".
QString taskStateLine(const MailTask& task);

struct ManualNote {
    bool shown = false;
    bool offersConfigure = false; // "Configurar envio automático"
};
ManualNote manualNote(const MailTask& task);

struct DetailButtons {
    bool postpone = false; // "Adiar 1 dia", "Adiar 1 semana"
    bool skip = false;     // "Pular esta vez"
    bool reopen = false;   // "Reabrir tarefa"
    bool cancel = false;   // "Cancelar tarefa"
    bool operator==(const DetailButtons&) const = default;
};
DetailButtons detailButtons(const MailTask& task);

// The three lines under the automatic mail that say what happens on a reply.
QStringList replySummary(const OnReply& reply);
// "Para a@b.c, d@e.f — Relatório".
QString actionRecipientsLine(const TaskAction& action);
// "Próximo envio: …" while open with a next send; none otherwise.
std::optional<QString> nextSendLine(const MailTask& task, const QDateTime& now);

// A failed run's retry: its send again when it reached the send queue, else the run itself.
enum class RunRetry { resolveSend, retryRun };
RunRetry runRetry(const TaskRun& run);
bool runFailed(const TaskRun& run);

// "Cancelar tarefa": through the prepared mail when the task stands for one.
enum class CancelRoute { discardPrepared, setState };
CancelRoute cancelRoute(const MailTask& task);

} // namespace corvella::app
