// The text model played by the scripted `corvella-ai` program: every kind of answer, the limits,
// the request bytes and the choice of program.
#include "platform/ProcessTextModel.h"

#include "platform/DeliverableSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace corvella::app;
using namespace std::chrono_literals;
using Reply = corvella::ffi::TextReply;

namespace {

// The macro has to expand to a string literal, since it is joined to the file name at compile
// time. Every model below starts this program or, in the last test, a copy of it.
const QString kProgram = QStringLiteral(CORVELLA_TEST_PEERS "/corvella-ai");

// Steers the program through environment variables, which it inherits when it is started, and
// learns what happened from the log it writes. A variable therefore has to be set before the call
// that starts the program; changing it later affects only the next run.
class ProcessTextModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        logPath_ = dir_.filePath(QStringLiteral("log.jsonl"));
        qputenv("FAKE_TEXT_LOG", QFile::encodeName(logPath_));
        // Values left in the environment that launched the tests would change the program's
        // answers, so each test starts with none of them set.
        for (const char* name : {"FAKE_TEXT_MODE", "FAKE_TEXT_REPLY", "FAKE_TEXT_STATUS", "FAKE_TEXT_DELAY"})
            qunsetenv(name);
    }
    void TearDown() override {
        for (const char* name :
             {"FAKE_TEXT_LOG", "FAKE_TEXT_MODE", "FAKE_TEXT_REPLY", "FAKE_TEXT_STATUS", "FAKE_TEXT_DELAY"})
            qunsetenv(name);
    }
    // The program's runs: {"pid", "request"} each.
    QList<QJsonObject> runs() const {
        QList<QJsonObject> lines;
        QFile file(logPath_);
        // No file means that no program has started yet. That is an empty list rather than an
        // error, so waitForRuns can poll from before the first run.
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        // The newline that ends the last record leaves an empty piece after the split, which must
        // not be counted as a run.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        return lines;
    }
    // Waits for the program to have logged `count` runs (it logs each as it starts).
    bool waitForRuns(qsizetype count) const {
        // The steady clock keeps the deadline right even if the system time is changed while
        // waiting.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (runs().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Signal 0 delivers nothing and only asks whether the process exists. A killed child that
    // nobody has waited for still exists, so ESRCH shows that it was reaped as well as ended. With
    // an empty log the loop checks nothing, so callers first make sure that the expected runs are
    // there.
    void expectReaped() const {
        for (const QJsonObject& run : runs()) {
            const pid_t pid = pid_t(run.value("pid").toInteger());
            // kill sets errno only when it fails, so without the reset an ESRCH left from the
            // previous run could satisfy the second check.
            errno = 0;
            EXPECT_EQ(::kill(pid, 0), -1);
            EXPECT_EQ(errno, ESRCH) << "the program " << pid << " was left running or unreaped";
        }
    }
    // The log keeps each request as a string, exactly as received, so the mode takes a second
    // parse: first the log line, then the JSON inside its "request".
    QStringList modes() const {
        QStringList out;
        for (const QJsonObject& run : runs())
            out.append(QJsonDocument::fromJson(run.value("request").toString().toUtf8())
                           .object()
                           .value("mode")
                           .toString());
        return out;
    }

    // The test framework builds a new fixture for each test, so each one gets an empty directory
    // and its count of runs starts at zero.
    QTemporaryDir dir_;
    QString logPath_;
};

Reply reply(const char* availability, std::optional<std::string> text, std::optional<std::string> error) {
    return {availability, std::move(text), std::move(error)};
}

// One model serves all the rows while the environment changes under it, so an answer remembered
// from an earlier row would show as a wrong word and as a missing run.
TEST_F(ProcessTextModelTest, AvailabilityIsTheProgramsWordAskedAfreshEachTime) {
    struct Row {
        const char* status;
        const char* mode;
        const char* expected;
    };
    // The first five words are passed on as they are. "sleeping" is not a word the model knows, so
    // it becomes "unavailable". The last three rows claim "available" but answer in a broken way
    // or not at all, and that also counts as "unavailable".
    const Row rows[] = {
        {"available", "reply", "available"},     {"notEnabled", "reply", "notEnabled"},
        {"notEligible", "reply", "notEligible"}, {"notReady", "reply", "notReady"},
        {"unavailable", "reply", "unavailable"}, {"sleeping", "reply", "unavailable"},
        {"available", "garbage", "unavailable"}, {"available", "two", "unavailable"},
        {"available", "silent", "unavailable"},
    };
    // The silent row waits out the status limit: long enough that a loaded machine starts the
    // program and hears its word well within it.
    ProcessTextModel model(kProgram, {3s, 20s});
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.status) + " " + row.mode);
        qputenv("FAKE_TEXT_STATUS", row.status);
        qputenv("FAKE_TEXT_MODE", row.mode);
        EXPECT_EQ(model.availability(), QString::fromLatin1(row.expected));
    }
    EXPECT_EQ(runs().size(), qsizetype(std::size(rows)));
    // This list constructor repeats one value, so the check asks for nine requests, each with the
    // mode "status".
    EXPECT_EQ(modes(), QStringList(std::size(rows), QStringLiteral("status")));
}

// Each expected reply holds either a text or an error, never both: the guardrail row drops the
// text that came with the error. A malformed answer gives "failed" and leaves the availability at
// "available", whereas an availability other than "available" gives the error "unavailable".
TEST_F(ProcessTextModelTest, AGenerationIsReadStrictlyThenNormalised) {
    struct Row {
        const char* name;
        const char* mode;
        const char* answer; // FAKE_TEXT_REPLY when set
        Reply expected;
    };
    // The spaces in " Olá, mundo " belong to the text and survive, while white space around the
    // whole JSON answer is ignored. An empty text is still a text, and a null one counts as
    // absent. A non-zero exit status does not spoil a well-formed answer.
    const Row rows[] = {
        {"text", "reply", nullptr, reply("available", " Olá, mundo ", std::nullopt)},
        {"white space around", "newline", nullptr, reply("available", " Olá, mundo ", std::nullopt)},
        {"an exit status", "fail-exit", nullptr, reply("available", " Olá, mundo ", std::nullopt)},
        {"too long", "reply", R"({"availability":"available","error":"too_long"})",
         reply("available", std::nullopt, "too_long")},
        {"guardrail with text", "guardrail", nullptr, reply("available", std::nullopt, "guardrail")},
        {"language", "reply", R"({"availability":"available","error":"language","text":null})",
         reply("available", std::nullopt, "language")},
        {"failed", "reply", R"({"availability":"available","error":"failed"})",
         reply("available", std::nullopt, "failed")},
        {"unavailable", "reply", R"({"availability":"available","error":"unavailable"})",
         reply("available", std::nullopt, "unavailable")},
        {"an unknown error word", "reply", R"({"availability":"available","error":"exploded","text":"x"})",
         reply("available", std::nullopt, "failed")},
        {"notReady with a text", "reply", R"({"availability":"notReady","text":"x"})",
         reply("notReady", std::nullopt, "unavailable")},
        {"an unknown availability", "reply", R"({"availability":"soon","text":"x"})",
         reply("unavailable", std::nullopt, "unavailable")},
        {"neither text nor error", "reply", R"({"availability":"available"})",
         reply("available", std::nullopt, "failed")},
        {"an empty text", "reply", R"({"availability":"available","text":""})",
         reply("available", "", std::nullopt)},
        {"a repeated key", "reply", R"({"availability":"available","text":"a","text":"b"})",
         reply("available", std::nullopt, "failed")},
        {"a number for text", "reply", R"({"availability":"available","text":3})",
         reply("available", std::nullopt, "failed")},
        {"two objects", "two", nullptr, reply("available", std::nullopt, "failed")},
        {"not JSON", "garbage", nullptr, reply("available", std::nullopt, "failed")},
        {"more than 1 MiB", "big", nullptr, reply("available", std::nullopt, "failed")},
        {"an exit without reading", "no-read", nullptr, reply("available", std::nullopt, "failed")},
    };
    // The first limit bounds a status question and the second a generation or a plan. Both are
    // generous here because no row is meant to run out of time.
    ProcessTextModel model(kProgram, {20s, 20s});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qputenv("FAKE_TEXT_MODE", row.mode);
        // Rows without an answer of their own must clear the variable, or they would get the one
        // set earlier: the guardrail row follows a row that sets "too_long".
        if (row.answer)
            qputenv("FAKE_TEXT_REPLY", row.answer);
        else
            qunsetenv("FAKE_TEXT_REPLY");
        EXPECT_EQ(model.generate(QStringLiteral("Instruções."), QStringLiteral("mundo")), row.expected);
    }
}

TEST_F(ProcessTextModelTest, AnEmptyPromptAsksOnlyTheAvailability) {
    ProcessTextModel model(kProgram, {20s, 20s});
    qputenv("FAKE_TEXT_STATUS", "available");
    // With nothing to generate from, the error is "unavailable" even when the program says it is
    // available; only the availability itself comes from the program.
    EXPECT_EQ(model.generate(QStringLiteral("Instruções."), QString()),
              reply("available", std::nullopt, "unavailable"));
    qputenv("FAKE_TEXT_STATUS", "notEnabled");
    EXPECT_EQ(model.plan(QStringLiteral("Instruções."), QString(), "{}"),
              reply("notEnabled", std::nullopt, "unavailable"));
    EXPECT_EQ(modes(), (QStringList{"status", "status"}));

    // Spaces are a prompt, and empty instructions are passed on as they are.
    EXPECT_EQ(model.generate(QString(), QStringLiteral("   ")),
              reply("available", " Olá,     ", std::nullopt));
    // The three spaces reach the program untrimmed. They also explain the five spaces in the reply
    // above: one after the comma, three from the prompt and one at the end.
    EXPECT_EQ(runs().last().value("request").toString(),
              QStringLiteral(R"({"mode":"generate","instructions":"","prompt":"   ","temperature":0.1})"));
}

// The requests are compared as text rather than as parsed JSON, so the order of the keys, the
// escaping and the spelling of the numbers all count.
TEST_F(ProcessTextModelTest, TheRequestBytesCarryTheirTemperature) {
    ProcessTextModel model(kProgram, {20s, 20s});
    // Quotes and the line break must be escaped, while accented letters and the emoji go out
    // unescaped.
    model.generate(QStringLiteral("Diga \"oi\".\nSó isso."), QStringLiteral("mundo ✨"));
    // The text is itself JSON carried inside a JSON string. The plan returns it with one level of
    // escaping removed and does not parse it further.
    qputenv("FAKE_TEXT_REPLY",
            R"({"availability":"available","text":"{\"intent\":\"today\",\"terms\":\"\"}"})");
    EXPECT_EQ(model.plan(QStringLiteral("Route."), QStringLiteral("meu dia?"), R"({"type":"object"})"),
              reply("available", R"({"intent":"today","terms":""})", std::nullopt));
    const auto all = runs();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(
        all[0].value("request").toString(),
        QStringLiteral(
            R"({"mode":"generate","instructions":"Diga \"oi\".\nSó isso.","prompt":"mundo ✨","temperature":0.1})"));
    // The schema is placed in the request as an object, not as a quoted string. A plan asks for
    // temperature 0, where a generation asks for 0.1.
    EXPECT_EQ(
        all[1].value("request").toString(),
        QStringLiteral(
            R"({"mode":"plan","instructions":"Route.","prompt":"meu dia?","schema":{"type":"object"},"temperature":0})"));
    EXPECT_EQ(text_program::statusRequest(), QByteArray(R"({"mode":"status"})"));
}

TEST_F(ProcessTextModelTest, SilenceIsKilledAtTheLimitAndReaped) {
    // The program logs its run before it falls silent; the limit leaves a loaded machine time for that.
    ProcessTextModel model(kProgram, {20s, 3s});
    qputenv("FAKE_TEXT_MODE", "silent");
    // Running out of time is a failed answer from an available program, unlike a stop, which makes
    // the availability itself "unavailable".
    EXPECT_EQ(model.generate(QStringLiteral("i"), QStringLiteral("p")),
              reply("available", std::nullopt, "failed"));
    EXPECT_EQ(model.plan(QStringLiteral("i"), QStringLiteral("p"), "{}"),
              reply("available", std::nullopt, "failed"));
    ASSERT_EQ(runs().size(), 2);
    expectReaped();
}

TEST_F(ProcessTextModelTest, AStopKillsTheRunningProgramsAndLaterQuestionsRunNone) {
    // Quitting while two questions wait on a silent program: both end long before the minute's limit.
    ProcessTextModel model(kProgram, {20s, 60s});
    qputenv("FAKE_TEXT_MODE", "silent");
    // Both calls block until their program ends, so each needs a thread of its own. The futures
    // are declared after the model and so are destroyed first; as they come from std::async, their
    // destructors wait for the calls, and the model outlives both.
    auto generation = std::async(std::launch::async, [&] { return model.generate("i", "p"); });
    auto plan = std::async(std::launch::async, [&] { return model.plan("i", "p", "{}"); });
    // Stopping before both programs have started would not show that running ones are killed.
    ASSERT_TRUE(waitForRuns(2));
    model.stop();
    // Waiting with a bound comes first because get() alone would sit through the full minute if
    // the stop had no effect, and would then hide the delay.
    ASSERT_EQ(generation.wait_for(20s), std::future_status::ready);
    ASSERT_EQ(plan.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(generation.get(), reply("unavailable", std::nullopt, "unavailable"));
    EXPECT_EQ(plan.get(), reply("unavailable", std::nullopt, "unavailable"));
    expectReaped();

    // The program would now answer normally, so the "unavailable" replies below can only come from
    // the model having been stopped. The empty prompt covers the path that would otherwise ask for
    // the status.
    qputenv("FAKE_TEXT_MODE", "reply");
    EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
    EXPECT_EQ(model.generate("i", "p"), reply("unavailable", std::nullopt, "unavailable"));
    EXPECT_EQ(model.plan("i", "", "{}"), reply("unavailable", std::nullopt, "unavailable"));
    EXPECT_EQ(runs().size(), 2);
}

TEST_F(ProcessTextModelTest, TheModelGoesOnlyOnceItsProgramsAreKilledAndReaped) {
    auto model = std::make_unique<ProcessTextModel>(kProgram, TextProgramLimits{20s, 60s});
    qputenv("FAKE_TEXT_MODE", "silent");
    // The thread goes through this reference and not through the unique_ptr, which reset() changes
    // on the test's thread while the question is still running.
    ProcessTextModel& asked = *model;
    auto generation = std::async(std::launch::async, [&asked] { return asked.generate("i", "p"); });
    ASSERT_TRUE(waitForRuns(1));
    model.reset();
    // The destructor returned after the question had left the model, its program reaped.
    expectReaped();
    // The question has left the model by now, but its thread may still be handing over the result,
    // so the future gets time to become ready.
    ASSERT_EQ(generation.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(generation.get(), reply("unavailable", std::nullopt, "unavailable"));
}

TEST_F(ProcessTextModelTest, TwoGenerationsAtOnceEachGetTheirOwnReply) {
    ProcessTextModel model(kProgram, {20s, 20s});
    // The delay keeps the first program alive while the second starts, and the different prompts
    // would reveal replies that had been swapped.
    qputenv("FAKE_TEXT_DELAY", "0.5");
    auto first = std::async(std::launch::async, [&] { return model.generate("i", "um"); });
    auto second = std::async(std::launch::async, [&] { return model.generate("i", "dois"); });
    EXPECT_EQ(first.get(), reply("available", " Olá, um ", std::nullopt));
    EXPECT_EQ(second.get(), reply("available", " Olá, dois ", std::nullopt));
    // Both were running together: two different processes.
    const auto all = runs();
    ASSERT_EQ(all.size(), 2);
    EXPECT_NE(all[0].value("pid"), all[1].value("pid"));
}

TEST_F(ProcessTextModelTest, TheProgramHoldsOnlyItsStandardStreams) {
    // A descriptor opened without close-on-exec, as a careless library might.
    const int loose = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(loose, 0);
    // The copy gets a fixed, high number that the test can look for by name. dup2 never carries
    // close-on-exec over to the copy, so 100 would pass into a program started without further
    // care.
    ASSERT_EQ(::dup2(loose, 100), 100);
    ProcessTextModel model(kProgram, {20s, 20s});
    qputenv("FAKE_TEXT_MODE", "fds");
    const Reply answer = model.generate("i", "p");
    ::close(100);
    ::close(loose);
    ASSERT_TRUE(answer.text.has_value());
    // 0, 1, 2 and the one the program opened to list them.
    const QStringList held = QString::fromStdString(*answer.text).split(' ');
    EXPECT_EQ(held.mid(0, 3), (QStringList{"0", "1", "2"}));
    EXPECT_LE(held.size(), 4) << answer.text->c_str();
    EXPECT_FALSE(held.contains(QStringLiteral("100")));
}

// The program reads mail from strangers: it is the leader of a session of its own, so it holds no
// controlling terminal, even where the application was started from one.
TEST_F(ProcessTextModelTest, TheProgramHasASessionOfItsOwnAndNoTerminal) {
    ProcessTextModel model(kProgram, {20s, 20s});
    qputenv("FAKE_TEXT_MODE", "session");
    const Reply answer = model.generate("i", "p");
    ASSERT_TRUE(answer.text.has_value());
    const QStringList said = QString::fromStdString(*answer.text).split(' ');
    // The words are indexed below, so a shorter answer has to end the test here.
    ASSERT_EQ(said.size(), 3) << answer.text->c_str();
    // The process id of a session leader is also the id of its session, so the two numbers are
    // equal only when the program leads its own session.
    EXPECT_EQ(said[0], said[1]) << "the program's session is the application's";
    EXPECT_EQ(said[2], QStringLiteral("0"));
}

TEST_F(ProcessTextModelTest, TheProgramIsTheSettingsThenTheOneBesideTheExecutable) {
    QTemporaryDir beside;
    const QString besideProgram = beside.filePath(QStringLiteral("corvella-ai"));
    // QFile::copy carries the permissions over, so the copy can be run like the original.
    ASSERT_TRUE(QFile::copy(kProgram, besideProgram));
    const QString notRunnable = dir_.filePath(QStringLiteral("plain"));
    {
        // Opening for writing creates an empty file without execute permission: it exists, yet it
        // cannot be chosen as a program.
        QFile file(notRunnable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QByteArray variable =
        deliverable::variableName(QString::fromLatin1(deliverable::aiTextProgram)).toLatin1();
    EXPECT_EQ(variable, QByteArray("CORVELLA_AI_TEXT_PROGRAM"));
    struct Row {
        const char* name;
        std::optional<QString> setting;
        QString applicationDir;
        QString expected;
    };
    // A setting wins only when it names something that can be run; otherwise the choice falls
    // through to the program beside the executable. The last row looks in the fixture's directory,
    // which holds no such program, and so ends with an empty path.
    const Row rows[] = {
        {"the setting", kProgram, beside.path(), kProgram},
        {"a setting that is no executable", notRunnable, beside.path(), besideProgram},
        {"a setting that names nothing", QStringLiteral("/nonexistent/ai"), beside.path(), besideProgram},
        {"beside the executable", std::nullopt, beside.path(), besideProgram},
        {"none", std::nullopt, dir_.path(), QString()},
    };
    // Keeps the settings of the user running the tests out of the choice by pointing the
    // configuration directory at the temporary one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setting)
            qputenv(variable.constData(), QFile::encodeName(*row.setting));
        else
            qunsetenv(variable.constData());
        EXPECT_EQ(text_program::choose(row.applicationDir), row.expected);
        const auto model = chooseTextModel(row.applicationDir);
        // The cast gives null when the chosen model is not a ProcessTextModel, and that is read as
        // an empty path to match the row "none".
        const auto* process = dynamic_cast<ProcessTextModel*>(model.get());
        EXPECT_EQ(process ? process->program() : QString(), row.expected);
    }
    // TearDown does not clear this variable, so it is removed here.
    qunsetenv(variable.constData());
}

} // namespace
