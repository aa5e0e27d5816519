#pragma once

#include <QObject>
#include <QSettings>
#include <QVariant>
#include <memory>

// The user's preferences ("dock.badge", "onboarding.hasConnectedMail", ...) in one QSettings file,
// behind one object that says which key changed. Tests point it at a temporary file.
namespace corvella::app {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The application's own settings file (~/.config/com.corvella.app/...).
    explicit UserDefaults(QObject* parent = nullptr);
    // A given file, in INI form.
    explicit UserDefaults(const QString& file, QObject* parent = nullptr);

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    // The key read as a flag; `fallback` when it is absent or not a flag.
    bool flag(const QString& key, bool fallback) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

signals:
    void changed(const QString& key);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace corvella::app
