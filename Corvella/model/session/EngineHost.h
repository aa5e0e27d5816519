#pragma once

#include "bindings/Callbacks.h"
#include "platform/Clipboard.h"
#include "platform/Notifications.h"
#include "platform/TextModel.h"
#include "platform/Workspace.h"

#include <functional>
#include <shared_mutex>

// The application's side of the engine's AppHost: every method runs on an engine thread. Events,
// sign-in code notifications and focus requests are handed to callbacks that move the work to the
// main thread and return at once. Only a clipboard copy waits for the main thread, and briefly
// (platform/Clipboard.h).
namespace corvella::app {

class EngineHost : public ffi::AppHost {
public:
    struct Callbacks {
        std::function<void(QString name, QString payload)> onEvent;
        std::function<void(QString locale, QString title, QString body, QString notice)> onCode;
        std::function<void()> onFocus;
    };

    EngineHost(Callbacks callbacks, Notifications* notifications, Workspace* workspace, TextModel* textModel,
               Clipboard* clipboard = nullptr);

    void emit(std::string event, std::string payload) override;
    // Whether the notification server took the request.
    bool notify(std::string title, std::string body) override;
    bool notifyCode(std::string locale, std::string title, std::string body, std::string notice) override;
    // Only http and https addresses: the engine opens sign-in pages, nothing else.
    bool openUrl(std::string url) override;
    // Never a file that the desktop would run (an executable bit, or a launcher or script type): a
    // second line behind the engine's own check of risky files.
    bool openPath(std::string path) override;
    bool revealPath(std::string path) override;
    void focus() override;
    std::string textAvailability() override;
    ffi::TextReply textGenerate(std::string instructions, std::string prompt) override;
    // Through the platform's clipboard, which takes calls from any thread; false without one.
    bool copyText(std::string text) override;

    static bool isRunnable(const QString& path);

    // The application going away: the engine's threads outlive it and keep calling. From here on
    // no call reaches the callbacks or the platform's objects, which are destroyed next; each
    // answers as if the application had none of them. Waits for the calls already under way, each
    // bounded (a notification's deadline, the clipboard's wait, a text model already stopped).
    void detach();

private:
    // Shared by every call while it uses what detach() lets go.
    std::shared_mutex detaching_;
    bool detached_ = false;
    Callbacks callbacks_;
    Notifications* notifications_;
    Workspace* workspace_;
    TextModel* textModel_;
    Clipboard* clipboard_;
};

} // namespace corvella::app
