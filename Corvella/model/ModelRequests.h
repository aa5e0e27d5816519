#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

// Values that other parts of the application hand to the windows through the model.
namespace corvella::app {

// What a composer starts from; `id` is the composer's identity inside its window.
struct ComposeSeed {
    QUuid id = QUuid::createUuid();
    std::optional<QString> accountId;
    std::optional<QString> preparedId;
    bool returned = false;
    bool forward = false;
    std::optional<QString> attachmentSource;
};

// One undoable change as the toast shows it. `run` starts the undo and returns at once; without it
// the toast only informs.
struct UndoAction {
    QUuid id = QUuid::createUuid();
    QString text;
    int seconds = 7;
    std::optional<QString> sendId;
    std::function<void()> run;
};

} // namespace corvella::app
