// Decoding an engine snapshot of 5k, 10k, 20k and 100k messages and assembling its conversations;
// decoding one with its messages kept, and one after another that differs in one message.
// Run from the release preset: ./build/release/bench/app/app_model_bench

#include "model/mail/ConversationAssembly.h"
#include "model/session/JsonReader.h"
#include "model/session/MailRecords.h"
#include "model/session/MessageReuse.h"

#include <QByteArray>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace {

using Json = nlohmann::json;
using namespace corvella::app;

// Appends the number without padding, so named("acc", 0) is "acc0". Ids built in different places
// match only because they all go through this same form.
std::string named(const char* prefix, long long number) {
    std::string out(prefix);
    out += std::to_string(number);
    return out;
}

// A snapshot shaped like a real mailbox: two accounts, threads of one to six messages, bodies of a
// few hundred characters cut into segments, recipients, some attachments, lists, alerts and AI
// verdicts, a small outbox and a few marks of each kind.
QByteArray makeSnapshot(int messageCount) {
    // The seed is fixed and this generator's sequence is set by the C++ standard, so a given
    // message count yields the same mailbox on each run. Adding, removing or moving a pick() call
    // shifts all later draws and so changes the data being measured.
    std::mt19937 random(42);
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    // The segments cut this text at byte 120, and substr counts bytes, not letters. The cut now
    // falls inside "sexta-feira", after "se"; if an edit moved it into the middle of an accented
    // letter, the pieces would be invalid UTF-8 and dump() would throw.
    const std::string body = "Olá, tudo bem? Segue a proposta revisada com os valores que combinamos na "
                             "reunião de ontem. Se puder, confirme até sexta-feira para que eu consiga "
                             "reservar a agenda da equipe. Qualquer dúvida, me avise por aqui. "
                             "Obrigada pela paciência e até breve. Abraços, Ana";
    Json doc = {{"configured", true}, {"outlookConfigured", false}, {"phase", "idle"}};
    doc["accounts"] = Json::array();
    for (int a = 0; a < 2; ++a)
        doc["accounts"].push_back({{"id", named("acc", a)},
                                   {"provider", "imap"},
                                   {"name", named("Conta ", a)},
                                   {"address", named("eu", a) + "@exemplo.com.br"},
                                   {"color", "anil"},
                                   {"connection_state", "connected"}});
    Json messages = Json::array();
    Json ai = Json::array();
    int thread = 0;
    long long at = 1'735'689'600; // 2025-01-01
    // The count is tested here and in the inner loop, so the last thread is cut short if need be
    // and the total is exactly messageCount. With zero messages no thread is made, and the mark
    // lists further down stay empty.
    while (static_cast<int>(messages.size()) < messageCount) {
        const int size = 1 + pick(6);
        // Even threads belong to acc0 and odd ones to acc1. The outbox and the marks below rely on
        // this rule to name a thread together with its right account.
        const std::string account = named("acc", thread % 2);
        const std::string threadId = named("t", thread);
        // Drawn once per thread, not per message, so a thread is in one category from end to end.
        const bool list = pick(5) == 0;
        for (int i = 0; i < size && static_cast<int>(messages.size()) < messageCount; ++i) {
            // The id is the message's place in the list, which stays unique because each pass ends
            // by appending exactly one message.
            const std::string id = named("m", messages.size());
            // Odd places are the user's own: a thread of four runs other, own, other, own, and a
            // thread of one has no own message.
            const bool own = i % 2 == 1;
            // Moves on by 60 to 3,659 seconds. The date text below takes its digits from
            // remainders of this number: month 1 to 9, day 10 to 18, hour 10 to 19, minute 30 to
            // 39, so it is always a valid date. For example, 1735693200 gives
            // 2025-02-10T10:30:00Z.
            at += 60 + pick(3600);
            // Members of a braced list are evaluated from left to right, so the pick() calls
            // inside it keep a fixed order. The recipient lists use Json::array explicitly, so
            // that a single object or no entry at all still comes out as an array.
            Json m = {
                {"id", id},
                {"accountId", account},
                {"threadId", threadId},
                {"subject", named("Proposta comercial ", thread)},
                {"sender", own ? "Eu" : "Ana Souza"},
                {"senderAddress", own ? "eu@exemplo.com.br" : named("ana", thread % 300) + "@cliente.com"},
                {"authorSelf", own},
                {"to", Json::array({{{"name", "Bruno Lima"}, {"address", "bruno@cliente.com"}}})},
                {"cc", pick(3) == 0 ? Json::array({{{"name", ""}, {"address", "copia@cliente.com"}}})
                                    : Json::array()},
                {"replyTo", Json::array()},
                {"at", named("2025-0", 1 + (at / 86400) % 9) + named("-1", at % 9) + named("T1", at % 10) +
                           named(":3", at % 10) + ":00Z"},
                {"body", body},
                {"segments", Json::array({{{"text", body.substr(0, 120)}},
                                          {{"text", "a proposta"}, {"href", "https://cliente.com/p"}},
                                          {{"text", body.substr(120)}}})},
                {"truncated", false},
                {"attachments", pick(5) == 0 ? Json::array({{{"section", "2"},
                                                             {"name", "proposta.pdf"},
                                                             {"mime", "application/pdf"},
                                                             {"size", 183422},
                                                             {"inline", false},
                                                             {"openable", true}}})
                                             : Json::array()},
                {"unread", pick(4) == 0},
                {"flagged", pick(20) == 0},
                {"category", list ? "promotions" : "primary"},
                {"senderAuth", "pass"}};
            // Forty keys, each shared by many threads in a large mailbox. As 40 is even, a key's
            // threads all have the same parity and so lie in one account.
            if (list && !own)
                m["listKey"] = named("news", thread % 40);
            if (pick(30) == 0)
                m["alert"] = {{"level", "attention"},
                              {"kind", "invoiceDue"},
                              {"date", "2025-03-10"},
                              {"amount", "R$ 99"}};
            if (own)
                m["aiAwaits"] = 0.6;
            // Verdicts go in a list of their own and point back by account and message id, for
            // about half of the messages by others. For own messages the && stops before pick(2),
            // so no number is drawn.
            if (!own && pick(2) == 0)
                ai.push_back({{"accountId", account},
                              {"messageId", id},
                              {"needsReply", 0.8},
                              {"urgent", 0.3},
                              {"evidence", "até sexta-feira"}});
            messages.push_back(std::move(m));
        }
        ++thread;
    }
    doc["messages"] = std::move(messages);
    doc["ai"] = std::move(ai);
    doc["outbox"] = Json::array();
    // Odd entries answer existing threads, t2 and t6; even ones carry "new:0", "new:2" and
    // "new:4". Doubling i keeps the thread number even, which is what places it in acc0.
    for (int i = 0; i < 5; ++i)
        doc["outbox"].push_back({{"id", named("op", i)},
                                 {"accountId", "acc0"},
                                 {"threadId", i % 2 ? named("t", i * 2) : named("new:", i)},
                                 {"body", "Combinado."},
                                 {"to", Json::array({"Ana <ana@cliente.com>"})},
                                 {"cc", Json::array()},
                                 {"subject", "Re: Proposta"},
                                 {"state", "queued"},
                                 {"checked", false},
                                 {"createdAt", "2025-03-05T10:00:00Z"},
                                 {"attachments", Json::array()},
                                 {"held", false}});
    // Marks every 97th thread: 300 threads would give marks on 0, 97, 194 and 291. It reads the
    // final thread count, so it must be called after the message loop. Since 97 is odd, the marks
    // alternate between the two accounts.
    auto marks = [&](const char* key, auto make) {
        doc[key] = Json::array();
        for (int t = 0; t < thread; t += 97)
            doc[key].push_back(make(t));
    };
    auto tid = [](int t) {
        return named("t", t);
    };
    // Repeats the account rule of the message loop; if the two differed, marks would name a thread
    // in an account that does not hold it.
    auto acc = [](int t) {
        return named("acc", t % 2);
    };
    marks("turns", [&](int t) {
        return Json{{"accountId", acc(t)}, {"threadId", tid(t)}, {"turn", "mine"}, {"anchor", "x"}};
    });
    marks("archived", [&](int t) {
        return Json{{"accountId", acc(t)}, {"threadId", tid(t)}, {"anchor", "x"}, {"destination", "archive"}};
    });
    marks("snoozes", [&](int t) {
        return Json{
            {"accountId", acc(t)}, {"threadId", tid(t)}, {"anchor", "x"}, {"until", "2025-04-01T09:00:00Z"}};
    });
    marks("followups", [&](int t) {
        return Json{{"accountId", acc(t)},
                    {"messageId", "m1"},
                    {"threadId", tid(t)},
                    {"sentAt", "2025-03-01T09:00:00Z"},
                    {"dueAt", "2025-03-08T09:00:00Z"},
                    {"subject", "s"}};
    });
    marks("muted", [&](int t) { return Json{{"tagId", ""}, {"accountId", acc(t)}, {"threadId", tid(t)}}; });
    marks("conversationTags", [&](int t) {
        return Json{{"tagId", "tg1"}, {"accountId", acc(t)}, {"threadId", tid(t)}};
    });
    // The id must be the one the conversationTags marks carry.
    doc["tags"] = Json::array({{{"id", "tg1"}, {"name", "Clientes"}}});
    for (const char* key :
         {"subscriptions", "failedActions", "paidBills", "inviteAnswers", "coverage", "sync"})
        doc[key] = Json::array();
    // dump() without an indent writes no spaces, and decodeOneChanged depends on that when it
    // searches for the bytes of an unread field.
    return QByteArray::fromStdString(doc.dump());
}

// Each size is built once, at its first use, and then shared by the benchmarks that ask for it, so
// they measure the same bytes. The returned reference stays valid when other sizes are added,
// because inserting into a std::map does not move its elements.
const QByteArray& snapshotText(int messages) {
    static std::map<int, QByteArray> cache;
    auto it = cache.find(messages);
    if (it == cache.end())
        it = cache.emplace(messages, makeSnapshot(messages)).first;
    return it->second;
}

// Fetches the text before the loop, so building it is not timed. A failed decode marks the run as
// an error, and the loop ends after the current pass.
void decodeOnly(benchmark::State& state) {
    const QByteArray& text = snapshotText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto snapshot = decodeSnapshot(text);
        if (!snapshot)
            state.SkipWithError(snapshot.error().describe().toStdString().c_str());
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void assembleOnly(benchmark::State& state) {
    // Decoded once before the loop, so only makeConversations is timed.
    const Snapshot snapshot = decodeSnapshot(snapshotText(static_cast<int>(state.range(0)))).value();
    // A fixed moment, 2025-03-05 12:00 UTC, in place of the real clock: the snoozes until April 1
    // and the follow-ups due on March 8 lie ahead of it on whatever day the benchmark runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'741'176'000, Qt::UTC);
    for (auto _ : state) {
        auto conversations = makeConversations(snapshot, {}, {}, now);
        benchmark::DoNotOptimize(conversations);
    }
}

void decodeAndAssemble(benchmark::State& state) {
    const QByteArray& text = snapshotText(static_cast<int>(state.range(0)));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'741'176'000, Qt::UTC);
    std::size_t count = 0;
    for (auto _ : state) {
        // The snapshot lives for one pass, so freeing it is part of the measured time, as are the
        // conversations made from it.
        const Snapshot snapshot = decodeSnapshot(text).value();
        auto conversations = makeConversations(snapshot, {}, {}, now);
        count = conversations.size();
        benchmark::DoNotOptimize(conversations);
    }
    state.counters["conversations"] = static_cast<double>(count);
}

// The first snapshot, its messages kept for the next decode to take over: what the start pays.
void decodeKeeping(benchmark::State& state) {
    const QByteArray& text = snapshotText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Made anew on each pass, so there are never earlier messages to take over, and the time
        // includes filling and freeing the store.
        MessageReuse reuse;
        auto snapshot = decodeSnapshot(text, &reuse);
        if (!snapshot)
            state.SkipWithError(snapshot.error().describe().toStdString().c_str());
        benchmark::DoNotOptimize(snapshot);
    }
}

// Snapshots that differ from the one before in one message (a move's answer changes a few): the
// others are taken over.
void decodeOneChanged(benchmark::State& state) {
    const QByteArray& text = snapshotText(static_cast<int>(state.range(0)));
    QByteArray changed = text;
    // Only the first match is altered, hence one message. The 13 is the length of the searched
    // text; the new text is a byte longer. Writing to the copy detaches it, so the cached snapshot
    // that other benchmarks use stays as it was.
    const qsizetype at = changed.indexOf("\"unread\":true");
    if (at < 0)
        return state.SkipWithError("no unread message");
    changed.replace(at, 13, "\"unread\":false");
    // Filled from the unaltered text before timing starts, so that even the first pass has
    // messages to take over.
    MessageReuse reuse;
    decodeSnapshot(text, &reuse).value();
    bool flip = false;
    for (auto _ : state) {
        // The flag turns true before its first use, so the passes read changed, text, changed and
        // so on. Each decode therefore differs from the one before it, the untimed one included;
        // starting with text would make the first pass a decode of an identical snapshot.
        auto snapshot = decodeSnapshot((flip = !flip) ? changed : text, &reuse);
        if (!snapshot)
            state.SkipWithError(snapshot.error().describe().toStdString().c_str());
        benchmark::DoNotOptimize(snapshot);
    }
    // Counts from the last decode alone, not a sum over the passes.
    state.counters["reused"] = static_cast<double>(reuse.lastCounts().reused);
}

// The share of the JSON parser alone, for comparison.
void parseOnly(benchmark::State& state) {
    // Uses the same cached bytes as decodeOnly at 10,000 messages, so the difference between the
    // two figures is what turning parsed JSON into records costs.
    const QByteArray& text = snapshotText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto root = json::Document::parse(text);
        benchmark::DoNotOptimize(root);
    }
}

BENCHMARK(parseOnly)->Arg(10000)->Unit(benchmark::kMillisecond);
// The sizes show how the cost grows with the mailbox; 10,000 is the one that all six benchmarks
// share and can be compared at.
BENCHMARK(decodeOnly)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeKeeping)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeOneChanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(assembleOnly)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeAndAssemble)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// The library's own main is enough, as these benchmarks open no window and create no Qt
// application object.
BENCHMARK_MAIN();
