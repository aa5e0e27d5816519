/*
 * Checks how tasks are saved, edited, moved along their repeats and run as outgoing mail, by
 * sending JSON commands through list() and reading the SQLite tables back through scalar(). The
 * fixtures stack: TaskStore adds readers for edit events and reminder marks, TaskRuns seeds a
 * task, an account and a conversation, and RoutineRuns builds tasks that have a mail to send.
 * Sends and runs are often written straight into their tables with sql(), so a test can pick a
 * state without a mail going out. Time comes from clock_, which starts at 2026-03-02T09:00:00Z and
 * moves when a test moves it, so timestamps can be compared exactly.
 */
#include "storage/tasks.h"
#include "support.h"

namespace corvella::tasks::testing {
namespace {

class TaskStore : public TaskFixture {
protected:
    // With no edited event group_concat gives NULL, and coalesce turns that into an empty string.
    std::string edits() {
        return scalar(
            "SELECT coalesce(group_concat(detail, ' | '), '') FROM task_events WHERE kind = 'edited'");
    }
    // A mark that is NULL shows as "-". The query has no WHERE, so it suits tests that hold a
    // single task.
    std::string marks() {
        return scalar("SELECT coalesce(notified_at, '-') || ' ' || coalesce(reminded_at, '-') FROM tasks");
    }
};

// Saves one task repeatedly, each time with one more patch on top, and expects an edited event for
// a save that changed something, naming the changed groups. The nine steps leave seven events:
// "due | notes | due | repeat | action | action | title,reminder".
TEST_F(TaskStore, AnEditRecordsTheGroupsThatChangedAndNothingElse) {
    json task = with(
        plain_task(),
        {{"dueDate", "2026-03-10"},
         {"remindAt", "2026-03-10T12:00:00Z"},
         {"repeat", {{"frequency", "weekly"}, {"interval", 1}, {"weekdays", {1, 3}}}},
         {"action",
          {{"accountId", "a"}, {"to", {"x@y.example"}}, {"subject", "S"}, {"body", "B"}, {"locale", ""}}},
         {"actionAt", "2026-03-10T12:00:00Z"}});
    list("task_save", {{"task", task}});
    // The two marks get different seconds, so marks() would show it if they were swapped or if
    // just one was cleared.
    sql("UPDATE tasks SET notified_at = '2026-03-10T12:00:01Z', reminded_at = '2026-03-10T12:00:02Z'");

    struct Step {
        json patch;
        std::string detail; // empty: no event
    };
    // A group covers several fields: the time zone and the due time both report as "due", and the
    // action time reports as "action" like the mail itself. Weekdays {3, 1} after {1, 3} count as
    // a change, so their order matters.
    const std::vector<Step> steps = {
        {json::object(), ""},
        {{{"title", "  Tarefa  "}}, ""}, // the stored title is trimmed
        {{{"timeZone", "Europe/Lisbon"}}, "due"},
        {{{"notes", "n"}}, "notes"},
        {{{"dueTime", "09:00"}}, "due"},
        {{{"repeat", {{"frequency", "weekly"}, {"interval", 1}, {"weekdays", {3, 1}}}}}, "repeat"},
        {{{"actionAt", "2026-03-10T12:00:01Z"}}, "action"},
        {{{"action",
           {{"accountId", "a"}, {"to", {"x@y.example"}}, {"subject", "S"}, {"body", "B"}, {"locale", "en"}}}},
         "action"},
        {{{"title", "Outra"}, {"remindAt", "2026-03-10T13:00:00Z"}}, "title,reminder"},
    };
    std::vector<std::string> expected;
    for (const auto& step : steps) {
        // Patches add up, so after the second step the task keeps being sent with the untrimmed
        // title until the last step replaces it. Those saves report no "title", which shows that
        // the trimmed form is what gets compared.
        task = with(task, step.patch);
        const std::string updated = scalar("SELECT updated_at FROM tasks");
        // Without this second, a save that rewrote an unchanged row would stamp the same
        // updated_at and the check below could not notice.
        clock_->advance(1s);
        list("task_save", {{"task", task}});
        if (step.detail.empty()) {
            EXPECT_EQ(scalar("SELECT updated_at FROM tasks"), updated) << step.patch.dump();
        } else {
            expected.push_back(step.detail);
            // The last step brings a new reminder, which clears both marks, so it is left out here
            // and checked after the loop.
            if (step.detail != "title,reminder") {
                EXPECT_EQ(marks(), "2026-03-10T12:00:01Z 2026-03-10T12:00:02Z") << "kept by " << step.detail;
            }
        }
    }
    std::string joined;
    for (const auto& e : expected)
        joined += (joined.empty() ? "" : " | ") + e;
    EXPECT_EQ(edits(), joined);
    EXPECT_EQ(marks(), "- -") << "a new reminder is neither posted nor dismissed";
}

// The values fail in different ways: not JSON, a stray character after a complete object, the key
// "interval" twice, and no "frequency". The list must still come back, with null in place of the
// broken column.
TEST_F(TaskStore, UnreadableJsonColumnsReadAsAbsent) {
    list("task_save",
         {{"task", with(plain_task(), {{"dueDate", "2026-03-10"},
                                       {"repeat", {{"frequency", "daily"}, {"interval", 1}}}})}});
    for (std::string bad : {"não é JSON", R"({"frequency":"daily","interval":1} x)",
                            R"({"frequency":"daily","interval":1,"interval":2})", R"({"interval":1})"}) {
        // Goes straight to the columns because task_save writes its own JSON form and would not
        // leave these texts there.
        sql("UPDATE tasks SET repeat_json = " + storage::testing::sql_literal(bad) +
            ", action_json = " + storage::testing::sql_literal(bad));
        json listed = list("task_list");
        EXPECT_TRUE(listed[0]["repeat"].is_null()) << bad;
        EXPECT_TRUE(listed[0]["action"].is_null()) << bad;
    }
    clock_->advance(1s);
    // The broken text counts as no repeat, so saving the same repeat as at the start is a change
    // and leaves a "repeat" event. The broken action also reads as absent and the saved task has
    // none, so "action" is not named.
    list("task_save",
         {{"task", with(plain_task(), {{"dueDate", "2026-03-10"},
                                       {"repeat", {{"frequency", "daily"}, {"interval", 1}}}})}});
    EXPECT_EQ(edits(), "repeat");
    // The repeat is stored in full: what the caller left out is written as an empty list or null.
    EXPECT_EQ(
        scalar("SELECT repeat_json FROM tasks"),
        R"({"frequency":"daily","interval":1,"weekdays":[],"monthDay":null,"until":null,"count":null})");
}

TEST_F(TaskStore, SourceTextsAreCutByCharacters) {
    json source = {{"threadId", "th"}, {"title", std::string(350 * 2, 'x')}, {"excerpt", ""}};
    std::string title;
    // "ç" takes two bytes in UTF-8, so these 350 characters are 700 bytes and a limit counted in
    // bytes would cut at another place.
    for (int i = 0; i < 350; ++i)
        title += "ç";
    source["title"] = title;
    source["excerpt"] = std::string(450, 'e');
    json listed = list("task_save", {{"task", with(plain_task(), {{"source", source}})}});
    // The title keeps 300 characters, which is 300 * 2 = 600 bytes here. The excerpt has one-byte
    // letters, so its 400 characters are 400 bytes.
    EXPECT_EQ(listed[0]["source"]["title"], title.substr(0, 600));
    EXPECT_EQ(listed[0]["source"]["excerpt"], std::string(400, 'e'));
}

TEST_F(TaskStore, TheListIsNewestFirstAndByIdWithinASecond) {
    // "b" goes in before "a" within the same second, so the creation times tie and insertion order
    // alone would give the wrong result.
    list("task_save", {{"task", plain_task("b")}});
    list("task_save", {{"task", plain_task("a")}});
    clock_->advance(1s);
    json listed = list("task_save", {{"task", plain_task("c")}});
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["id"], "c");
    EXPECT_EQ(listed[1]["id"], "a");
    EXPECT_EQ(listed[2]["id"], "b");
}

class TaskRuns : public TaskStore {
protected:
    // The base fixture is already constructed here, so commands work. Tests built on this class,
    // RoutineRuns included, start with task t1 in the store.
    TaskRuns() {
        list("task_save", {{"task", with(plain_task(), {{"dueDate", "2026-03-02"}})}});
        sql(R"sql(
            INSERT INTO accounts VALUES ('acc', 'imap', 'imap', 'ext', 'Eu', 'eu@example.com', '#000', 'connected');
            INSERT INTO conversations (account_id, id, kind, title, participants_json) VALUES ('acc', 'thread:1', 'mail', 'T', '[]');
        )sql");
    }
    // The id is what a run's operation_id or forward_operation_id points to.
    void send(const std::string& id, const std::string& state, const std::optional<std::string>& error = {}) {
        sql("INSERT INTO send_operations (id, account_id, conversation_id, body, reply_mode, to_json, "
            "cc_json, subject,"
            " state, created_at, updated_at, error) VALUES (" +
            storage::testing::sql_literal(id) + ", 'acc', 'thread:1', 'b', 'reply', '[]', '[]', 's', " +
            storage::testing::sql_literal(state) + ", '2026-03-01T00:00:00Z', '2026-03-01T00:00:00Z', " +
            storage::testing::sql_literal(error) + ")");
    }
    // Nothing here checks that the operation exists, which the case of a send that is gone depends
    // on. Passing forward also fills reply_state and reply_detail; otherwise both stay NULL.
    void run(const std::string& due, const std::optional<std::string>& operation, const std::string& state,
             const std::optional<std::string>& detail = {}, const std::optional<std::string>& forward = {}) {
        sql("INSERT INTO task_runs (task_id, due_date, operation_id, account_id, state, detail, created_at,"
            " reply_state, reply_detail, forward_operation_id) VALUES ('t1', " +
            storage::testing::sql_literal(due) + ", " + storage::testing::sql_literal(operation) +
            ", 'acc', " + storage::testing::sql_literal(state) + ", " +
            storage::testing::sql_literal(detail) + ", '2026-03-01T00:00:00Z', " +
            (forward ? "'forwarded', 'nota'" : "NULL, NULL") + ", " + storage::testing::sql_literal(forward) +
            ")");
    }
    // "dueDate state detail forwardState replyDetail preparedId" per run, latest first.
    std::vector<std::string> shown() {
        std::vector<std::string> lines;
        const json listed = list("task_list");
        for (const auto& r : listed[0]["runs"]) {
            std::string line;
            // Null shows as "-", so a line has six columns and a value in the wrong one fails the
            // comparison. r is const, and operator[] on a const json does not add a missing key,
            // so a run must carry all six keys, null or not.
            for (const char* key :
                 {"dueDate", "state", "detail", "forwardState", "replyDetail", "preparedId"})
                line += (line.empty() ? "" : " ") +
                        (r[key].is_null() ? std::string("-") : r[key].get<std::string>());
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(TaskRuns, ARunShowsItsSendsStateAndAGoneSendAsFailed) {
    send("op-queued", "queued");
    send("op-pending", "pending");
    send("op-failed", "failed", "smtp_rejected");
    send("op-sent", "sent");
    send("op-forward", "failed", "attachment_too_large");
    run("2026-03-01", "op-queued", "sending");
    run("2026-03-02", "op-pending", "sending", "ignorado");
    run("2026-03-03", "op-failed", "sending");
    run("2026-03-04", "op-sent", "sending", {}, "op-forward");
    run("2026-03-05", "op-discarded", "sending");
    run("2026-03-06", std::nullopt, "sending");
    run("2026-03-07", std::nullopt, "failed", "not_connected");
    // Both prepared mails belong to t1, on different dates. The "ready" one is shown on its run,
    // the "sent" one is not.
    sql("INSERT INTO prepared_mails VALUES ('prep-1', 't1', '2026-03-04', 'acc', '[]', '[]', 's', 'b', "
        "'ready', 'x'),"
        " ('prep-0', 't1', '2026-03-03', 'acc', '[]', '[]', 's', 'b', 'sent', 'x')");
    // Six of the runs are stored as "sending", and the state shown is worked out from the linked
    // send. With no operation at all, 2026-03-06 shows as queued; with an operation that has no
    // row, 2026-03-05 shows as failed. 2026-03-03 takes its detail from the send's error, and on
    // 2026-03-04 the error of the failed forward is shown instead of the stored "nota".
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "2026-03-07 failed not_connected - - -",
                           "2026-03-06 queued - - - -",
                           "2026-03-05 failed - - - -",
                           "2026-03-04 sent - failed attachment_too_large prep-1",
                           "2026-03-03 failed smtp_rejected - - -",
                           "2026-03-02 pending ignorado - - -",
                           "2026-03-01 queued - - - -",
                       }));

    // Retrying releases the failed run and the one whose send is gone; a send that failed in the
    // outbox is retried there, and a send under way stays.
    for (const char* due :
         {"2026-03-01", "2026-03-02", "2026-03-03", "2026-03-04", "2026-03-05", "2026-03-06", "2026-03-07"})
        list("task_retry_run", {{"id", "t1"}, {"dueDate", due}});
    // Two dates are gone: 2026-03-05, whose send has no row, and 2026-03-07, which failed without
    // a send. 2026-03-06 stays although it names no operation, because it is still stored as
    // "sending".
    EXPECT_EQ(
        scalar("SELECT group_concat(due_date, ' ') FROM (SELECT due_date FROM task_runs ORDER BY due_date)"),
        "2026-03-01 2026-03-02 2026-03-03 2026-03-04 2026-03-06");
}

TEST_F(TaskRuns, TheTwelveLatestRunsAreListed) {
    // Twenty runs against a limit of twelve leave days 20 down to 20 - 12 + 1 = 9.
    for (int day = 1; day <= 20; ++day) {
        // Ten characters of date and the terminating zero. The day is padded to two digits, so
        // sorting the text sorts the dates.
        char due[11];
        std::snprintf(due, sizeof due, "2026-01-%02d", day);
        run(due, std::nullopt, "failed", "x");
    }
    auto lines = shown();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines.front().substr(0, 10), "2026-01-20");
    EXPECT_EQ(lines.back().substr(0, 10), "2026-01-09");
}

// A skipped occurrence uses up the count just as a completed one does. With a count of 2, the
// first advance moves the date from 2 to 3 March and gives 1; the second reaches 2 and closes the
// task.
TEST_F(TaskStore, ACountedSeriesEndsDoneAfterItsLastOccurrence) {
    list("task_save",
         {{"task",
           with(plain_task(), {{"dueDate", "2026-03-02"},
                               {"repeat", {{"frequency", "daily"}, {"interval", 1}, {"count", 2}}}})}});
    json first = list("task_advance", {{"id", "t1"}, {"kind", "completed"}});
    EXPECT_EQ(first[0]["dueDate"], "2026-03-03");
    EXPECT_EQ(first[0]["occurrences"], 1);
    clock_->advance(1min);
    json last = list("task_advance", {{"id", "t1"}, {"kind", "skipped"}});
    EXPECT_EQ(last[0]["state"], "done");
    EXPECT_EQ(last[0]["completedAt"], "2026-03-02T09:01:00Z");
    EXPECT_EQ(last[0]["occurrences"], 2);
    EXPECT_EQ(last[0]["dueDate"], "2026-03-03") << "an ended series keeps its last date";
    // An event names the date being left, not the new one. The closing advance writes two events:
    // the skipped date, then "completed" without a detail.
    EXPECT_EQ(scalar("SELECT group_concat(kind || ':' || coalesce(detail, ''), ' ') FROM task_events"),
              "created: occurrence:2026-03-02 skipped:2026-03-03 completed:");
    // A closed task refuses another advance, so occurrences cannot go past the end of the series.
    EXPECT_EQ(call("task_advance", {{"id", "t1"}, {"kind", "completed"}}),
              std::unexpected(commands::EngineError::command("estado inválido: tarefa fechada")));
}

TEST_F(TaskStore, AnAdvanceMovesTheReminderAndTheActionTime) {
    list("task_save",
         {{"task",
           with(plain_task(), {{"dueDate", "2026-03-02"},
                               {"remindAt", "2026-03-02T23:00:00-03:00"}, // 59 minutes before the day ends
                               {"repeat", {{"frequency", "daily"}, {"interval", 1}}},
                               {"action",
                                {{"accountId", "a"},
                                 {"to", {"x@y.example"}},
                                 {"subject", "S"},
                                 {"body", "B"},
                                 {"locale", ""}}},
                               {"actionAt", "2026-03-02T12:00:00Z"}})}});
    // Any text that is not NULL will do. The advance has to clear both marks, or the reminder of
    // the next occurrence would look already posted and dismissed.
    sql("UPDATE tasks SET notified_at = 'x', reminded_at = 'y'");
    json next = list("task_advance", {{"id", "t1"}, {"kind", "completed"}});
    EXPECT_EQ(next[0]["dueDate"], "2026-03-03");
    // 23:00 in São Paulo on 2 March is 02:00 UTC on 3 March, and one local day later is 02:00 UTC
    // on 4 March. The result is in UTC with milliseconds, whatever offset the save used.
    EXPECT_EQ(next[0]["remindAt"], "2026-03-04T02:00:00.000Z");
    EXPECT_EQ(next[0]["actionAt"], "2026-03-03T12:00:00.000Z"); // 09:00 in São Paulo
    EXPECT_EQ(marks(), "- -");
}

// The time belongs to the latest change to done: canceling removes it, and the second done gives
// 09:00:03 rather than the earlier 09:00:01.
TEST_F(TaskStore, AStateChangeSetsAndClearsTheCompletionTime) {
    list("task_save", {{"task", plain_task()}});
    clock_->advance(1s);
    EXPECT_EQ(list("task_set_state", {{"id", "t1"}, {"state", "done"}})[0]["completedAt"],
              "2026-03-02T09:00:01Z");
    clock_->advance(1s);
    EXPECT_TRUE(list("task_set_state", {{"id", "t1"}, {"state", "canceled"}})[0]["completedAt"].is_null());
    clock_->advance(1s);
    EXPECT_EQ(list("task_set_state", {{"id", "t1"}, {"state", "done"}})[0]["completedAt"],
              "2026-03-02T09:00:03Z");
}

TEST_F(TaskStore, AMalformedPlanWritesNothing) {
    list("task_save",
         {{"task", with(plain_task(), {{"dueDate", "2026-03-02"},
                                       {"repeat", {{"frequency", "daily"}, {"interval", 1}}}})}});
    list("task_save", {{"task", plain_task("plain")}});
    auto tasks = core_->storage.tasks();
    ASSERT_TRUE(tasks);
    // Both tasks were created in the same second, so the list falls back to id order, "plain"
    // before "t1". Renaming either could swap them.
    const auto& plain = (*tasks)[0];
    const auto& repeating = (*tasks)[1];
    using domain::recurrence::AdvancePlan;
    using domain::recurrence::NextOccurrence;
    // The first plan is well formed, so its refusal comes from the task having no repeat. The
    // others spoil one value each: a date without zero padding, "9h", "amanhã" and 1000. The cases
    // hold pointers into *tasks, which must stay alive until the loop ends.
    const std::vector<std::tuple<const domain::task::MailTask*, AdvancePlan, std::string>> cases = {
        {&plain, AdvancePlan{NextOccurrence{"2026-03-03", std::nullopt, std::nullopt, std::nullopt}, 0},
         "tarefa sem repetição"},
        {&repeating, AdvancePlan{NextOccurrence{"2026-3-3", std::nullopt, std::nullopt, std::nullopt}, 0},
         "ocorrência inválida"},
        {&repeating, AdvancePlan{NextOccurrence{"2026-03-03", "9h", std::nullopt, std::nullopt}, 0},
         "ocorrência inválida"},
        {&repeating, AdvancePlan{NextOccurrence{"2026-03-03", std::nullopt, "amanhã", std::nullopt}, 0},
         "ocorrência inválida"},
        {&repeating, AdvancePlan{std::nullopt, 1000}, "ocorrência inválida"},
    };
    for (const auto& [task, plan, message] : cases) {
        auto applied = core_->storage.transaction([&](storage::Connection& db) {
            return storage::tasks::apply_advance(db, *task, "completed", plan, "2026-03-02T09:00:00Z");
        });
        // The error returned by the callback comes out of the transaction unchanged, message
        // included.
        EXPECT_EQ(applied, std::unexpected(storage::StorageError::invalid_state(message)));
    }
    // These two are the "created" events of the two saves; a refused plan adds none.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM task_events"), "2");
}

} // namespace
} // namespace corvella::tasks::testing

namespace corvella::tasks::testing {
namespace {

class RoutineRuns : public TaskRuns {
protected:
    // The patch is laid over the defaults, so its values win. The default action time, 09:00 at
    // -03:00, is 12:00 UTC, the moment the tests place the clock around.
    json routine(const std::string& id, const json& patch = json::object()) {
        return with(plain_task(id), with({{"dueDate", "2026-03-02"},
                                          {"dueTime", "09:00"},
                                          {"action",
                                           {{"accountId", "acc"},
                                            {"to", {"x@y.example"}},
                                            {"subject", "S"},
                                            {"body", "B"},
                                            {"locale", "pt-BR"}}},
                                          {"actionAt", "2026-03-02T09:00:00-03:00"}},
                                         patch));
    }
    // A failed query is reported and then read as an empty list, so the helper still returns.
    // Sorting keeps the comparison independent of the order storage gives.
    std::vector<std::string> due() {
        auto tasks = core_->storage.due_task_actions(clock_->now());
        EXPECT_TRUE(tasks);
        std::vector<std::string> ids;
        for (const auto& t : tasks.value_or(std::vector<domain::task::MailTask>{}))
            ids.push_back(t.id);
        std::ranges::sort(ids);
        return ids;
    }
    std::string events(const std::string& id) {
        return scalar("SELECT group_concat(kind || ':' || coalesce(detail, ''), ' ') FROM task_events WHERE "
                      "task_id = " +
                      storage::testing::sql_literal(id));
    }
};

TEST_F(RoutineRuns, AnOccurrenceIsDueOnceItsTimeHasComeAndUntilItHasARun) {
    list("task_save", {{"task", routine("r1")}});
    // "later" comes due one second after "r1", and "closed" shares the time of "r1" but is done,
    // so neither may appear at 12:00:00Z.
    list("task_save", {{"task", routine("later", {{"actionAt", "2026-03-02T12:00:01Z"}})}});
    list("task_save", {{"task", routine("closed")}});
    list("task_set_state", {{"id", "closed"}, {"state", "done"}});
    clock_->set(at("2026-03-02T11:59:59Z"));
    EXPECT_EQ(due(), std::vector<std::string>{});
    // The action time itself already counts as due.
    clock_->set(at("2026-03-02T12:00:00Z"));
    EXPECT_EQ(due(), std::vector<std::string>{"r1"});

    auto now = clock_->now();
    // A task has one run per due date. The second claim gets false rather than an error and adds
    // no event, so two passes over the due tasks cannot both send the same occurrence.
    EXPECT_EQ(core_->storage.claim_task_run("r1", "2026-03-02", "op-1", "acc", now), true);
    EXPECT_EQ(core_->storage.claim_task_run("r1", "2026-03-02", "op-2", "acc", now), false);
    EXPECT_EQ(events("r1"), "created: action:2026-03-02");
    EXPECT_EQ(due(), std::vector<std::string>{});

    // The send was never queued (the engine stopped in between): the run is released by a retry
    // and the occurrence is due again.
    list("task_retry_run", {{"id", "r1"}, {"dueDate", "2026-03-02"}});
    EXPECT_EQ(due(), std::vector<std::string>{"r1"});

    ASSERT_TRUE(core_->storage.claim_task_run("r1", "2026-03-02", "op-3", "acc", now));
    ASSERT_TRUE(core_->storage.fail_task_run("r1", "2026-03-02", "compose_failed", now));
    // Failing the run drops op-3, shown as "-", but keeps the account.
    EXPECT_EQ(
        scalar("SELECT state || ' ' || detail || ' ' || coalesce(operation_id, '-') || ' ' || account_id"
               " FROM task_runs WHERE task_id = 'r1'"),
        "failed compose_failed - acc");
    // "later" was never claimed, so here fail_task_run creates the run itself.
    ASSERT_TRUE(core_->storage.fail_task_run("later", "2026-03-02", "not_connected", now));
    EXPECT_EQ(scalar("SELECT state || ' ' || detail FROM task_runs WHERE task_id = 'later'"),
              "failed not_connected");
    list("task_retry_run", {{"id", "r1"}, {"dueDate", "2026-03-02"}});
    EXPECT_EQ(due(), std::vector<std::string>{"r1"});
}

TEST_F(RoutineRuns, ASentRunCompletesItsOccurrence) {
    list("task_save", {{"task", routine("once")}});
    list("task_save", {{"task", routine("daily", {{"repeat", {{"frequency", "daily"}, {"interval", 1}}}})}});
    list("task_save", {{"task", routine("lost", {{"timeZone", "Marte/Olimpo"},
                                                 {"repeat", {{"frequency", "daily"}, {"interval", 1}}}})}});
    list("task_save", {{"task", routine("waiting")}});
    clock_->set(at("2026-03-02T12:00:05Z"));
    auto now = clock_->now();
    int n = 0;
    // Each task gets its own send, op-0 to op-3, and its run is tied to it by that id. The send of
    // "waiting" is still queued; the other three are sent.
    for (const char* id : {"once", "daily", "lost", "waiting"}) {
        std::string op = "op-" + std::to_string(n++);
        send(op, std::string(id) == "waiting" ? "queued" : "sent");
        ASSERT_EQ(core_->storage.claim_task_run(id, "2026-03-02", op, "acc", now), true);
    }
    // "once" and "daily" are the two that settle. "lost" was sent too, but no next date can be
    // worked out in its zone.
    EXPECT_EQ(core_->storage.settle_sent_task_runs(now), 2u);
    json listed = list("task_list");
    std::map<std::string, json> by_id;
    for (const auto& t : listed)
        by_id[t["id"]] = t;
    EXPECT_EQ(by_id["once"]["state"], "done");
    EXPECT_EQ(events("once"), "created: action:2026-03-02 completed:");
    EXPECT_EQ(by_id["daily"]["dueDate"], "2026-03-03");
    EXPECT_EQ(by_id["daily"]["actionAt"], "2026-03-03T12:00:00.000Z");
    // A repeating task logs "occurrence" with the date it leaves, where the one without a repeat
    // logs "completed" and closes.
    EXPECT_EQ(events("daily"), "created: action:2026-03-02 occurrence:2026-03-02");
    EXPECT_EQ(by_id["lost"]["dueDate"], "2026-03-02") << "a zone no longer known cannot advance";
    EXPECT_EQ(by_id["waiting"]["state"], "open");
    // A second pass must not move "daily" again on the strength of the same sent run.
    EXPECT_EQ(core_->storage.settle_sent_task_runs(now), 0u) << "the unknown zone is skipped again";
}

} // namespace
} // namespace corvella::tasks::testing
