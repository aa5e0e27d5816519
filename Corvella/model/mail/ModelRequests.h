#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <vector>

// Values that other parts of the application hand to the windows through the model.
namespace corvella::app {

// Files of a received message that a new mail is to carry: the message's account, the message, and
// the MIME sections of the chosen attachments in the order the message lists them.
struct AttachmentMailSeed {
    QString accountId;
    QString messageId;
    std::vector<QString> sections;
    bool operator==(const AttachmentMailSeed&) const = default;
};
size_t qHash(const AttachmentMailSeed& seed, size_t hashSeed = 0);

// What a new-mail pane starts from. `id` is fresh for every request and keys what the model keeps
// for it (a taken-back send, a forward) until the pane takes it.
struct ComposeSeed {
    QUuid id = QUuid::createUuid();
    std::optional<QString> accountId;
    std::optional<QString> preparedId;
    bool returned = false;
    bool forward = false;
    std::optional<AttachmentMailSeed> attachmentSource;
    bool operator==(const ComposeSeed&) const = default;
};
size_t qHash(const ComposeSeed& seed, size_t hashSeed = 0);

// One undoable change as the toast shows it. `run` starts the undo and returns at once; without it
// the toast only informs. Its `seconds` count from `sinceMs`, the moment on the model's elapsed clock
// the change was asked for (the model stamps an offer without one as it takes it): the offer's time
// is the offer's own, so neither an answer that came late nor a toast drawn anew gives it more.
struct UndoAction {
    QUuid id = QUuid::createUuid();
    QString text;
    int seconds = 7;
    std::optional<QString> sendId;
    std::function<void()> run;
    qint64 sinceMs = -1;
};

} // namespace corvella::app
