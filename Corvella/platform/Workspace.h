#pragma once

#include <QString>
#include <QUrl>

// Opening addresses and files with the desktop's applications, and showing a file in the file
// manager. Callable from any thread (the engine's host calls it on engine threads).
namespace corvella::app {

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool openFile(const QString& path) = 0;
    virtual bool reveal(const QString& path) = 0;
};

// QDesktopServices, and org.freedesktop.FileManager1.ShowItems (else the file's folder is opened).
class DesktopWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool reveal(const QString& path) override;
};

} // namespace corvella::app
