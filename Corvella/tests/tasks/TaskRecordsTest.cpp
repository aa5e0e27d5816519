// The task records read and written by the rules the engine's answers follow: absent versus null,
// required keys, enumerations compared exactly, "repeat" as the key of the recurrence.

#include "model/session/TaskRecords.h"

#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace corvella::app;
using Json = nlohmann::ordered_json;

namespace {

// Parses the file again on every call and returns a copy, so a test may change its example without
// touching another's. A name that is not in the file throws from at().
Json example(const char* name) {
    std::ifstream in(std::string(CORVELLA_WIRE_EXAMPLES) + "/task.json");
    return Json::parse(in).at(name);
}

// Goes through text rather than handing over values, so the decoder under test also does the
// parsing, as it would with an engine's answer.
Decoded<std::vector<MailTask>> listOf(const std::vector<Json>& tasks) {
    Json list = Json::array();
    for (const auto& t : tasks)
        list.push_back(t);
    return decodeTaskList(QByteArray::fromStdString(list.dump()));
}

// Wraps the task in a list of one, since the decoder takes lists. A list that fails to read
// becomes nullopt, which lets tests assert on it before dereferencing.
std::optional<MailTask> one(const Json& task) {
    auto list = listOf({task});
    if (!list)
        return std::nullopt;
    return list->front();
}

// Sorted so that an expectation can be written alphabetically, whatever order the writer inserts
// the keys in.
QStringList keysOf(const QJsonObject& o) {
    QStringList keys = o.keys();
    keys.sort();
    return keys;
}

TEST(TaskRecords, NullAndMissingOptionalKeysReadAlike) {
    Json nulls = example("routine");
    Json missing = example("routine");
    // The same keys are set to null in one copy and removed from the other. Both must decode to
    // one value, and equal values must also hash alike or hashed containers would keep them as two
    // entries.
    for (const char* key : {"source", "repeat", "action", "dueDate", "preparedId", "actionAt"}) {
        nulls[key] = nullptr;
        missing.erase(key);
    }
    const auto a = one(nulls), b = one(missing);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(qHash(*a), qHash(*b));
    EXPECT_FALSE(a->source || a->recurrence || a->action || a->dueDate || a->preparedId);
}

TEST(TaskRecords, WhatFailsTheWholeList) {
    // The last column says whether the list reads. Required keys may hold an empty array but may
    // be neither absent nor null. State, frequency and reply mode accept known words in exact
    // case, and a null reply mode counts as absent. Run states and event kinds are open words, so
    // a new one passes, as does an unknown key.
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        bool reads;
    } cases[] = {
        {"runs missing", [](Json& t) { t.erase("runs"); }, false},
        {"events missing", [](Json& t) { t.erase("events"); }, false},
        {"runs empty", [](Json& t) { t["runs"] = Json::array(); }, true},
        {"occurrences null", [](Json& t) { t["occurrences"] = nullptr; }, false},
        {"title a number", [](Json& t) { t["title"] = 3; }, false},
        {"state done", [](Json& t) { t["state"] = "done"; }, true},
        {"state Done", [](Json& t) { t["state"] = "Done"; }, false},
        {"state unknown", [](Json& t) { t["state"] = "archived"; }, false},
        {"frequency unknown", [](Json& t) { t["repeat"]["frequency"] = "hourly"; }, false},
        {"reply mode unknown", [](Json& t) { t["action"]["onReply"]["mode"] = "reply"; }, false},
        {"reply mode null", [](Json& t) { t["action"]["onReply"]["mode"] = nullptr; }, true},
        {"reply without to", [](Json& t) { t["action"]["onReply"].erase("to"); }, false},
        {"reply subject null", [](Json& t) { t["action"]["onReply"]["subject"] = nullptr; }, false},
        {"run state unknown word", [](Json& t) { t["runs"][0]["state"] = "bounced"; }, true},
        {"event kind unknown word", [](Json& t) { t["events"][0]["kind"] = "moved"; }, true},
        {"unknown key", [](Json& t) { t["recurrence"] = "whatever"; }, true},
    };
    for (const auto& c : cases) {
        // Starts from an unchanged example in each row, so one row's damage cannot cause another
        // row's failure.
        Json changed = example("routine");
        c.change(changed);
        // A good task beside it: the list is read whole or not at all.
        EXPECT_EQ(listOf({example("fresh"), changed}).has_value(), c.reads) << c.what;
    }
}

TEST(TaskRecords, RecurrenceIsReadAndWrittenUnderRepeat) {
    Json t = example("fresh");
    // Puts a valid rule under the wrong key. It must be ignored like any unknown key, leaving the
    // task without a recurrence.
    t["recurrence"] = example("routine")["repeat"];
    EXPECT_FALSE(one(t)->recurrence);
    const auto routine = one(example("routine"));
    ASSERT_TRUE(routine && routine->recurrence);
    EXPECT_EQ(routine->recurrence->frequency, Repeat::Frequency::monthly);
    EXPECT_EQ(routine->recurrence->monthDay, 5);
    // The in-memory field is called recurrence and the written key is "repeat". Writing the
    // field's own name would lose the rule on the next read, because the reader ignores that key.
    const QJsonObject written = toJson(*routine);
    EXPECT_TRUE(written.contains("repeat"));
    EXPECT_FALSE(written.contains("recurrence"));
    // Written and read back, the task is the same.
    const QByteArray again = QJsonDocument(QJsonArray{written}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(decodeTaskList(again)->front(), *routine);
}

TEST(TaskRecords, TheKeysAnInputWrites) {
    // Sets three fields and expects four keys: notes is written even when empty, while optionals
    // without a value are left out.
    TaskInput bare;
    bare.id = "t1";
    bare.title = "Ligar";
    bare.timeZone = "UTC";
    EXPECT_EQ(keysOf(toJson(bare)), (QStringList{"id", "notes", "timeZone", "title"}));

    TaskAction action = TaskAction::empty();
    // Empty recipient lists are written as empty arrays, not omitted, whereas an absent reply step
    // leaves no key behind.
    const QJsonObject a = toJson(action);
    EXPECT_FALSE(a.contains("onReply"));
    EXPECT_EQ(a["to"], QJsonArray());
    EXPECT_EQ(a["cc"], QJsonArray());
    EXPECT_EQ(a["locale"], "pt-BR");

    // A reply step always writes its nine keys.
    EXPECT_EQ(keysOf(toJson(OnReply{})).size(), 9);
    EXPECT_EQ(toJson(OnReply{})["onlyWithPdf"], false);

    // An input reads back from the same form.
    const auto routine = one(example("routine"));
    const TaskInput input = TaskInput::of(*routine);
    const QByteArray text = QJsonDocument(toJson(input)).toJson(QJsonDocument::Compact);
    const auto back = json::decodeReply(text, readTaskInput);
    ASSERT_TRUE(back);
    // Compared with the original task and not with the input made from it, so a field lost in the
    // conversion, the writing or the reading would show up here.
    EXPECT_EQ(back->action, routine->action);
    EXPECT_EQ(back->recurrence, routine->recurrence);
    EXPECT_EQ(back->remindAt, routine->remindAt);
}

TEST(TaskRecords, EqualityAndHashCoverEveryField) {
    const auto a = one(example("routine"));
    Json changed = example("routine");
    // Changes one field inside a nested run. The tasks differ only if equality goes down into the
    // run records.
    changed["runs"][0]["forwardState"] = "sent";
    const auto b = one(changed);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*a, *one(example("routine")));
    EXPECT_EQ(qHash(*a), qHash(*one(example("routine"))));
    // Absent and empty differ.
    Json emptyNotes = example("fresh");
    // Null reads as no due time. The other copy gets an empty preparedId, which is a present value
    // even though it holds no text.
    emptyNotes["dueTime"] = nullptr;
    Json other = example("fresh");
    other["preparedId"] = "";
    EXPECT_NE(*one(emptyNotes), *one(other));
    // A set drops duplicates, so a size of 2 means the two hashes differ.
    QSet<size_t> hashes{qHash(*one(emptyNotes)), qHash(*one(other))};
    EXPECT_EQ(hashes.size(), 2);
}

TEST(TaskRecords, ReplyStepDefaultsAndConditions) {
    // A stored step with only the required keys.
    const auto read = json::decodeReply(R"({"to":["a@b.c"],"subject":"","body":""})", readOnReply);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->mode, OnReply::Mode::newMessage);
    EXPECT_TRUE(read->cc.empty());
    EXPECT_FALSE(read->onlyWithAttachment);
    EXPECT_FALSE(read->onlyWithPdf);
    EXPECT_TRUE(read->includeAttachments);
    EXPECT_FALSE(read->autoSend);
    EXPECT_EQ(read->condition(), OnReply::Condition::anyReply);
    // A new step.
    EXPECT_EQ(OnReply{}.condition(), OnReply::Condition::attachment);

    using C = OnReply::Condition;
    const struct {
        C set;
        bool attachment, pdf;
    } writes[] = {{C::pdf, true, true}, {C::attachment, true, false}, {C::anyReply, false, false}};
    // One step is reused across the rows on purpose of order: going from pdf to attachment must
    // clear the pdf flag, and going on to any reply must clear the attachment flag too.
    OnReply r;
    for (const auto& w : writes) {
        r.setCondition(w.set);
        EXPECT_EQ(r.onlyWithAttachment, w.attachment);
        EXPECT_EQ(r.onlyWithPdf, w.pdf);
        EXPECT_EQ(r.condition(), w.set);
    }
    // A pair that setCondition does not produce: pdf without attachment. The pdf flag decides by
    // itself, so the condition is still pdf.
    r.onlyWithAttachment = false;
    r.onlyWithPdf = true;
    EXPECT_EQ(r.condition(), C::pdf);

    // A recipient is needed in both modes. A forward may have an empty body, since it carries the
    // reply, but a new message needs more than white space.
    const struct {
        std::vector<QString> to;
        OnReply::Mode mode;
        const char* body;
        bool complete;
    } completeness[] = {
        {{}, OnReply::Mode::forward, "Segue", false},
        {{"a@b.c"}, OnReply::Mode::forward, "", true},
        {{"a@b.c"}, OnReply::Mode::newMessage, " \n\t ", false},
        {{"a@b.c"}, OnReply::Mode::newMessage, "Segue", true},
    };
    for (const auto& c : completeness) {
        OnReply step;
        step.to = c.to;
        step.mode = c.mode;
        step.body = QString::fromUtf8(c.body);
        EXPECT_EQ(step.isComplete(), c.complete) << c.body;
    }
}

} // namespace
