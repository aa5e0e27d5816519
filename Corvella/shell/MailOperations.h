#pragma once

#include "model/mail/Conversation.h"
#include "model/mail/InboxOperations.h"

#include <QString>
#include <functional>
#include <optional>

// The operations on mail that the window's keys, menus, palette and tray hand over to. Each belongs
// to the feature that builds it; the window only decides whether and on what to call it. Tests put a
// recording double in its place.
namespace corvella::app {

class AppModel;
class InboxState;

class MailOperations {
public:
    virtual ~MailOperations() = default;
    virtual void moveSelection(InboxState& state, int by) = 0;
    virtual void archiveSelection(InboxState& state) = 0;
    virtual void trashSelection(InboxState& state) = 0;
    virtual void starSelection(InboxState& state) = 0;
    virtual void moveToSpam(InboxState& state, const Conversation& c) = 0;
    virtual void forward(const Conversation& c) = 0;
    virtual void mute(const Conversation& c) = 0;
    virtual void unmute(const Conversation& c) = 0;
    virtual void setTurn(const Conversation& c, std::optional<Turn> turn) = 0; // none: automatic
    virtual void blockSender(const Conversation& c) = 0;
    virtual void print(const Conversation& c) = 0;
    virtual void open(InboxState& state, const QString& conversationId) = 0;
    virtual void openSettings() = 0;
    virtual void quit() = 0;
};

// The operations as the model offers them today: the selection ones are the inbox state's actions;
// those whose feature has not landed do nothing.
class ModelMailOperations : public MailOperations {
public:
    // `settings` opens the settings window, `quit` asks the application to quit.
    ModelMailOperations(AppModel& model, std::function<void()> settings, std::function<void()> quit)
        : model_(model), inbox_(model), settings_(std::move(settings)), quit_(std::move(quit)) {}
    void moveSelection(InboxState& state, int by) override;
    void archiveSelection(InboxState& state) override;
    void trashSelection(InboxState& state) override;
    void starSelection(InboxState& state) override;
    void moveToSpam(InboxState& state, const Conversation& c) override;
    void forward(const Conversation& c) override;
    void mute(const Conversation& c) override;
    void unmute(const Conversation& c) override;
    void setTurn(const Conversation& c, std::optional<Turn> turn) override;
    void blockSender(const Conversation& c) override;
    void print(const Conversation& c) override;
    void open(InboxState& state, const QString& conversationId) override;
    void openSettings() override {
        if (settings_)
            settings_();
    }
    void quit() override {
        if (quit_)
            quit_();
    }

private:
    AppModel& model_;
    AppModelInboxOperations inbox_;
    std::function<void()> settings_;
    std::function<void()> quit_;
};

} // namespace corvella::app
