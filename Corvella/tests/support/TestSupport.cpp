/*
 * Pins the process's time zone and locale during static initialisation, and supplies the tests'
 * time, fixture and JSON helpers. The zone lives in the TZ variable, which the whole process
 * shares, so a ZoneScope affects every thread and nested scopes must end in reverse order.
 */
#include "tests/support/TestSupport.h"

#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>

void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace corvella::app::test {
namespace {

void setZone(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
}

// Pinned before any test runs: dates and names must not depend on the machine.
const bool pinned = [] {
    setZone("America/Sao_Paulo");
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    return true;
}();

} // namespace

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

QDateTime local(int year, int month, int day, int hour, int minute) {
    // Read in the zone in force at the call: 09:00 on 5 March 2025 in Sao Paulo becomes 12:00 UTC.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toUTC();
}

nlohmann::json fixture(const char* name) {
    std::ifstream in(std::string(CORVELLA_APP_FIXTURES) + "/" + name);
    if (!in)
        throw std::runtime_error(std::string("missing fixture ") + name);
    return nlohmann::json::parse(in);
}

QByteArray dump(const nlohmann::json& value) {
    return QByteArray::fromStdString(value.dump());
}

// The old zone is saved before the body replaces it.
ZoneScope::ZoneScope(const char* zone) : previous_(qgetenv("TZ")) {
    (void)pinned;
    setZone(zone);
}

ZoneScope::~ZoneScope() {
    setZone(previous_.constData());
}

} // namespace corvella::app::test
