#pragma once

// A synthetic mailbox for the search benchmarks: mixed Portuguese and English mail from a few
// thousand realistic senders, threads of one to five messages, bodies of 200 to 2,000 characters
// whose words share prefixes the way real Portuguese mail does.
// Word frequencies are pinned so every query has a known weight: "fatura" in about 10% of the
// messages, "pagamento" in 5%, "reunião" in 3%, "boleto" in about 1.3%, each beside its inflected
// forms ("faturas", "faturamento", "boletos") at their own pinned rates. The same seed always gives
// the same mailbox, so the store and the peer indexer read identical mail.

#include <array>
#include <cstdint>
#include <ctime>
#include <fmt/core.h>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace corvella::bench::corpus {

struct Message {
    int number = 0;
    int thread_root = 0; // number of the thread's first message
    std::int64_t at = 0; // Unix seconds, strictly increasing with `number`
    std::string sender_name;
    std::string sender_address;
    std::string subject;
    std::string body;

    std::string message_id() const { return fmt::format("m{}@corpus.corvella.test", number); }
    std::string thread_id() const { return fmt::format("m{}@corpus.corvella.test", thread_root); }
};

inline constexpr std::string_view kOwnName = "Eu Mesmo";
inline constexpr std::string_view kOwnAddress = "eu@corvella.com.br";

namespace detail {

constexpr std::array kFirstNames = {"Ana",      "João",    "Maria",   "Pedro",  "Luiza",    "Carlos",
                                    "Fernanda", "Rafael",  "Júlia",   "Lucas",  "Beatriz",  "Gabriel",
                                    "Camila",   "Thiago",  "Larissa", "Mateus", "Patrícia", "Bruno",
                                    "Juliana",  "Rodrigo", "Emily",   "James",  "Olivia",   "Michael",
                                    "Sophia",   "David",   "Emma",    "Daniel"};
constexpr std::array kLastNames = {"Souza",     "Silva",   "Oliveira",   "Santos",  "Pereira", "Costa",
                                   "Rodrigues", "Almeida", "Nascimento", "Lima",    "Araújo",  "Fernandes",
                                   "Carvalho",  "Gomes",   "Smith",      "Johnson", "Brown",   "Taylor",
                                   "Miller",    "Wilson",  "Moore"};
// Common domains come first and are picked most: about a third of the senders write from Gmail.
constexpr std::array kDomains = {"gmail.com",   "gmail.com",       "hotmail.com",     "gmail.com",
                                 "outlook.com", "yahoo.com.br",    "empresa.com.br",  "banco.com.br",
                                 "acme.com",    "contabil.com.br", "uol.com.br",      "universidade.edu.br",
                                 "example.org", "loja.com.br",     "consultoria.com", "terra.com.br"};

// Filler vocabulary, most frequent first, as real mail has it: short query words begin many other
// words ("fa" in "favor" and "fazer", "fat" in "fato", "com" in "comercial" and "como"); the
// inflected forms of the query words are pinned below; bodies carry signatures with addresses and
// web addresses of the common domains.
constexpr std::array kFiller = {
    "de",          "a",
    "o",           "que",
    "e",           "the",
    "do",          "da",
    "em",          "to",
    "um",          "para",
    "and",         "com",
    "não",         "of",
    "uma",         "os",
    "is",          "no",
    "se",          "na",
    "for",         "por",
    "mais",        "as",
    "you",         "dos",
    "como",        "we",
    "mas",         "ao",
    "this",        "das",
    "seu",         "sua",
    "favor",       "please",
    "segue",       "abaixo",
    "anexo",       "obrigado",
    "thanks",      "fazer",
    "projeto",     "relatório",
    "contrato",    "proposta",
    "comercial",   "orçamento",
    "entrega",     "cliente",
    "equipe",      "prazo",
    "documento",   "compra",
    "assinatura",  "aprovação",
    "revisão",     "pedido",
    "cobrança",    "nota",
    "fiscal",      "agenda",
    "convite",     "evento",
    "viagem",      "hotel",
    "reserva",     "passagem",
    "ação",        "atenção",
    "informação",  "solicitação",
    "confirmação", "lembrete",
    "atualização", "senha",
    "acesso",      "segurança",
    "conta",       "banco",
    "extrato",     "comprovante",
    "comunicado",  "começo",
    "falar",       "família",
    "fase",        "fácil",
    "falta",       "brasil",
    "breve",       "brinde",
    "meeting",     "report",
    "invoice",     "schedule",
    "project",     "deadline",
    "review",      "update",
    "team",        "customer",
    "order",       "delivery",
    "contract",    "budget",
    "approval",    "attached",
    "regards",     "janeiro",
    "fevereiro",   "março",
    "abril",       "maio",
    "junho",       "julho",
    "agosto",      "fato",
    "fatos",       "investimento",
    "rendimento",  "imposto",
    "declaração",  "restituição",
    "cadastro",    "gmail",
    "comprar",
};

// Signature and link lines, one of which ends about half of the bodies: the address words ("com",
// "br", "gmail") then occur in bodies as they do in real mail, not only in the sender column.
constexpr std::array kSignatures = {
    "Enviado do meu celular",
    "contato@empresa.com.br",
    "www.loja.com.br",
    "suporte@banco.com.br",
    "https://www.acme.com/ajuda",
    "atendimento@uol.com.br",
    "financeiro@gmail.com",
    "www.gmail.com",
    "vendas@consultoria.com",
    "https://example.org",
    "sac@contabil.com.br",
    "nao-responda@outlook.com",
};

constexpr std::array kSubjects = {
    "Relatório mensal",
    "Proposta comercial",
    "Re: contrato",
    "Agenda da semana",
    "Pedido confirmado",
    "Weekly update",
    "Project review",
    "Documentos anexos",
    "Atualização de cadastro",
    "Viagem de negócios",
    "Nota fiscal",
    "Extrato da conta",
    "Convite",
    "Quarterly report",
    "Aprovação pendente",
};

// Words placed in a share of the messages (per mille), so each query has a known weight.
struct Pinned {
    const char* word;
    int per_mille;
};
constexpr std::array kPinned = {
    Pinned{"fatura", 98},    Pinned{"faturas", 40},    Pinned{"faturamento", 25}, Pinned{"faturado", 10},
    Pinned{"pagamento", 50}, Pinned{"pagamentos", 20}, Pinned{"pago", 30},        Pinned{"reunião", 30},
    Pinned{"reuniões", 15},  Pinned{"boleto", 13},     Pinned{"boletos", 6},      Pinned{"boletim", 8},
    Pinned{"fatal", 3},
};

inline std::string pick_words(std::mt19937& random, std::size_t target_chars) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text;
    int in_sentence = 0;
    while (text.size() < target_chars) {
        double u = unit(random);
        // Squaring a uniform pick favours the frequent words at the start of the list.
        auto index = std::min(static_cast<std::size_t>(u * u * kFiller.size()), kFiller.size() - 1);
        std::string_view word = kFiller[index];
        if (!text.empty())
            text += in_sentence == 0 ? "\n" : " ";
        if (in_sentence == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') {
            text += static_cast<char>(word[0] - 'a' + 'A');
            text.append(word.substr(1));
        } else {
            text.append(word);
        }
        if (++in_sentence >= 12 && unit(random) < 0.2) {
            text += '.';
            in_sentence = 0;
        }
    }
    return text;
}

} // namespace detail

inline constexpr int kSenders = 2000;
inline constexpr std::int64_t kStart = 1672531200; // 2023-01-01T00:00:00Z

// Calls `visit(const Message&)` for every message, oldest first.
template <class Visit> void for_each_message(int count, Visit&& visit) {
    using namespace detail;
    std::mt19937 random(20240917);
    std::uniform_int_distribution<int> thread_size(1, 5);
    std::uniform_int_distribution<std::size_t> body_size(200, 2000);
    std::uniform_int_distribution<int> per_mille(0, 999);
    // Senders follow a skewed pick too: a few write often, most rarely.
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    struct OpenThread {
        int root;
        int left;
        std::string subject;
    };
    std::vector<OpenThread> open;
    Message message;
    for (int i = 0; i < count; ++i) {
        // Threads interleave: a new message either opens a thread or answers one of the open ones.
        std::size_t slot = 0;
        if (open.empty() || per_mille(random) < 400) {
            open.push_back(
                {i, thread_size(random), kSubjects[static_cast<std::size_t>(i) % kSubjects.size()]});
            slot = open.size() - 1;
        } else {
            slot = static_cast<std::size_t>(per_mille(random)) % open.size();
        }
        OpenThread& thread = open[slot];
        message.number = i;
        message.thread_root = thread.root;
        message.at = kStart + 300 * static_cast<std::int64_t>(i);
        message.subject = thread.root == i ? thread.subject : "Re: " + thread.subject;
        auto sender = static_cast<int>(unit(random) * unit(random) * kSenders);
        std::string_view first = kFirstNames[static_cast<std::size_t>(sender) % kFirstNames.size()];
        std::string_view last = kLastNames[static_cast<std::size_t>(sender / 7) % kLastNames.size()];
        std::string_view domain = kDomains[static_cast<std::size_t>(sender / 3) % kDomains.size()];
        message.sender_name = fmt::format("{} {}", first, last);
        message.sender_address = fmt::format("{}.{}{}@{}", first, last, sender, domain);
        for (char& c : message.sender_address)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        message.body = pick_words(random, body_size(random));
        if (per_mille(random) < 500)
            message.body += fmt::format(
                "\n--\n{}\n", kSignatures[static_cast<std::size_t>(per_mille(random)) % kSignatures.size()]);
        for (const auto& pinned : kPinned) {
            if (per_mille(random) >= pinned.per_mille)
                continue;
            // Somewhere inside the body, between two words.
            auto at = message.body.find(
                ' ', std::uniform_int_distribution<std::size_t>(0, message.body.size() - 1)(random));
            if (at == std::string::npos)
                at = message.body.size();
            message.body.insert(at, std::string(" ") + pinned.word);
        }
        visit(static_cast<const Message&>(message));
        if (--thread.left <= 0)
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(slot));
    }
}

// The message as an RFC 5322 file, for indexers that read mail folders.
inline std::string rfc5322(const Message& message) {
    std::time_t at = static_cast<std::time_t>(message.at);
    std::tm utc{};
    gmtime_r(&at, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    std::string text = fmt::format("From: {} <{}>\nTo: {} <{}>\nSubject: {}\nDate: {}\nMessage-ID: <{}>\n",
                                   message.sender_name, message.sender_address, kOwnName, kOwnAddress,
                                   message.subject, date, message.message_id());
    if (message.thread_root != message.number)
        text += fmt::format("In-Reply-To: <{0}>\nReferences: <{0}>\n", message.thread_id());
    text += "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n";
    text += message.body;
    text += '\n';
    return text;
}

} // namespace corvella::bench::corpus
