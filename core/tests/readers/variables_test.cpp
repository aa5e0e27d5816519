/*
 * Runs render over a table of texts with placeholders in braces, each with a date and a locale,
 * and compares the whole result. Portuguese and English placeholder names work in either locale;
 * the locale decides the language and form of the value.
 */
#include "readers/variables.h"

#include <gtest/gtest.h>

namespace variables_test {
namespace {

using corvella::readers::variables::render;

TEST(RenderVariables, ValuesInTheLocalesForm) {
    struct Case {
        const char* text;
        const char* date;
        const char* locale;
        const char* expected;
    };
    // Month steps cross the year: one back from 2026-01 gives December 2025. An empty locale, e
    // and EN all give the Portuguese form. An unknown name, such as one with a capital or inner
    // spaces, or an unreadable date leaves the placeholder as written.
    const Case cases[] = {
        {"Fatura de {mês atual} ({data})", "2026-03-05", "pt-BR", "Fatura de março de 2026 (05/03/2026)"},
        {"Fatura de {mês atual} ({data})", "2026-03-05", "en-US", "Fatura de March 2026 (March 5, 2026)"},
        {"{previous month}", "2026-01-15", "pt-BR", "dezembro de 2025"},
        {"{mês anterior}", "2026-01-15", "en", "December 2025"},
        {"{next month}", "2026-12-01", "pt-BR", "janeiro de 2027"},
        {"{mes seguinte} {current month}", "2026-12-01", "en-GB", "January 2027 December 2026"},
        {"{mes atual} e {mês atual}", "2026-07-09", "", "julho de 2026 e julho de 2026"},
        {"{date}, {date}, {data}", "2026-07-09", "pt-BR", "09/07/2026, 09/07/2026, 09/07/2026"},
        {"{Data} { mes atual } {month}", "2026-07-09", "pt-BR", "{Data} { mes atual } {month}"},
        {"{data}", "2026-03-05", "e", "05/03/2026"},
        {"{data}", "2026-03-05", "EN", "05/03/2026"},
        {"{data}", "+2026-+03-05-extra", "pt", "05/03/2026"},
        {"{date}", "2026-13-05", "en", "December 5, 2026"},
        {"{mês atual}", "2026/03/05", "pt-BR", "{mês atual}"},
        {"{mês atual}", "", "pt-BR", "{mês atual}"},
        {"{mês atual}", "2026-03-x5", "pt-BR", "{mês atual}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.text, c.date, c.locale), c.expected)
            << c.text << " / " << c.date << " / " << c.locale;
    }
}

} // namespace
} // namespace variables_test
