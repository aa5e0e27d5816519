#include "model/bills/BillRecords.h"

#include "model/session/DayTexts.h"

#include <QTimeZone>

namespace corvella::app {

QJsonValue billAmountArgument(const QString& typed) {
    // Only spaces and tabs go: a line break typed into the field stays part of the text.
    qsizetype start = 0, end = typed.size();
    const auto blank = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t');
    };
    while (start < end && blank(typed.at(start)))
        ++start;
    while (end > start && blank(typed.at(end - 1)))
        --end;
    const QString amount = typed.mid(start, end - start);
    if (amount.isEmpty())
        return QJsonValue(QJsonValue::Null);
    // Any numeric character counts (QChar::isNumber: digits of every script, fractions, numerals).
    const char32_t first = amount.at(0).isHighSurrogate() && amount.size() > 1
                               ? QChar::surrogateToUcs4(amount.at(0), amount.at(1))
                               : char32_t(amount.at(0).unicode());
    if (QChar::isNumber(first))
        return QStringLiteral("R$ ") + amount;
    return amount;
}

QJsonValue billDueArgument(const std::optional<QDateTime>& due) {
    if (!due)
        return QJsonValue(QJsonValue::Null);
    return taskDayAndTime(*due, QString::fromUtf8(QTimeZone::systemTimeZoneId())).day;
}

} // namespace corvella::app
