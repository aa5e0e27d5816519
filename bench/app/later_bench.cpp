// The work every rebuild adds for snoozes and follow-ups: bringing the kept notifications in line
// and arming the one wake-up, at 10,000 conversations of which 1,000 have a future time. A rebuild
// with nothing changed must add or withdraw no request (checked, and reported as counters).
// Run from the release preset: ./build/release/bench/app/app_later_bench

#include "model/AppModel.h"
#include "platform/Clock.h"
#include "platform/Fakes.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;
using namespace corvella::app;

// Counts what the model asks of the notifications layer.
class CountingNotifications : public FakeNotifications {
public:
    using FakeNotifications::FakeNotifications;
    // Counts the request first, then hands it to the fake, whose pending list the benchmark reads
    // after the first pass.
    void add(const NotificationRequest& r) override {
        ++adds;
        FakeNotifications::add(r);
    }
    // Adds the number of ids rather than one per call, so a call with an empty list leaves the
    // count unchanged.
    void removePending(const QStringList& ids) override {
        removes += int(ids.size());
        FakeNotifications::removePending(ids);
    }
    int adds = 0;
    int removes = 0;
};

// Builds a mailbox with one message per conversation, so the message index also names the thread.
// The caller keeps future between 1 and conversations, because their integer quotient is used as a
// divisor, and passes the same now that its clock shows, so that the snoozes lie ahead of it.
Json snapshot(int conversations, int future, const QDateTime& now) {
    Json doc = {{"configured", true}, {"outlookConfigured", false}, {"phase", "idle"}};
    doc["accounts"] = Json::array({{{"id", "acc1"},
                                    {"provider", "imap"},
                                    {"name", "Conta"},
                                    {"address", "eu@exemplo.com.br"},
                                    {"color", "anil"},
                                    {"connection_state", "connected"}}});
    Json messages = Json::array();
    Json snoozes = Json::array();
    for (int i = 0; i < conversations; ++i) {
        const std::string id = "m" + std::to_string(i);
        const std::string thread = "t" + std::to_string(i);
        messages.push_back({{"id", id},
                            {"accountId", "acc1"},
                            {"threadId", thread},
                            {"subject", "Assunto " + std::to_string(i)},
                            {"sender", "Ana"},
                            {"senderAddress", "ana@cliente.com"},
                            {"authorSelf", false},
                            {"to", Json::array()},
                            {"cc", Json::array()},
                            {"replyTo", Json::array()},
                            {"at", "2025-03-01T12:00:00Z"},
                            {"body", "Olá"},
                            {"segments", Json::array()},
                            {"truncated", false},
                            {"attachments", Json::array()},
                            {"unread", false},
                            {"flagged", false}});
        // With 10,000 conversations and 1,000 future times the quotient is 10, so threads 0, 10,
        // 20 up to 9,990 get a snooze, exactly 1,000. The count is exact only when future divides
        // conversations evenly. The due times differ by thread: t0 is due 3,600 seconds after now,
        // at 13:00:00, and t9990 13,590 seconds after, at 15:46:30.
        if (i % (conversations / future) == 0)
            snoozes.push_back({{"accountId", "acc1"},
                               {"threadId", thread},
                               {"anchor", id},
                               {"until", now.addSecs(3600 + i).toString(Qt::ISODate).toStdString()}});
    }
    doc["messages"] = messages;
    // The snoozes key is left out of this list because it gets its filled array just below.
    for (const char* key :
         {"outbox", "turns", "subscriptions", "archived", "failedActions", "muted", "paidBills",
          "inviteAnswers", "followups", "tags", "conversationTags", "ai", "coverage", "sync"})
        doc[key] = Json::array();
    doc["snoozes"] = snoozes;
    return doc;
}

void LaterNoticesAndWakePerRebuild(benchmark::State& state) {
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    // The clock and the notifications are declared before the model, which receives their
    // addresses, so they are destroyed after it.
    ManualClock clock(now);
    CountingNotifications notifications;
    AppModel model(Platform{&clock, nullptr, &notifications});
    auto decoded = decodeSnapshot(QByteArray::fromStdString(snapshot(10'000, 1'000, now).dump()));
    if (!decoded) {
        state.SkipWithError("snapshot does not decode");
        return;
    }
    model.apply(std::move(*decoded)); // the first pass adds the 1,000 requests
    // Guards the measurement: with fewer requests kept, the timed loop would run over a smaller
    // set than the benchmark reports on.
    if (notifications.pending().size() != 1'000) {
        state.SkipWithError("the first pass did not keep 1,000 requests");
        return;
    }
    // Clears what the first pass counted, so that the counters hold only what the timed passes do.
    notifications.adds = 0;
    notifications.removes = 0;
    for (auto _ : state) {
        model.scheduleLaterNotices();
        model.scheduleWake();
    }
    state.counters["conversations"] = double(model.conversationValues().size());
    state.counters["added"] = notifications.adds;
    state.counters["withdrawn"] = notifications.removes;
    // The counters add up over all iterations, so a single request added or withdrawn in one pass
    // is enough to mark the run as failed.
    if (notifications.adds || notifications.removes)
        state.SkipWithError("a pass with nothing changed touched the kept requests");
}
BENCHMARK(LaterNoticesAndWakePerRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Exists before the benchmarks run, so the model and its Qt objects are created and destroyed
    // within the application's lifetime.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
