// The application's reading of the answers of an archiving batch, step by step, without the engine:
// what the pool does with each "mail_move" answer before the main thread applies it. The answers are
// shaped as the bulk bench's "beyond shown" store gives them (two accounts, each showing its newest
// 100 inbox conversations of three messages, in the engine's own JSON from tests/wire), and each
// next answer has one more conversation archived: it leaves the snapshot and the next older one of
// its account comes in. Bodies (the argument "bodies"): 1, mail as users have it
// (bench/support/mail_corpus.h, about 1.2 KB); 0, the earlier rounds' one short line.
// Measured, per answer (median over the batch): the interface's UTF-8 check of the answer's bytes
// (repair_ms), their copy into the reply (copy_ms), the decoding with the messages kept from the
// answer before (decode_ms), the assembly of the conversations (assemble_ms), the list model's plan
// (plan_ms) and the turn analysis key (key_ms); and the answer's size.
// Run from the release preset: ./build/release/bench/app/move_reply_bench

#include "bindings/Values.h"
#include "model/mail/ConversationAssembly.h"
#include "model/mail/ConversationListPlan.h"
#include "model/mail/OperationRecords.h"
#include "model/mail/PreparedSnapshot.h"
#include "model/session/MessageReuse.h"
#include "support/mail_corpus.h"
#include "support/percentiles.h"
#include "support/wire_examples.h"

#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
using namespace corvella::app;
using Clock = std::chrono::steady_clock;

constexpr int kShown = 100; // inbox conversations an account shows
constexpr int kPerConversation = 3;
constexpr int kMoves = 200; // the batch: every shown conversation of both accounts
constexpr int kPerAccount = kShown + kMoves / 2;

double msSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The messages of each account's conversations, newest conversation first.
struct Mailbox {
    Json snapshot;                             // everything but the messages
    std::vector<std::vector<Json>> threads[2]; // [account][conversation] -> its messages

    explicit Mailbox(bool realBodies) {
        snapshot = corvella::bench::wire_example("snapshot.json")["filled"];
        const Json examples = corvella::bench::wire_example("message.json");
        Json account = snapshot["accounts"][0];
        Json accounts = Json::array();
        std::vector<std::string> bodies;
        if (realBodies)
            corvella::bench::corpus::for_each_message(
                2 * kPerAccount * kPerConversation,
                [&](const corvella::bench::corpus::Message& m) { bodies.push_back(m.body); });
        int made = 0;
        for (int a = 0; a < 2; ++a) {
            Json acc = account;
            acc["id"] = "acc" + std::to_string(a);
            acc["address"] = "conta" + std::to_string(a) + "@exemplo.com.br";
            accounts.push_back(acc);
            for (int c = 0; c < kPerAccount; ++c) {
                std::vector<Json> messages;
                for (int i = 0; i < kPerConversation; ++i, ++made) {
                    Json m = examples["plain"];
                    m["id"] = std::to_string(100000 + made);
                    m["accountId"] = acc["id"];
                    m["threadId"] = "t" + std::to_string(a) + "-" + std::to_string(c);
                    m["subject"] = "Reforma da casa " + std::to_string(c);
                    m["sender"] = "Bruno Lima";
                    m["senderAddress"] = "bruno@cliente.example";
                    const std::string body = realBodies ? bodies[std::size_t(made)] : "Olá, tudo certo?";
                    m["body"] = body;
                    m["segments"] = Json::array({{{"text", body}}});
                    const QDateTime at = QDateTime(QDate(2025, 3, 5), QTime(11, 0), Qt::UTC)
                                             .addSecs(-600 * c - 60 * (kPerConversation - i));
                    m["at"] = at.toString(Qt::ISODate).toStdString();
                    messages.push_back(std::move(m));
                }
                threads[a].push_back(std::move(messages));
            }
        }
        snapshot["accounts"] = accounts;
        snapshot["selectedAccountId"] = "acc0";
    }

    // The answer to the move of the `moved`-th conversation (0 the first): both accounts' shown
    // conversations after `moved + 1` of them are archived, alternating between the accounts.
    std::string answer(int moved) const {
        Json doc = snapshot;
        Json messages = Json::array();
        for (int a = 0; a < 2; ++a) {
            const int gone = (moved + 1 + (a == 0 ? 1 : 0)) / 2;
            for (int c = gone; c < gone + kShown; ++c)
                for (const Json& m : threads[a][std::size_t(c)])
                    messages.push_back(m);
        }
        doc["messages"] = std::move(messages);
        return Json{{"action", "act-" + std::to_string(moved)}, {"snapshot", std::move(doc)}}.dump();
    }
};

void ReadMoveAnswers(benchmark::State& state) {
    const bool realBodies = state.range(0) != 0;
    const Mailbox mailbox(realBodies);
    std::vector<std::string> answers;
    answers.reserve(kMoves + 1);
    // The snapshot shown before the batch, then one answer per move.
    for (int moved = -1; moved < kMoves; ++moved)
        answers.push_back(mailbox.answer(moved));
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    std::vector<double> repair, copy, decode, assemble, plan, key;
    for (auto _ : state) {
        auto reuse = std::make_shared<MessageReuse>();
        SharedConversationRows shown = std::make_shared<const ConversationRows>();
        repair.clear();
        copy.clear();
        decode.clear();
        assemble.clear();
        plan.clear();
        key.clear();
        for (const std::string& answer : answers) {
            auto t = Clock::now();
            std::string text = corvella::ffi::repairUtf8(answer);
            repair.push_back(msSince(t));
            t = Clock::now();
            const QByteArray reply = QByteArray::fromStdString(text);
            copy.push_back(msSince(t));
            t = Clock::now();
            auto decoded = decodeMoveReply(reply, reuse.get());
            decode.push_back(msSince(t));
            if (!decoded)
                return state.SkipWithError(decoded.error().describe().toStdString().c_str());
            t = Clock::now();
            auto conversations =
                std::make_shared<const ConversationRows>(makeConversations(decoded->snapshot, {}, {}, now));
            assemble.push_back(msSince(t));
            t = Clock::now();
            const ConversationListPlan steps = planConversationList(shown, conversations);
            plan.push_back(msSince(t));
            t = Clock::now();
            benchmark::DoNotOptimize(turnAnalysisKey(decoded->snapshot));
            key.push_back(msSince(t));
            shown = steps.next;
        }
    }
    using corvella::bench::percentiles;
    state.counters["answer_KiB"] = double(answers.back().size()) / 1024;
    state.counters["messages"] = double(2 * kShown * kPerConversation);
    state.counters["repair_ms"] = percentiles(repair).p50;
    state.counters["copy_ms"] = percentiles(copy).p50;
    state.counters["decode_ms"] = percentiles(decode).p50;
    state.counters["assemble_ms"] = percentiles(assemble).p50;
    state.counters["plan_ms"] = percentiles(plan).p50;
    state.counters["key_ms"] = percentiles(key).p50;
    state.counters["sum_ms"] = state.counters["repair_ms"] + state.counters["copy_ms"] +
                               state.counters["decode_ms"] + state.counters["assemble_ms"] +
                               state.counters["plan_ms"] + state.counters["key_ms"];
}
BENCHMARK(ReadMoveAnswers)
    ->ArgNames({"bodies"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
