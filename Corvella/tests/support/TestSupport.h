#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>

// Readable QString and optional values in test failures.
void PrintTo(const QString& text, std::ostream* out);

namespace corvella::app::test {

// The tests run with TZ=America/Sao_Paulo and the pt_BR locale unless a ZoneScope says otherwise.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);
// A wall-clock time in the current TZ.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0);

nlohmann::json fixture(const char* name);
QByteArray dump(const nlohmann::json& value);

class ZoneScope {
public:
    explicit ZoneScope(const char* zone);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    QByteArray previous_;
};

} // namespace corvella::app::test
