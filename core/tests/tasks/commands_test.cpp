/*
 * Runs the task commands through the command bus and checks their answers, their refusals and what
 * they leave in the store. One scripted sequence moves three tasks through their life under a
 * clock set by hand and compares the end with a stored JSON file. Two tables try many single
 * inputs, each against its exact refusal text, and the other tests cover the empty list, time
 * conversion and a storage error. Small builders make valid JSON and lay a patch over it, so a
 * case names just what it changes. Earlier steps shape later answers, so steps cannot be moved or
 * added freely.
 */
#include "support.h"

#include <fstream>

namespace corvella::tasks::testing {
namespace {

// Reads one entry of the expected results. `ordered_json` keeps the keys in file order, so
// comparing dumps also checks the order of the keys in an answer. A missing file or key throws and
// fails the test.
nlohmann::ordered_json golden(const std::string& key) {
    std::ifstream in(std::filesystem::path(CORVELLA_TASKS_GOLDEN) / "sequence.json");
    return nlohmann::ordered_json::parse(in).at(key);
}

// Adds the prefix that the refusals in both tables share, so the tables hold just the part that
// differs. SQLite errors carry another prefix and do not go through here.
std::string refused(const std::string& message) {
    return "estado inválido: " + message;
}

class TaskCommands : public TaskFixture {};

// create, edit, state changes, an advance over skipped occurrences, a skip, snooze, dismiss and the
// release of failed runs, each through the bus; the answers end in the list written by hand.
TEST_F(TaskCommands, AScriptedSequenceEndsInTheListWrittenByHand) {
    // Kept as a variable because later steps change it and save it again under the same id, which
    // edits the task. The title has outer spaces to show trimming, and the reminder lies 30
    // minutes before the due time: 09:30 against 10:00 at offset -03:00.
    json weekly = {{"id", "t-weekly"},
                   {"title", "  Relatório semanal  "},
                   {"notes", "Anexar a planilha."},
                   {"dueDate", "2026-03-02"},
                   {"dueTime", "10:00"},
                   {"timeZone", "America/Sao_Paulo"},
                   {"remindAt", "2026-03-02T09:30:00-03:00"},
                   {"repeat", {{"frequency", "weekly"}, {"interval", 1}, {"weekdays", {1, 3}}}},
                   {"source",
                    {{"threadId", "thread-7"},
                     {"messageId", "m-7"},
                     {"title", "Planilha da semana"},
                     {"excerpt", "Segue a planilha."}}}};
    json created = list("task_save", {{"task", weekly}});
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["title"], "Relatório semanal");
    EXPECT_EQ(created[0]["remindAt"], "2026-03-02T12:30:00.000Z"); // the offset is folded into UTC

    // The clock is set before each step, so the times recorded by the commands are known in
    // advance and can stand in the expected file. Changing one of these settings may change that
    // file.
    clock_->set(at("2026-03-02T09:01:00Z"));
    list("task_save", {{"task", with(plain_task("t-call"), {{"title", "Ligar para a Carla"}})}});
    clock_->set(at("2026-03-02T09:01:30Z"));
    list("task_save", {{"task",
                        {{"id", "t-mail"},
                         {"title", "Cobrar o orçamento"},
                         {"notes", ""},
                         {"dueDate", "2026-03-20"},
                         {"timeZone", "America/Sao_Paulo"},
                         {"actionAt", "2026-03-20T09:00:00-03:00"},
                         {"action",
                          {{"accountId", "acc-1"},
                           {"to", {"bia@cliente.example"}},
                           {"subject", "Orçamento"},
                           {"body", "Oi Bia, alguma novidade?"},
                           {"locale", "pt-BR"}}}}}});

    clock_->set(at("2026-03-02T09:02:00Z"));
    weekly["title"] = "Relatório da semana";
    // 12:45 UTC is 09:45 in São Paulo, so the reminder now stands 15 minutes before the due time
    // instead of 30. The advance below has to carry this new distance over to the next date.
    weekly["remindAt"] = "2026-03-02T12:45:00Z";
    list("task_save", {{"task", weekly}});
    clock_->set(at("2026-03-02T09:02:30Z"));
    list("task_save", {{"task", weekly}}); // nothing changed: nothing written

    clock_->set(at("2026-03-02T09:03:00Z"));
    list("task_set_state", {{"id", "t-call"}, {"state", "done"}});
    clock_->set(at("2026-03-02T09:04:00Z"));
    // A closed task can be reopened; the cancel after it then starts from an open task again.
    list("task_set_state", {{"id", "t-call"}, {"state", "open"}});
    clock_->set(at("2026-03-02T09:05:00Z"));
    list("task_set_state", {{"id", "t-call"}, {"state", "canceled"}});

    // Thursday 12:00 in São Paulo: Wednesday 4, Monday 9 and Wednesday 11 have passed, so the
    // series moves to Monday 16 and counts them as skipped.
    clock_->set(at("2026-03-12T15:00:00Z"));
    // The answer is the whole list, in which the weekly task comes third after the other two. A
    // further task in this sequence could shift the index 2 used here and in the check of the
    // runs.
    json advanced = list("task_advance", {{"id", "t-weekly"}, {"kind", "completed"}});
    EXPECT_EQ(advanced[2]["dueDate"], "2026-03-16");
    EXPECT_EQ(advanced[2]["remindAt"], "2026-03-16T12:45:00.000Z"); // the same 15 minutes ahead
    clock_->set(at("2026-03-12T15:00:30Z"));
    // Skipping moves the series on just as completing does: from Monday 16 the next weekday of the
    // rule is Wednesday 18.
    list("task_advance", {{"id", "t-weekly"}, {"kind", "skipped"}});

    clock_->set(at("2026-03-12T15:01:00Z"));
    // 13:00 at offset -03:00 is 16:00 UTC, 59 minutes after the clock. The dismissal one minute
    // later therefore hits a reminder that has not come due yet.
    list("task_snooze", {{"id", "t-weekly"}, {"remindAt", "2026-03-12T13:00:00-03:00"}});
    clock_->set(at("2026-03-12T15:02:00Z"));
    list("task_dismiss_reminder", {{"id", "t-weekly"}});
    clock_->set(at("2026-03-12T15:03:00Z"));
    list("task_dismiss_reminder", {{"id", "t-weekly"}}); // already dismissed: nothing changes

    // A run that failed, and one whose send was discarded after its claim: both shown failed.
    sql("INSERT INTO task_runs(task_id, due_date, operation_id, account_id, state, detail, created_at) VALUES"
        " ('t-weekly', '2026-03-02', NULL, NULL, 'failed', 'not_connected', '2026-03-02T13:00:05Z'),"
        " ('t-weekly', '2026-03-16', 'op-gone', 'acc-1', 'sending', NULL, '2026-03-12T15:00:10Z')");
    // Takes the raw answer and parses it as `ordered_json`, because the plain `json` type would
    // sort the keys and hide a change in their order.
    auto before = call("task_list");
    ASSERT_TRUE(before);
    EXPECT_EQ(nlohmann::ordered_json::parse(*before)[2]["runs"].dump(), golden("runsBeforeRetry").dump());

    // One retry for each kind of failed run: the first has no operation, the second names one that
    // was discarded. Both must be released for the final list to match.
    list("task_retry_run", {{"id", "t-weekly"}, {"dueDate", "2026-03-02"}});
    auto last = call("task_retry_run", {{"id", "t-weekly"}, {"dueDate", "2026-03-16"}});
    ASSERT_TRUE(last);
    // Compares the text byte for byte, spacing and key order included. The separate `task_list`
    // below must give the same text, which shows that the answer of the retry reflects the stored
    // state.
    EXPECT_EQ(*last, golden("final").dump());
    EXPECT_EQ(*call("task_list"), *last);
}

TEST_F(TaskCommands, AnEmptyStoreListsAnEmptyArray) {
    EXPECT_EQ(call("task_list"), "[]");
}

// One input of `task_save` and its expected result. The refusal is written without the common
// prefix, which the loop adds through `refused`.
struct SaveCase {
    std::string name;
    json patch;          // applied to a plain task with a due date
    std::string refusal; // empty: saved
};

// Counts pieces, not bytes. "é" takes two bytes in UTF-8, so 300 of them make 600 bytes but 300
// letters, which lets the cases tell a limit in letters from a limit in bytes.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// An automatic mail that passes every check as it stands. A patch replaces whole fields, so a new
// "to" takes the place of the single recipient instead of adding to it.
json action(const json& patch = json::object()) {
    return with({{"accountId", "acc-1"},
                 {"to", {"a@b.example"}},
                 {"subject", "Assunto"},
                 {"body", "Texto"},
                 {"locale", "pt-BR"}},
                patch);
}

// The part of an action that is carried out on a reply, valid by default. It names no mode; the
// cases show that a blank body is then refused, while mode "forward" allows an empty one.
json on_reply(const json& patch = json::object()) {
    return with({{"to", {"c@d.example"}}, {"subject", "Re"}, {"body", "Nota"}}, patch);
}

// The smallest valid rule, with no weekdays and no end. Cases patch the frequency to get a monthly
// rule from it as well.
json weekly(const json& patch = json::object()) {
    return with({{"frequency", "weekly"}, {"interval", 1}}, patch);
}

// Numbered addresses, p0 onwards, so no two are equal and the recipient cases reach their exact
// counts.
json addresses(std::size_t count) {
    json list = json::array();
    for (std::size_t i = 0; i < count; ++i)
        list.push_back("p" + std::to_string(i) + "@x.example");
    return list;
}

TEST_F(TaskCommands, EveryRuleOfASaveAnswersItsOwnText) {
    // One text serves a whole group of fields: the date and the time share one, and so do the
    // action, its time and its reply part. When several fields are wrong the id is reported first,
    // as the case with a wrong id and title shows.
    const std::string id_error = "ID de tarefa inválido", title_error = "título de tarefa inválido",
                      due = "prazo inválido", zone = "fuso inválido", reminder = "lembrete inválido",
                      rule = "repetição inválida", mail = "envio automático inválido";
    // Within this test the name hides the fixture's `at` helper, which the scripted sequence uses
    // to set the clock.
    const json at = "2026-03-20T12:00:00Z";
    // Cases come in pairs around a limit. The id is measured in bytes before trimming: 63 letters
    // and two spaces are 65 and refused. Titles are measured in letters: 300 pass, 301 do not. Due
    // dates are checked for shape alone, so 31 February is saved, while a reminder on that day is
    // refused. "to" and "cc" count together: 30 and 20 pass, 30 and 21 do not. An action time
    // without an action is accepted whatever it says.
    const std::vector<SaveCase> cases = {
        {"blank id", {{"id", "   "}}, id_error},
        {"id of 64 bytes", {{"id", repeated("a", 64)}}, ""},
        {"id of 65 bytes ending in spaces", {{"id", repeated("a", 63) + "  "}}, id_error},
        {"id and title wrong", {{"id", ""}, {"title", ""}}, id_error},
        {"title of spaces", {{"title", "   "}}, title_error},
        {"title of 300 two-byte letters", {{"title", repeated("é", 300)}}, ""},
        {"title of 301 two-byte letters", {{"title", repeated("é", 301)}}, title_error},
        {"notes of 5000 letters", {{"notes", repeated("é", 5000)}}, ""},
        {"notes of 5001 letters", {{"notes", repeated("a", 5001)}}, "notas longas demais"},
        {"time without date", {{"dueDate", nullptr}, {"dueTime", "09:00"}}, due},
        {"time of four bytes", {{"dueTime", "9:00"}}, due},
        {"date of nine bytes", {{"dueDate", "2025-1-01"}}, due},
        {"shapes without ranges", {{"dueDate", "2025-02-31"}, {"dueTime", "25:99"}}, ""},
        {"multi-byte letter in a date", {{"dueDate", "20é-01-01"}}, due},
        {"blank zone", {{"timeZone", " "}}, zone},
        {"zone of 65 bytes", {{"timeZone", repeated("z", 65)}}, zone},
        {"reminder in UTC", {{"remindAt", "2026-03-20T11:00:00Z"}}, ""},
        {"reminder with an offset", {{"remindAt", "2026-03-20T08:00:00-03:00"}}, ""},
        {"reminder without a date on the task",
         {{"dueDate", nullptr}, {"remindAt", "2026-03-20T11:00:00Z"}},
         ""},
        {"empty reminder", {{"remindAt", ""}}, reminder},
        {"reminder that is no time", {{"remindAt", "amanhã às 9"}}, reminder},
        {"reminder without offset", {{"remindAt", "2026-03-20T11:00:00"}}, reminder},
        {"reminder with a space for T", {{"remindAt", "2026-03-20 11:00:00Z"}}, reminder},
        {"reminder on 31 February", {{"remindAt", "2026-02-31T11:00:00Z"}}, reminder},
        {"reminder of 41 bytes", {{"remindAt", "2026-03-20T11:00:00." + repeated("0", 21) + "Z"}}, reminder},
        {"weekly on Monday and Wednesday", {{"repeat", weekly({{"weekdays", {1, 3}}})}}, ""},
        {"repeat without a date", {{"dueDate", nullptr}, {"repeat", weekly()}}, rule},
        {"monthly with a weekday", {{"repeat", weekly({{"frequency", "monthly"}, {"weekdays", {1}}})}}, rule},
        {"weekday 7", {{"repeat", weekly({{"weekdays", {7}}})}}, rule},
        {"interval 0", {{"repeat", weekly({{"interval", 0}})}}, rule},
        {"interval 366", {{"repeat", weekly({{"interval", 366}})}}, rule},
        {"interval 365", {{"repeat", weekly({{"interval", 365}})}}, ""},
        {"count 1000", {{"repeat", weekly({{"count", 1000}})}}, rule},
        {"count 999", {{"repeat", weekly({{"count", 999}})}}, ""},
        {"month day 0", {{"repeat", weekly({{"frequency", "monthly"}, {"monthDay", 0}})}}, rule},
        {"month day 32", {{"repeat", weekly({{"frequency", "monthly"}, {"monthDay", 32}})}}, rule},
        {"until and count", {{"repeat", weekly({{"until", "2026-12-31"}, {"count", 3}})}}, rule},
        {"until that is no date", {{"repeat", weekly({{"until", "2026-1-1"}})}}, rule},
        {"frequency in capitals", {{"repeat", weekly({{"frequency", "Weekly"}})}}, rule},
        {"action", {{"action", action()}, {"actionAt", at}}, ""},
        {"action time with an offset", {{"action", action()}, {"actionAt", "2026-03-20T09:00:00-03:00"}}, ""},
        {"action without a date", {{"dueDate", nullptr}, {"action", action()}, {"actionAt", at}}, mail},
        {"action without a time", {{"action", action()}}, mail},
        {"action time that is no time", {{"action", action()}, {"actionAt", "logo"}}, mail},
        {"action time without offset", {{"action", action()}, {"actionAt", "2026-03-20T12:00:00"}}, mail},
        {"action time without action", {{"actionAt", "quando der"}}, ""},
        {"action without account", {{"action", action({{"accountId", ""}})}, {"actionAt", at}}, mail},
        {"action without recipients", {{"action", action({{"to", json::array()}})}, {"actionAt", at}}, mail},
        {"50 recipients",
         {{"action", action({{"to", addresses(30)}, {"cc", addresses(20)}})}, {"actionAt", at}},
         ""},
        {"51 recipients",
         {{"action", action({{"to", addresses(30)}, {"cc", addresses(21)}})}, {"actionAt", at}},
         mail},
        {"subject with a line break", {{"action", action({{"subject", "a\nb"}})}, {"actionAt", at}}, mail},
        {"subject of 501 letters",
         {{"action", action({{"subject", repeated("é", 501)}})}, {"actionAt", at}},
         mail},
        {"body of 65536 bytes", {{"action", action({{"body", repeated("b", 65536)}})}, {"actionAt", at}}, ""},
        {"body of 65537 bytes",
         {{"action", action({{"body", repeated("b", 65537)}})}, {"actionAt", at}},
         mail},
        {"blank body", {{"action", action({{"body", " \n "}})}, {"actionAt", at}}, mail},
        {"locale of 17 bytes", {{"action", action({{"locale", repeated("l", 17)}})}, {"actionAt", at}}, mail},
        {"forward with an empty note",
         {{"action", action({{"onReply", on_reply({{"mode", "forward"}, {"body", ""}})}})}, {"actionAt", at}},
         ""},
        {"new message with a blank body",
         {{"action", action({{"onReply", on_reply({{"body", "  "}})}})}, {"actionAt", at}},
         mail},
        {"answer without recipients",
         {{"action", action({{"onReply", on_reply({{"to", json::array()}})}})}, {"actionAt", at}},
         mail},
        {"answer subject with a carriage return",
         {{"action", action({{"onReply", on_reply({{"subject", "a\rb"}})}})}, {"actionAt", at}},
         mail},
    };
    // Gives each case an id of its own, so a successful save adds a row instead of editing an
    // earlier one. The row count after the loop relies on that: it must equal the number of cases
    // with an empty refusal.
    int n = 0;
    for (const auto& c : cases) {
        json task = with(plain_task("case-" + std::to_string(n++)), {{"dueDate", "2026-03-20"}});
        // The patch goes on after the due date, so that a case can take the date away again with
        // null or replace it.
        task = with(task, c.patch);
        auto answer = call("task_save", {{"task", task}});
        // The case name is the one clue to which input failed, since `EXPECT` lets the loop go on
        // to the next case.
        if (c.refusal.empty())
            EXPECT_TRUE(answer) << c.name << ": " << (answer ? "" : answer.error().field);
        else
            EXPECT_EQ(answer, std::unexpected(commands::EngineError::command(refused(c.refusal)))) << c.name;
    }
    // Nothing of a refused save was written.
    EXPECT_EQ(
        scalar("SELECT COUNT(*) FROM tasks"),
        std::to_string(std::ranges::count_if(cases, [](const SaveCase& c) { return c.refusal.empty(); })));
}

TEST_F(TaskCommands, InstantsAreStoredInUtcWithMilliseconds) {
    // Both times fall on another clock reading in UTC: 08:00:00.5 less 5 h 30 min is 02:30:00.500,
    // and 23:30 on the 19th plus 3 h is 02:30 on the 20th, so the date changes too.
    json task = with(plain_task(), {{"dueDate", "2026-03-20"},
                                    {"remindAt", "2026-03-20T08:00:00.5+05:30"},
                                    {"action", action()},
                                    {"actionAt", "2026-03-19T23:30:00-03:00"}});
    json saved = list("task_save", {{"task", task}});
    EXPECT_EQ(saved[0]["remindAt"], "2026-03-20T02:30:00.500Z");
    EXPECT_EQ(saved[0]["actionAt"], "2026-03-20T02:30:00.000Z");
    // Lower-case "t" and "z" are accepted and come back in capitals, and the six digits of the
    // fraction are reduced to three.
    json snoozed = list("task_snooze", {{"id", "t1"}, {"remindAt", "2026-03-21t10:00:00.123456z"}});
    EXPECT_EQ(snoozed[0]["remindAt"], "2026-03-21T10:00:00.123Z");

    // The same instant written another way is no change of the reminder.
    clock_->advance(1min);
    // The snooze had moved the reminder to 21 March, so setting it back to the 20th is a real edit
    // and writes one event. Its detail names the reminder alone, although the action time is again
    // given with an offset and stored in UTC.
    list("task_save", {{"task", with(task, {{"remindAt", "2026-03-20T02:30:00.500Z"}})}});
    EXPECT_EQ(scalar("SELECT group_concat(detail) FROM task_events WHERE kind = 'edited'"), "reminder");
    clock_->advance(1min);
    // 23:30:00.500 at offset -03:00 is the instant already stored. A second event would turn the
    // joined text below into "reminder,reminder".
    list("task_save", {{"task", with(task, {{"remindAt", "2026-03-19T23:30:00.500-03:00"}})}});
    EXPECT_EQ(scalar("SELECT group_concat(detail) FROM task_events WHERE kind = 'edited'"), "reminder");
}

// Like `SaveCase`, but for any command: the arguments are sent as they are, not laid over a valid
// task.
struct CommandCase {
    std::string name;
    std::string command;
    json args;
    std::string refusal; // empty: answers the list
};

// The four tasks made first are the ground for the table, which refers to them by id: one without
// a rule, one done, one canceled and one open with a rule.
TEST_F(TaskCommands, RefusalsOfTheOtherCommandsAnswerTheirOwnText) {
    list("task_save", {{"task", plain_task("plain")}});
    // This task has a date and a rule before it is closed, so the refusal to advance it can come
    // from its state alone and not from a missing rule.
    list("task_save",
         {{"task", with(plain_task("done"), {{"dueDate", "2026-03-02"}, {"repeat", weekly()}})}});
    list("task_set_state", {{"id", "done"}, {"state", "done"}});
    list("task_save", {{"task", plain_task("canceled")}});
    list("task_set_state", {{"id", "canceled"}, {"state", "canceled"}});
    list("task_save",
         {{"task", with(plain_task("open"), {{"dueDate", "2026-03-02"}, {"repeat", weekly()}})}});

    // Repeating a state, dismissing without a reminder or a task, and retrying a run that does not
    // exist answer the list and change nothing. Setting a state on a task that does not exist is
    // refused instead. A snooze gives the same text for a closed and for a missing task.
    const std::vector<CommandCase> cases = {
        {"advance as done", "task_advance", {{"id", "open"}, {"kind", "done"}}, "ocorrência inválida"},
        {"advance without rule",
         "task_advance",
         {{"id", "plain"}, {"kind", "completed"}},
         "tarefa sem repetição"},
        {"advance of a done task", "task_advance", {{"id", "done"}, {"kind", "skipped"}}, "tarefa fechada"},
        {"advance of no task", "task_advance", {{"id", "nada"}, {"kind", "completed"}}, "tarefa inexistente"},
        {"empty snooze", "task_snooze", {{"id", "open"}, {"remindAt", ""}}, "lembrete inválido"},
        {"snooze to no time",
         "task_snooze",
         {{"id", "open"}, {"remindAt", "daqui a pouco"}},
         "lembrete inválido"},
        {"snooze of a canceled task",
         "task_snooze",
         {{"id", "canceled"}, {"remindAt", "2026-03-02T12:00:00Z"}},
         "tarefa fechada ou inexistente"},
        {"snooze of no task",
         "task_snooze",
         {{"id", "nada"}, {"remindAt", "2026-03-02T12:00:00Z"}},
         "tarefa fechada ou inexistente"},
        {"state finished",
         "task_set_state",
         {{"id", "open"}, {"state", "finished"}},
         "estado de tarefa inválido"},
        {"state of no task", "task_set_state", {{"id", "nada"}, {"state", "done"}}, "tarefa inexistente"},
        {"same state", "task_set_state", {{"id", "open"}, {"state", "open"}}, ""},
        {"dismiss without reminder", "task_dismiss_reminder", {{"id", "open"}}, ""},
        {"dismiss of no task", "task_dismiss_reminder", {{"id", "nada"}}, ""},
        {"retry of no run", "task_retry_run", {{"id", "open"}, {"dueDate", "2026-03-02"}}, ""},
    };
    // Counted after the tasks above were made, since setting them up may write events of its own.
    // The table must add none, not even through the cases that are accepted.
    const std::string events_before = scalar("SELECT COUNT(*) FROM task_events");
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        // The answer must hold the four tasks made above, so adding one there means changing this
        // number. The check on `answer` comes first because a refusal has no text to parse.
        if (c.refusal.empty())
            EXPECT_TRUE(answer && json::parse(*answer).size() == 4) << c.name;
        else
            EXPECT_EQ(answer, std::unexpected(commands::EngineError::command(refused(c.refusal)))) << c.name;
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM task_events"), events_before) << "no case wrote an event";
}

TEST_F(TaskCommands, AStorageFailureAnswersSQLitesOwnText) {
    // A source account that no account row has is refused by the foreign key.
    json task =
        with(plain_task(),
             {{"source", {{"accountId", "nenhuma"}, {"threadId", "t"}, {"title", ""}, {"excerpt", ""}}}});
    // The text has SQLite's prefix and not the one from `refused`, so the expected message is
    // written out in full.
    EXPECT_EQ(call("task_save", {{"task", task}}),
              std::unexpected(commands::EngineError::command("erro SQLite: FOREIGN KEY constraint failed")));
    // The failed save must leave no task behind, not even one without its source.
    EXPECT_EQ(call("task_list"), "[]");
}

} // namespace
} // namespace corvella::tasks::testing
