/*
 * Writes each mail operation down as text in `calls`, in the order made, so a test can compare the
 * list with what an input should have caused. No mail is touched.
 */
#pragma once

#include "shell/MailOperations.h"

#include <QStringList>

namespace corvella::app::test {

// Records every operation the window's keys, menus and palette hand over, one line each; opening
// also selects, as the model's does.
class RecordingOperations : public MailOperations {
public:
    QStringList calls;
    // The sign is kept, so moving back by one reads "step -1".
    void moveSelection(InboxState&, int by) override { calls << QStringLiteral("step %1").arg(by); }
    void archiveSelection(InboxState&) override { calls << "archive"; }
    void trashSelection(InboxState&) override { calls << "trash"; }
    void starSelection(InboxState&) override { calls << "star"; }
    void moveToSpam(InboxState&, const Conversation& c) override { calls << "spam " + c.id; }
    void forward(const Conversation& c) override { calls << "forward " + c.id; }
    void mute(const Conversation& c) override { calls << "mute " + c.id; }
    void unmute(const Conversation& c) override { calls << "unmute " + c.id; }
    // The turn is written as its enum's number and no turn as -1: clearing it on conversation c1
    // gives "turn c1 -1".
    void setTurn(const Conversation& c, std::optional<Turn> t) override {
        calls << QStringLiteral("turn %1 %2").arg(c.id).arg(t ? int(*t) : -1);
    }
    void blockSender(const Conversation& c) override { calls << "block " + c.id; }
    void print(const Conversation& c) override { calls << "print " + c.id; }
    // The selection changes in the state passed in, so code that reads it after opening finds this
    // id there.
    void open(InboxState& s, const QString& id) override {
        calls << "open " + id;
        s.select(id);
    }
    void openSettings() override { calls << "settings"; }
    void quit() override { calls << "quit"; }
};

} // namespace corvella::app::test
