#pragma once

// A synthetic mailbox for the benchmarks that need mail as users have it: mixed Portuguese and
// English mail from a few thousand senders, threads of one to five messages that interleave.
// The same seed always gives the same mailbox, so a store and a peer (notmuch, Dovecot, mbsync)
// read identical mail.
//
// Two shapes:
// - Shape::real (the default): bodies of about 1.2 KB on average (a log-normal spread, most between
//   0.5 and 2.5 KB) over a vocabulary of a few thousand words whose frequencies fall off as rank
//   to the power -1 (Zipf), most of them inflections of shared stems ("fatur": "faturar",
//   "faturando", "faturou"), so a short prefix begins dozens of words as in real mail; greetings
//   that name the reader, quoted lines with the quoted sender's name and address, signatures with
//   the sender's name, address and phone, order numbers, amounts and dates.
// - Shape::compact: the mailbox of the earlier rounds, unchanged byte for byte: bodies of 200 to
//   2,000 characters drawn from a list of 150 words, so earlier figures can be compared.
// - Shape::frequent: the real shape with a few senders who write far more than anyone else (a
//   mailing list, a bank's notices, a close colleague): each of kFrequent takes its share of the
//   messages, chosen from a stream of its own so every other sender, thread, date and body stays
//   as the real shape has it. The rest of the real shape's senders have at most about 400 messages
//   in 100,000.
// In both, query words are pinned so each query has a known weight: "fatura" in about 10% of the
// messages, "pagamento" in 5%, "reunião" in 3%, "boleto" in about 1.3%, each beside its inflected
// forms ("faturas", "faturamento", "boletos") at their own pinned rates.
//
// rfc5322() writes a message as a mail file (for IMAP servers and indexers that read mail folders);
// fetched() wraps it as the engine's fetch path hands it to ingest::record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fmt/core.h>
#include <random>
#include <set>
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

// The real shape's vocabulary: words that carry no topic first (they are the most frequent in any
// mail), then inflections of shared stems in an order fixed by the seed. A word's weight is
// 1 / (rank + 2.7), Zipf's law as fitted to mail and news text, so a few hundred words make half
// of the text and a long tail appears a handful of times in 100,000 messages.
constexpr std::array kFunctionWords = {
    "de",   "a",      "o",     "que",  "e",     "do",     "da",     "em",   "um",     "para",  "é",
    "com",  "não",    "uma",   "os",   "no",    "se",     "na",     "por",  "mais",   "as",    "dos",
    "como", "mas",    "foi",   "ao",   "ele",   "das",    "tem",    "à",    "seu",    "sua",   "ou",
    "ser",  "quando", "muito", "há",   "nos",   "já",     "está",   "eu",   "também", "só",    "pelo",
    "pela", "até",    "isso",  "ela",  "entre", "era",    "depois", "sem",  "mesmo",  "aos",   "ter",
    "seus", "quem",   "nas",   "me",   "esse",  "eles",   "estão",  "você", "tinha",  "foram", "essa",
    "num",  "nem",    "suas",  "meu",  "às",    "minha",  "the",    "to",   "and",    "of",    "is",
    "for",  "you",    "we",    "this", "in",    "that",   "it",     "on",   "with",   "be",    "are",
    "as",   "at",     "have",  "will", "can",   "please", "thanks", "hi",
};
// Stems and the endings each takes: "fatur" with the verb endings gives "faturar", "faturado",
// "faturando", "faturou"..., and with the noun endings "faturamento", "faturamentos".
constexpr std::array kVerbEndings = {"ar",  "ado",  "ada",    "ados",    "adas", "ando",
                                     "ou",  "am",   "amos",   "ei",      "e",    "em",
                                     "ava", "aram", "amento", "amentos", "ação", "ações"};
constexpr std::array kNounEndings = {"a",    "as",  "o",   "os",   "al",    "ais",  "inha",
                                     "ista", "ivo", "iva", "ável", "ência", "ante", "antes"};
constexpr std::array kEnglishEndings = {"", "s", "ed", "ing", "er", "ers", "ment", "ments", "ly", "ion"};
constexpr std::array kVerbStems = {
    "fatur",    "pag",     "envi",    "receb",   "confirm", "solicit", "inform",   "atualiz",  "cadastr",
    "entreg",   "compr",   "vend",    "trabalh", "assin",   "aprov",   "revis",    "cobr",     "agend",
    "convid",   "viaj",    "reserv",  "pass",    "acess",   "comunic", "comec",    "fal",      "falt",
    "transfer", "deposit", "cancel",  "program", "organiz", "analis",  "verific",  "encaminh", "respond",
    "retorn",   "lig",     "marc",    "combin",  "fech",    "abr",     "pens",     "precis",   "gost",
    "cheg",     "lev",     "mand",    "import",  "export",  "declar",  "restitu",  "calcul",   "cont",
    "lembr",    "mud",     "troc",    "devolv",  "estorn",  "parcel",  "document", "registr",  "certific",
    "autoriz",  "notific", "preench", "aguard",  "finaliz", "consult", "indic",
};
constexpr std::array kNounStems = {
    "contrat", "propost",   "projet",  "client",   "equip",    "praz",     "ped",    "not",     "fiscal",
    "agend",   "convit",    "event",   "hotel",    "passag",   "senh",     "segur",  "cont",    "banc",
    "extrat",  "comprov",   "famil",   "fas",      "fat",      "brasil",   "brev",   "brind",   "invest",
    "rend",    "impost",    "cadastr", "orçament", "relatóri", "document", "anex",   "semana",  "reuni",
    "mes",     "dia",       "ano",     "hor",      "valor",    "preç",     "produt", "servic",  "loj",
    "empres",  "escritóri", "sal",     "andar",    "cart",     "boas",     "merc",   "planilh", "apresent",
    "grup",    "list",      "pauta",   "tarefa",   "metas",    "result",
};
constexpr std::array kEnglishStems = {
    "meet",   "report",  "invoice", "schedul", "project",  "deadline", "review",  "updat",
    "team",   "custom",  "order",   "deliver", "contract", "budget",   "approv",  "attach",
    "regard", "payment", "account", "bill",    "ship",     "plan",     "call",    "sign",
    "offer",  "request", "confirm", "remind",  "follow",   "forward",  "quarter", "market",
    "sale",   "product", "servic",  "support", "ticket",   "releas",   "deploy",  "test",
};
constexpr std::array kMonths = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
constexpr std::array kGreetings = {"Olá {},", "Oi {},",   "Bom dia {},", "Boa tarde {},", "Prezado {},",
                                   "Hi {},",  "Dear {},", "Caro {},",    "Olá pessoal,",  "Bom dia a todos,"};
constexpr std::array kClosings = {"Abraços,",      "Atenciosamente,", "Obrigado,",  "Att,",
                                  "Best regards,", "Thanks,",         "Um abraço,", "Grato,",
                                  "Cordialmente,", "Até mais,"};

struct Vocabulary {
    std::vector<std::string> words;
    std::vector<double> cumulative; // running sum of the Zipf weights, by rank
};

inline bool pinned_word(std::string_view word) {
    return std::ranges::any_of(kPinned, [&](const Pinned& pinned) { return word == pinned.word; });
}

inline const Vocabulary& vocabulary() {
    static const Vocabulary built = [] {
        Vocabulary v;
        std::vector<std::string> topical;
        std::set<std::string> seen;
        auto add = [&](std::string word) {
            if (!pinned_word(word) && seen.insert(word).second)
                topical.push_back(std::move(word));
        };
        for (const char* stem : kVerbStems)
            for (const char* ending : kVerbEndings)
                add(std::string(stem) + ending);
        for (const char* stem : kNounStems)
            for (const char* ending : kNounEndings)
                add(std::string(stem) + ending);
        for (const char* stem : kEnglishStems)
            for (const char* ending : kEnglishEndings)
                add(std::string(stem) + ending);
        for (const char* month : kMonths)
            add(month);
        // A fixed shuffle (Fisher-Yates on the seed), so a stem's forms spread over the ranks.
        std::mt19937 order(7031);
        for (std::size_t i = topical.size() - 1; i > 0; --i)
            std::swap(topical[i], topical[order() % (i + 1)]);
        for (const char* word : kFunctionWords)
            v.words.emplace_back(word);
        for (auto& word : topical)
            if (std::ranges::find(v.words, word) == v.words.end())
                v.words.push_back(std::move(word));
        double sum = 0;
        for (std::size_t rank = 0; rank < v.words.size(); ++rank) {
            sum += 1.0 / (static_cast<double>(rank) + 2.7);
            v.cumulative.push_back(sum);
        }
        return v;
    }();
    return built;
}

// A uniform pick in [0, 1) from 27 bits of the engine, the same on every standard library.
inline double unit_of(std::mt19937& random) {
    return static_cast<double>(random() >> 5) / 134217728.0;
}

inline std::string_view zipf_word(std::mt19937& random) {
    const Vocabulary& v = vocabulary();
    const double at = unit_of(random) * v.cumulative.back();
    auto rank = static_cast<std::size_t>(std::ranges::upper_bound(v.cumulative, at) - v.cumulative.begin());
    return v.words[std::min(rank, v.words.size() - 1)];
}

inline std::string_view pick(std::mt19937& random, auto& list) {
    return list[random() % list.size()];
}

// A body size in bytes: log-normal around a median of 1 KB (mean about 1.2 KB), as a live store's
// plain-text parts spread.
inline std::size_t real_body_size(std::mt19937& random) {
    const double u1 = std::max(unit_of(random), 1e-9);
    const double u2 = unit_of(random);
    const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    return static_cast<std::size_t>(std::clamp(std::exp(6.91 + 0.6 * normal), 150.0, 8000.0));
}

// One sentence of Zipf words with now and then a name, a number, an amount or a date in it.
inline void real_sentence(std::mt19937& random, std::string& text) {
    const int words = 6 + static_cast<int>(random() % 13);
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += ' ';
        const auto roll = random() % 100;
        std::string_view word;
        std::string made;
        if (roll < 2) {
            word = pick(random, kFirstNames);
        } else if (roll < 3) {
            made = fmt::format("{}", 10000 + random() % 90000); // an order or protocol number
        } else if (roll == 3) {
            made = fmt::format("R$ {},{:02}", 10 + random() % 4990, random() % 100);
        } else if (roll == 4) {
            made = fmt::format("{}/{:02}", 1 + random() % 28, 1 + random() % 12);
        } else {
            word = zipf_word(random);
        }
        if (!made.empty())
            word = made;
        if (i == 0 && !word.empty() && word[0] >= 'a' && word[0] <= 'z') {
            text += static_cast<char>(word[0] - 'a' + 'A');
            text.append(word.substr(1));
        } else {
            text.append(word);
        }
    }
    text += random() % 5 == 0 ? "?" : ".";
}

struct Person {
    std::string name;
    std::string address;
};

inline std::string real_body(std::mt19937& random, std::size_t target, const Person& sender,
                             const Person* quoted, std::int64_t quoted_at) {
    std::string text = fmt::format(fmt::runtime(pick(random, kGreetings)), pick(random, kFirstNames));
    text += "\n\n";
    std::string signature;
    if (random() % 10 < 7)
        signature = fmt::format("\n\n{}\n{}\n\n--\n{}\n{}\n(11) 9{:04}-{:04}\n", pick(random, kClosings),
                                sender.name.substr(0, sender.name.find(' ')), sender.name, sender.address,
                                random() % 10000, random() % 10000);
    else if (random() % 3 == 0)
        signature = "\n\nEnviado do meu celular\n";
    std::string quote;
    if (quoted && random() % 10 < 6) {
        std::time_t at = static_cast<std::time_t>(quoted_at);
        std::tm utc{};
        gmtime_r(&at, &utc);
        quote = fmt::format("\n\nEm {:02}/{:02}/{}, {} <{}> escreveu:\n", utc.tm_mday, utc.tm_mon + 1,
                            utc.tm_year + 1900, quoted->name, quoted->address);
        const std::size_t lines = 2 + random() % 4;
        for (std::size_t i = 0; i < lines; ++i) {
            std::string line;
            real_sentence(random, line);
            quote += "> " + line + "\n";
        }
    }
    std::size_t in_paragraph = 0;
    while (text.size() + signature.size() + quote.size() < target) {
        if (in_paragraph > 0)
            text += ' ';
        real_sentence(random, text);
        if (++in_paragraph >= 3 + random() % 3) {
            text += "\n\n";
            in_paragraph = 0;
        }
    }
    return text + signature + quote;
}

} // namespace detail

enum class Shape { real, compact, frequent };

// The frequent senders of Shape::frequent and their shares of the mailbox, in messages per 100,000.
// Their numbers lie past the spread senders' (kSenders), so no spread sender's address is theirs.
struct FrequentSender {
    int number;
    int per_100k;
};
inline constexpr std::array kFrequent = {FrequentSender{2001, 600}, FrequentSender{2002, 1000},
                                         FrequentSender{2003, 2000}, FrequentSender{2004, 3000},
                                         FrequentSender{2005, 5000}};

inline constexpr int kSenders = 2000;
inline constexpr std::int64_t kStart = 1672531200; // 2023-01-01T00:00:00Z

// Calls `visit(const Message&)` for every message, oldest first.
template <class Visit> void for_each_message(int count, Visit&& visit, Shape shape = Shape::real) {
    using namespace detail;
    std::mt19937 random(20240917);
    // The real shape's bodies come from a stream of their own, so threads, senders and dates do not
    // move when the body text is tuned.
    std::mt19937 body_random(20261228);
    struct Sent {
        Person sender;
        std::int64_t at = 0;
    };
    std::vector<Sent> latest; // the newest message of each open thread, by slot, for the quote
    std::uniform_int_distribution<int> thread_size(1, 5);
    std::uniform_int_distribution<std::size_t> body_size(200, 2000);
    std::uniform_int_distribution<int> per_mille(0, 999);
    // Senders follow a skewed pick too: a few write often, most rarely.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::mt19937 frequent_random(20261229);
    std::uniform_int_distribution<int> per_100k(0, 99'999);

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
            latest.emplace_back();
        } else {
            slot = static_cast<std::size_t>(per_mille(random)) % open.size();
        }
        OpenThread& thread = open[slot];
        message.number = i;
        message.thread_root = thread.root;
        message.at = kStart + 300 * static_cast<std::int64_t>(i);
        message.subject = thread.root == i ? thread.subject : "Re: " + thread.subject;
        auto sender = static_cast<int>(unit(random) * unit(random) * kSenders);
        if (shape == Shape::frequent) {
            int drawn = per_100k(frequent_random);
            for (const auto& frequent : kFrequent) {
                if (drawn < frequent.per_100k) {
                    sender = frequent.number;
                    break;
                }
                drawn -= frequent.per_100k;
            }
        }
        std::string_view first = kFirstNames[static_cast<std::size_t>(sender) % kFirstNames.size()];
        std::string_view last = kLastNames[static_cast<std::size_t>(sender / 7) % kLastNames.size()];
        std::string_view domain = kDomains[static_cast<std::size_t>(sender / 3) % kDomains.size()];
        message.sender_name = fmt::format("{} {}", first, last);
        message.sender_address = fmt::format("{}.{}{}@{}", first, last, sender, domain);
        for (char& c : message.sender_address)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (shape == Shape::compact) {
            message.body = pick_words(random, body_size(random));
            if (per_mille(random) < 500)
                message.body += fmt::format(
                    "\n--\n{}\n",
                    kSignatures[static_cast<std::size_t>(per_mille(random)) % kSignatures.size()]);
        } else {
            const Person person{message.sender_name, message.sender_address};
            const Sent& before = latest[slot];
            message.body = real_body(body_random, real_body_size(body_random), person,
                                     thread.root == i ? nullptr : &before.sender, before.at);
            latest[slot] = {person, message.at};
        }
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
        if (--thread.left <= 0) {
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(slot));
            latest.erase(latest.begin() + static_cast<std::ptrdiff_t>(slot));
        }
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
