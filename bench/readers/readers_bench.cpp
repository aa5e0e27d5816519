// The readers that the snapshot runs for every incoming message: account alert, bill candidate
// and deadline. One long message, and a mailbox of 5,000 ordinary ones. Also the lookalike guard,
// which the snapshot asks about the sender of every shown message.
#include "base/text/unicode.h"
#include "readers/alert.h"
#include "readers/deadline.h"
#include "readers/lookalike.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace corvella;

struct Message {
    std::string subject;
    std::string body;
    std::string sent_at;
};

// Mixed Portuguese and English prose with dates, amounts and percent signs scattered through it,
// so every rule has work to do; the text is cut to `characters` characters (not bytes).
std::string prose(std::size_t characters, unsigned seed) {
    static const char* const sentences[] = {
        "Olá, tudo bem com você? Seguem as informações da sua conta.",
        "Your monthly usage summary is below; you have used 42% of your plan.",
        "O valor de R$ 1.234,56 foi registrado em 15/04 com vencimento em 5 dias.",
        "Please review the attached report and let me know what you think.",
        "Pode me mandar o contrato assinado até sexta-feira às 15h?",
        "Transferência recebida: US$ 20.00 em 12 de março de 2025.",
        "Nossa equipe está à disposição para qualquer dúvida sobre o serviço.",
        "The storage quota resets on april 1 and renews every month.",
        "Aproveite as novidades do aplicativo e configure suas notificações.",
        "We'll send the final numbers by tomorrow, thanks for your patience.",
    };
    std::string out;
    unsigned state = seed;
    while (out.size() < characters) {
        state = state * 1103515245u + 12345u;
        out += sentences[(state >> 16) % std::size(sentences)];
        out += (state & 0x100) != 0 ? "\n" : " ";
    }
    std::u32string chars = corvella::text::decode(out);
    chars.resize(std::min(chars.size(), characters));
    return corvella::text::encode(chars);
}

void read_message(const Message& m) {
    benchmark::DoNotOptimize(readers::alert::detect(m.subject, m.body, m.sent_at));
    benchmark::DoNotOptimize(readers::alert::bill_candidate(m.subject, m.body, false));
    benchmark::DoNotOptimize(readers::deadline::detect(m.subject, m.body, m.sent_at));
}

void pin_zone() {
    ::setenv("TZ", "America/Sao_Paulo", 1);
    ::tzset();
}

void BM_LongMessage(benchmark::State& state) {
    pin_zone();
    Message m{"Resumo da sua conta", prose(4000, 7), "2025-03-12T15:00:00Z"};
    for (auto _ : state) {
        read_message(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.body.size()));
}
BENCHMARK(BM_LongMessage)->Unit(benchmark::kMicrosecond);

void BM_Mailbox5000(benchmark::State& state) {
    pin_zone();
    std::vector<Message> mailbox;
    mailbox.reserve(5000);
    for (unsigned i = 0; i < 5000; ++i) {
        // Ordinary mail: 200 to 2,200 characters.
        mailbox.push_back(
            {"Mensagem " + std::to_string(i), prose(200 + (i * 37) % 2000, i), "2025-03-12T15:00:00Z"});
    }
    for (auto _ : state) {
        for (const Message& m : mailbox) {
            read_message(m);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * mailbox.size()));
}
BENCHMARK(BM_Mailbox5000)->Unit(benchmark::kMillisecond);

// An account that has written to 40 domains, asked about 1,000 senders from domains it does not
// know (newsletters, shops, strangers): each is compared with every entry, brands included.
void BM_LookalikeUnknownSenders(benchmark::State& state) {
    std::vector<std::string> written;
    for (int i = 0; i < 40; ++i)
        written.push_back("cliente" + std::to_string(i) + (i % 2 ? ".com.br" : ".com"));
    std::sort(written.begin(), written.end());
    const auto guard = readers::lookalike::Guard::build("eu@exemplo.com.br", written, {});
    std::vector<std::string> senders;
    for (int i = 0; i < 1000; ++i)
        senders.push_back("news@mail.loja-" + std::to_string(i) + (i % 3 ? ".com.br" : ".example"));
    for (auto _ : state) {
        int matches = 0;
        for (const std::string& sender : senders)
            matches += guard.check(sender).has_value();
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * senders.size()));
}
BENCHMARK(BM_LookalikeUnknownSenders)->Unit(benchmark::kMillisecond);

} // namespace
