#pragma once

#include <QString>

// The desktop's clipboard. Callable from any thread: the engine's host copies sign-in codes from
// engine threads.
namespace corvella::app {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // True only when the clipboard reads the text back.
    virtual bool copyText(const QString& text) = 0;
};

// The application's QClipboard (CLIPBOARD selection). It belongs to the main thread: from another
// thread the copy is handed to it and waited for at most `kCopyWaitMs`, so a main thread that is
// itself waiting for the engine costs a false answer, never a deadlock. False without a
// QGuiApplication.
class GuiClipboard : public Clipboard {
public:
    bool copyText(const QString& text) override;
    static constexpr int kCopyWaitMs = 2000;
};

} // namespace corvella::app
