/*
 * Checks the Portuguese texts, the effective level and the day countdown that a mail alert derives
 * from its stored fields. A table gives one alert per row with everything expected of it, and a
 * single loop runs all the checks on each row. A second test covers the one-line summary and the
 * day arithmetic near midnight. The current time is passed in as a local time, so results do not
 * depend on the day the tests run.
 */
#include "model/session/MailAlert.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella::app;
using namespace corvella::app::test;
using Kind = MailAlert::Kind;
using Level = MailAlert::Level;

namespace {

// Wraps a UTF-8 literal as a present optional, for alert fields and for expected values.
std::optional<QString> t(const char* s) {
    return QString::fromUtf8(s);
}
// Stands for an absent field in the rows and for an absent result in the comparisons.
const std::optional<QString> no;

// One row: the alert and what it must produce. The two headlines differ only where an amount is
// present and the kind shows it.
struct AlertCase {
    const char* name;
    MailAlert alert;
    const char* title;
    const char* headlineWithAmount;
    const char* headlineWithout;
    Level effective;
    const char* countdown; // nullptr: none
};

// The rows show how a date acts by kind. An invoice due today or tomorrow rises to urgent; one due
// in two days or already past keeps its level. A failed payment ignores its date, and a day that
// does not exist, such as 30 February, counts as no date.
TEST(MailAlertTexts, TitlesHeadlinesLevelsAndCountdowns) {
    const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(10, 0), Qt::LocalTime);
    const std::optional<qint64> none;
    // After level and kind, each alert lists used, limit, percent, date and amount. For usage the
    // title says the limit is reached at 100 percent or when the level is urgent. An amount used
    // with neither limit nor percent reads as a running total, but only at the attention level.
    const AlertCase cases[] = {
        {"invoice due tomorrow",
         {Level::attention, Kind::invoiceDue, no, no, none, t("2025-03-06"), t("R$ 120,00")},
         "Fatura a vencer",
         "R$ 120,00 · vence 6 mar",
         "Fatura vence 6 mar",
         Level::urgent,
         "Vence em 6 de março (amanhã)."},
        {"invoice due today",
         {Level::attention, Kind::invoiceDue, no, no, none, t("2025-03-05"), no},
         "Fatura a vencer",
         "Fatura vence 5 mar",
         "Fatura vence 5 mar",
         Level::urgent,
         "Vence em 5 de março (hoje)."},
        {"invoice due in two days keeps its level",
         {Level::attention, Kind::invoiceDue, no, no, none, t("2025-03-07"), no},
         "Fatura a vencer",
         "Fatura vence 7 mar",
         "Fatura vence 7 mar",
         Level::attention,
         "Vence em 7 de março (daqui a 2 dias)."},
        {"invoice past due keeps its level",
         {Level::attention, Kind::invoiceDue, no, no, none, t("2025-03-04"), no},
         "Fatura a vencer",
         "Fatura vence 4 mar",
         "Fatura vence 4 mar",
         Level::attention,
         "Vence em 4 de março (já passou)."},
        {"invoice without date",
         {Level::attention, Kind::invoiceDue, no, no, none, no, t("R$ 9,90")},
         "Fatura a vencer",
         "R$ 9,90",
         "Fatura a vencer",
         Level::attention,
         nullptr},
        {"expiring without date",
         {Level::attention, Kind::expiring, no, no, none, no, no},
         "Vencimento próximo",
         "Vence em breve",
         "Vence em breve",
         Level::attention,
         nullptr},
        {"expiring next year",
         {Level::urgent, Kind::expiring, no, no, none, t("2026-01-10"), no},
         "Vencimento próximo",
         "Vence 10 jan",
         "Vence 10 jan",
         Level::urgent,
         "Vence em 10 de janeiro de 2026 (daqui a 311 dias)."},
        {"payment failed with amount and date",
         {Level::urgent, Kind::paymentFailed, no, no, none, t("2025-03-06"), t("R$ 50,00")},
         "Pagamento recusado",
         "Pagamento recusado · R$ 50,00",
         "Pagamento recusado",
         Level::urgent,
         nullptr},
        {"suspension on a day that does not exist",
         {Level::urgent, Kind::suspension, no, no, none, t("2025-02-30"), no},
         "Conta pode ser suspensa",
         "Risco de suspensão",
         "Risco de suspensão",
         Level::urgent,
         nullptr},
        {"suspension dated",
         {Level::attention, Kind::suspension, no, no, none, t("2025-03-20"), no},
         "Conta pode ser suspensa",
         "Suspensão 20 mar",
         "Suspensão 20 mar",
         Level::attention,
         "Suspensão prevista para 20 de março (daqui a 15 dias)."},
        {"usage at 100 percent",
         {Level::attention, Kind::usage, t("15 GB"), t("15 GB"), 100, no, no},
         "Limite do plano atingido",
         "15 GB de 15 GB (100%)",
         "15 GB de 15 GB (100%)",
         Level::attention,
         nullptr},
        {"usage percent only",
         {Level::attention, Kind::usage, no, no, 85, t("2025-03-20"), no},
         "Uso perto do limite do plano",
         "85% do limite",
         "85% do limite",
         Level::attention,
         "Renova em 20 de março (daqui a 15 dias)."},
        {"usage nothing but urgent",
         {Level::urgent, Kind::usage, no, no, none, no, no},
         "Limite do plano atingido",
         "Limite atingido",
         "Limite atingido",
         Level::urgent,
         nullptr},
        {"usage nothing but attention",
         {Level::attention, Kind::usage, no, no, none, no, no},
         "Uso perto do limite do plano",
         "Perto do limite",
         "Perto do limite",
         Level::attention,
         nullptr},
        {"running total",
         {Level::attention, Kind::usage, t("300 kWh"), no, none, no, no},
         "Consumo em andamento",
         "300 kWh de consumo acumulado",
         "300 kWh de consumo acumulado",
         Level::attention,
         nullptr},
        {"used only but urgent is no running total",
         {Level::urgent, Kind::usage, t("300 kWh"), no, none, no, no},
         "Limite do plano atingido",
         "Limite atingido",
         "Limite atingido",
         Level::urgent,
         nullptr},
        {"used and limit without percent",
         {Level::attention, Kind::usage, t("8 GB"), t("10 GB"), none, no, no},
         "Uso perto do limite do plano",
         "8 GB de 10 GB",
         "8 GB de 10 GB",
         Level::attention,
         nullptr},
    };
    for (const auto& c : cases) {
        // Names the row in every failure message, since all rows share the same check lines.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.alert.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.alert.headline(true), QString::fromUtf8(c.headlineWithAmount));
        // Without the amount an invoice falls back to the noun: "R$ 120,00 · vence 6 mar" becomes
        // "Fatura vence 6 mar".
        EXPECT_EQ(c.alert.headline(false), QString::fromUtf8(c.headlineWithout));
        EXPECT_EQ(c.alert.effectiveLevel(now), c.effective);
        // A null countdown must become an absent optional. Passing it through t would give a
        // present but empty string, which does not equal an absent one. The year appears only when
        // it differs from now's: 10 January 2026 is 311 days after 5 March 2025.
        EXPECT_EQ(c.alert.countdownLabel(now), c.countdown ? t(c.countdown) : no);
    }
}

TEST(MailAlertTexts, SummaryAndDays) {
    // Half an hour before midnight, the time at which counting hours and counting calendar days
    // give different answers.
    const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(23, 30), Qt::LocalTime);
    const MailAlert tomorrow{Level::attention, Kind::invoiceDue, no,       no,
                             std::nullopt,     t("2025-03-06"),  t("R$ 1")};
    // The alert is stored as attention, yet the summary says "Urgente": it uses the effective
    // level, raised because the invoice is due tomorrow.
    EXPECT_EQ(tomorrow.summary(now, true), QStringLiteral("Urgente · R$ 1 · vence 6 mar"));
    EXPECT_EQ(tomorrow.summary(now, false), QStringLiteral("Urgente · Fatura vence 6 mar"));
    EXPECT_EQ(tomorrow.daysLeft(now), 1); // calendar days, not 24-hour spans
    // Four days ahead is too far to raise the level, so the summary keeps "Atenção".
    const MailAlert later{Level::attention, Kind::invoiceDue, no, no, std::nullopt, t("2025-03-09"), no};
    EXPECT_EQ(later.summary(now, false), QStringLiteral("Atenção · Fatura vence 9 mar"));
    // A date written day first is not in the year-month-day form the other alerts use, so the
    // alert behaves as undated.
    const MailAlert undated{Level::attention, Kind::expiring, no, no, std::nullopt, t("09/03/2025"), no};
    EXPECT_EQ(undated.daysLeft(now), std::nullopt);
    // An unknown number of days gives an empty suffix and not a placeholder, so the caller can
    // append it without a check.
    EXPECT_EQ(undated.relativeDaySuffix(now), QString());
}

} // namespace
