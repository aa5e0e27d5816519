#include "readers/alert.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvella::readers::alert {
void PrintTo(const MailAlert& a, std::ostream* os) {
    *os << to_text(a.level) << ' ' << to_text(a.kind) << " used=" << a.used.value_or("-")
        << " limit=" << a.limit.value_or("-") << " date=" << a.date.value_or("-")
        << " amount=" << a.amount.value_or("-")
        << " percent=" << (a.percent ? std::to_string(*a.percent) : "-");
}
} // namespace corvella::readers::alert

namespace alert_detect_test {
namespace {

using namespace corvella::readers::alert;

constexpr const char* sent = "2025-03-10T12:00:00Z";

struct AlertCase {
    const char* name;
    const char* subject;
    const char* body;
    std::optional<MailAlert> expected;
};

void PrintTo(const AlertCase& c, std::ostream* os) {
    *os << c.name;
}

MailAlert make(AlertLevel level, AlertKind kind) {
    MailAlert a;
    a.level = level;
    a.kind = kind;
    return a;
}

MailAlert failed(std::optional<std::string> amount) {
    MailAlert a = make(AlertLevel::urgent, AlertKind::paymentFailed);
    a.amount = std::move(amount);
    return a;
}

MailAlert dated(AlertLevel level, AlertKind kind, std::optional<std::string> date) {
    MailAlert a = make(level, kind);
    a.date = std::move(date);
    return a;
}

MailAlert invoice(std::optional<std::string> amount, std::optional<std::string> date) {
    MailAlert a = make(AlertLevel::attention, AlertKind::invoiceDue);
    a.amount = std::move(amount);
    a.date = std::move(date);
    return a;
}

MailAlert usage(AlertLevel level, std::optional<std::uint32_t> percent, std::optional<std::string> used = {},
                std::optional<std::string> limit = {}, std::optional<std::string> date = {}) {
    MailAlert a = make(level, AlertKind::usage);
    a.percent = percent;
    a.used = std::move(used);
    a.limit = std::move(limit);
    a.date = std::move(date);
    return a;
}

class AlertDetect : public testing::TestWithParam<AlertCase> {};

TEST_P(AlertDetect, ReadsOneAlert) {
    const AlertCase& c = GetParam();
    std::optional<MailAlert> found = detect(c.subject, c.body, sent);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << testing::PrintToString(found);
    if (found) {
        EXPECT_EQ(*found, *c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, AlertDetect,
    testing::Values(
        AlertCase{"payment failed with amount", "Your payment failed",
                  "We could not charge US$ 20.00 to your card.", failed("US$ 20.00")},
        AlertCase{"payment failed in promotion", "Payment failed on your Black Friday order", "",
                  std::nullopt},
        AlertCase{"payment failed without amount", "Falha no pagamento", "Atualize seu cartao.", failed({})},
        AlertCase{"suspension with date", "Sua conta sera suspensa em 15/04", "",
                  dated(AlertLevel::urgent, AlertKind::suspension, "2025-04-15")},
        AlertCase{"suspension without object", "O envio sera suspenso amanha", "", std::nullopt},
        AlertCase{"invoice with total and due date", "Sua fatura chegou",
                  "Total a pagar: R$ 150,00. Vencimento: 15/04/2025", invoice("R$ 150,00", "2025-04-15")},
        AlertCase{"invoice with two amounts and no label", "Sua fatura chegou",
                  "Compras R$ 150,00 e juros R$ 10,00.", invoice({}, {})},
        AlertCase{"invoice with one amount repeated", "Sua fatura chegou", "R$ 150,00 ... R$ 150,00",
                  invoice("R$ 150,00", {})},
        AlertCase{"invoice date from the trigger phrase", "Your invoice is due april 1", "",
                  invoice({}, "2025-04-01")},
        // The date is read from the bytes after a phrase, so "em" of "vence em" is behind it and
        // "5 dias" alone is no relative date; "fatura vence" leaves "em 5 dias" to read.
        AlertCase{"relative days right after a due phrase", "Sua fatura chegou", "Vence em 5 dias.",
                  invoice({}, {})},
        AlertCase{"relative days after the trigger phrase", "Sua fatura vence em 5 dias", "",
                  invoice({}, "2025-03-15")},
        AlertCase{"usage pair attention", "Usage", "You have used $8.00 of $10.00 included credit",
                  usage(AlertLevel::attention, 80, "$8.00", "$10.00")},
        AlertCase{"usage pair urgent", "Usage", "You have used $9.50 of $10.00 included credit",
                  usage(AlertLevel::urgent, 95, "$9.50", "$10.00")},
        AlertCase{"usage pair below half", "Usage", "You have used $4.00 of $10.00 included credit",
                  std::nullopt},
        AlertCase{"usage pair over twice the limit", "Usage",
                  "You have used $25.00 of $10.00 included credit", std::nullopt},
        AlertCase{"percent of storage", "Aviso", "85% of your storage used",
                  usage(AlertLevel::attention, 85)},
        AlertCase{"percent off", "Oferta", "20% off storage plans", std::nullopt},
        AlertCase{"percent discount", "Oferta", "50% de desconto no plano", std::nullopt},
        AlertCase{"percent after a word", "Aviso", "v85% of your storage", std::nullopt},
        AlertCase{"storage is full", "Aviso", "Your storage is full", usage(AlertLevel::urgent, {})},
        AlertCase{"near the limit", "Aviso", "quase cheio o seu armazenamento",
                  usage(AlertLevel::attention, {})},
        AlertCase{"reset date", "Quota", "You have used 95% of your quota. Your quota resets on april 1.",
                  usage(AlertLevel::urgent, 95, {}, {}, "2025-04-01")},
        AlertCase{"usage report", "Your usage report", "Total usage: $12.34 this month",
                  usage(AlertLevel::attention, {}, "$12.34")},
        AlertCase{"domain expires", "Your domain expires on 2025-05-01", "",
                  dated(AlertLevel::attention, AlertKind::expiring, "2025-05-01")},
        AlertCase{"domain expired", "The domain expired", "", std::nullopt},
        AlertCase{"expira inside expirado", "Seu certificado expirado", "", std::nullopt},
        AlertCase{"certificate in ten days", "Seu certificado expira em 10 dias", "",
                  dated(AlertLevel::attention, AlertKind::expiring, "2025-03-20")},
        AlertCase{"failed payment before invoice", "Payment failed",
                  "Your invoice is due 15/04. Amount due: $30.00", failed("$30.00")},
        AlertCase{"plain mail", "Almoço amanhã?", "Vamos almoçar amanhã às 12h?", std::nullopt}),
    [](const testing::TestParamInfo<AlertCase>& info) {
        std::string name;
        for (char ch : std::string(info.param.name)) {
            name.push_back(std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
        }
        return name;
    });

TEST(AlertDetect, WithoutSentTimeNoDateIsRead) {
    std::optional<MailAlert> found = detect("Sua conta sera suspensa em 15/04", "", "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->kind, AlertKind::suspension);
    EXPECT_EQ(found->date, std::nullopt);
}

TEST(AlertDetect, FooterTextIsNotRead) {
    std::string body = std::string(250, ' ') + "\u00a9 2025. Your payment failed.";
    EXPECT_EQ(detect("Hello", body, sent), std::nullopt);
}

TEST(ConfirmedBill, AlwaysAnInvoiceAlert) {
    EXPECT_EQ(confirmed_bill("Documento", "Segue o documento.", sent), invoice({}, {}));
    EXPECT_EQ(confirmed_bill("Conta", "Valor: R$ 80,00, vencimento em 5 dias", sent),
              invoice("R$ 80,00", "2025-03-15"));
}

TEST(BillCandidate, NeedsABillWordAndAPdfOrAnAmount) {
    EXPECT_FALSE(bill_candidate("Fotos da viagem", "", true));
    EXPECT_TRUE(bill_candidate("Sua fatura", "", true));
    EXPECT_FALSE(bill_candidate("Sua fatura", "", false));
    EXPECT_TRUE(bill_candidate("Sua fatura", "Total R$ 10,00", false));
}

TEST(FromAttachment, SubjectWithBillWordAndPdf) {
    EXPECT_EQ(from_attachment("Fatura de março", true), invoice({}, {}));
    EXPECT_EQ(from_attachment("Fatura de março", false), std::nullopt);
    EXPECT_EQ(from_attachment("Cupom: fatura com 10% off", true), std::nullopt);
    EXPECT_EQ(from_attachment("Fotos", true), std::nullopt);
}

} // namespace
} // namespace alert_detect_test

namespace alert_detect_test {
namespace {

TEST(AlertJson, EveryKeyWrittenInOrder) {
    MailAlert a = usage(AlertLevel::urgent, 95, "$9.50", "$10.00");
    EXPECT_EQ(
        to_json(a).dump(),
        R"({"level":"urgent","kind":"usage","used":"$9.50","limit":"$10.00","percent":95,"date":null,"amount":null})");
    EXPECT_EQ(
        to_json(invoice("R$ 1,00", "2025-04-15")).dump(),
        R"({"level":"attention","kind":"invoiceDue","used":null,"limit":null,"percent":null,"date":"2025-04-15","amount":"R$ 1,00"})");
}

} // namespace
} // namespace alert_detect_test
