/*
 * Reads and writes preferences through one QSettings object and emits changed after a write or a
 * removal. Setting an equal value or removing an absent key returns early, so listeners hear
 * nothing.
 */
#include "platform/UserDefaults.h"

namespace corvella::app {

UserDefaults::UserDefaults(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(QStringLiteral("com.corvella.app"), QStringLiteral("Corvella"))) {
}

UserDefaults::UserDefaults(const QString& file, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

QVariant UserDefaults::value(const QString& key) const {
    return settings_->value(key);
}

bool UserDefaults::contains(const QString& key) const {
    return settings_->contains(key);
}

bool UserDefaults::flag(const QString& key, bool fallback) const {
    const QVariant v = settings_->value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // INI files give every value back as text.
    if (v.typeId() == QMetaType::QString) {
        // The match is exact: "True" or "1" is not a flag and gives the fallback.
        if (v.toString() == QLatin1String("true"))
            return true;
        if (v.toString() == QLatin1String("false"))
            return false;
    }
    return fallback;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    // An absent key reads as an invalid QVariant, so contains tells it apart from a stored value.
    if (settings_->contains(key) && settings_->value(key) == value)
        return;
    settings_->setValue(key, value);
    // Synced before the signal, so listeners run after the write to the file was attempted.
    settings_->sync();
    Q_EMIT changed(key);
}

void UserDefaults::remove(const QString& key) {
    if (!settings_->contains(key))
        return;
    settings_->remove(key);
    settings_->sync();
    Q_EMIT changed(key);
}

} // namespace corvella::app
