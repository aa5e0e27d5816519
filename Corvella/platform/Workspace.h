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

// Whether handing `path` to another program would run it: executable bits, a script's or an
// installer's suffix, or a type that runs. Every road that gives a file to the desktop's
// applications asks this first, and DesktopWorkspace refuses such a file itself as well.
bool isRunnableFile(const QString& path);

// xdg-open, started without any of the application's descriptors (refusing runnable files), and
// org.freedesktop.FileManager1.ShowItems (else the file's folder is opened).
class DesktopWorkspace : public Workspace {
public:
    bool openUrl(const QUrl& url) override;
    bool openFile(const QString& path) override;
    bool reveal(const QString& path) override;
};

} // namespace corvella::app
