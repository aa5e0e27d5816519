#pragma once

#include <QObject>
#include <QString>

// One process per data folder. The first launch takes a name on the session bus derived from the
// folder; a later launch finds the name taken, asks the running process to reopen and ends.
namespace corvella::app {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.corvella.app.Instance")
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    // The bus name of that folder's process.
    static QString serviceName(const QString& dataFolder);

    // True when this process is now the folder's one process (also when there is no session bus:
    // nothing else could be reached either).
    bool claim();
    // Asks the running process to bring its window forward; false when it could not be reached.
    bool reopenRunning() const;

public slots:
    Q_SCRIPTABLE void Reopen();

signals:
    void reopenRequested();

private:
    QString service_;
};

} // namespace corvella::app
