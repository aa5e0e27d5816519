// The local model through the real llama.cpp helper, with a tiny model written for the test (no
// real model can be fetched here): every availability state, generations and plans, the limits,
// a helper that dies, and the settings file the model's chooser writes.
#include "platform/LlamaTextModel.h"

#include "model/assistant/AssistantQuery.h"
#include "platform/DeliverableSettings.h"
#include "platform/ProcessTextModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <atomic>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace corvella::app;
using namespace std::chrono_literals;
using Reply = corvella::ffi::TextReply;

namespace {

const QString kHelper = QStringLiteral(CORVELLA_LLAMA_HELPER);

// Writes the tiny model with the given context length into `dir`.
QString tinyModel(const QTemporaryDir& dir, const QString& name, int context) {
    const QString path = dir.filePath(name);
    QProcess writer;
    writer.start(QStringLiteral(CORVELLA_TEST_PEERS "/tiny-gguf.py"),
                 {path, QStringLiteral("--context"), QString::number(context)});
    if (!writer.waitForFinished(30'000) || writer.exitCode() != 0)
        return {};
    return path;
}

// Asks until the model has loaded (or has failed to), and answers the words seen in order,
// repeats left out.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QStringList statesUntilSettled(LlamaTextModel& model) {
    QStringList seen;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const QString word = model.availability();
        if (seen.isEmpty() || seen.last() != word)
            seen.append(word);
        if (word != QLatin1String("notReady"))
            break;
        std::this_thread::sleep_for(20ms);
    }
    return seen;
}

class LlamaTextModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(QFileInfo(kHelper).isExecutable()) << qPrintable(kHelper);
        ASSERT_TRUE(QFileInfo::exists(QFileInfo(kHelper).absolutePath() + "/node_modules/node-llama-cpp"))
            << "llama.cpp is not installed: scripts/install-deps";
        dir_ = new QTemporaryDir;
        model_ = new QString(tinyModel(*dir_, QStringLiteral("tiny.gguf"), 2048));
        ASSERT_FALSE(model_->isEmpty());
        // About 120 KB: what the tests rely on is a model that small.
        EXPECT_LT(QFileInfo(*model_).size(), 200'000);
    }
    static void TearDownTestSuite() {
        delete model_;
        delete dir_;
    }
    static QString fixed(const QString& text) { return text; }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString* model_ = nullptr;
};

TEST_F(LlamaTextModelTest, EachAvailabilityState) {
    const QString corrupt = dir_->filePath(QStringLiteral("corrupt.gguf"));
    {
        QFile tiny(*model_), file(corrupt);
        ASSERT_TRUE(tiny.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly));
        file.write(tiny.read(5000)); // the header and part of the vocabulary
    }
    const QString notAModel = dir_->filePath(QStringLiteral("notes.gguf"));
    {
        QFile file(notAModel);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Olá, isto não é um modelo.\n");
    }
    struct Row {
        const char* name;
        QString helper;
        QString model;
        QStringList states;
    };
    const Row rows[] = {
        {"no model chosen", kHelper, QString(), {"notEnabled"}},
        {"the tiny model loads", kHelper, *model_, {"notReady", "available"}},
        {"a cut-off model file", kHelper, corrupt, {"notReady", "unavailable"}},
        {"a file that is no model", kHelper, notAModel, {"notReady", "unavailable"}},
        {"a model file that is not there", kHelper, dir_->filePath("gone.gguf"), {"notReady", "unavailable"}},
        {"no helper", dir_->filePath("corvella-llama"), *model_, {"unavailable"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LlamaTextModel model(row.helper, [&] { return row.model; });
        EXPECT_EQ(statesUntilSettled(model), row.states);
        if (row.states.last() != QLatin1String("available")) {
            // Nothing is generated from a model that is not there, and the reply says why.
            const Reply reply = model.generate(QStringLiteral("Resuma."), QStringLiteral("Olá"));
            EXPECT_EQ(reply, (Reply{row.states.last().toStdString(), std::nullopt, "unavailable"}));
        }
    }
}

TEST_F(LlamaTextModelTest, GenerationsThroughTheRealBackend) {
    LlamaTextModel model(kHelper, [] { return *model_; });
    ASSERT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    const pid_t helper = model.helperProcess();
    // The helper, and every thread llama.cpp starts in it, yields to the window but keeps a fair
    // share: niceness 10 in the ordinary class, never the idle class that the window's drawing
    // starved. The program runs as the first process of its sandbox's PID namespace, a child of the
    // process the application started.
    const QStringList program =
        readText(QStringLiteral("/proc/%1/task/%1/children").arg(helper)).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(program.size(), 1);
    const QStringList threads =
        QDir(QStringLiteral("/proc/%1/task").arg(program[0])).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_GT(threads.size(), 1);
    for (const QString& thread : threads) {
        SCOPED_TRACE(thread.toStdString());
        EXPECT_EQ(sched_getscheduler(thread.toInt()), SCHED_OTHER);
        EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(thread.toInt())), 10);
    }
    struct Row {
        const char* name;
        QString instructions;
        QString prompt;
        std::optional<std::string> error; // none: some text
    };
    const Row rows[] = {
        {"a summary", QStringLiteral("Resuma a conversa em português."),
         QStringLiteral("De: Joana\nAssunto: Reunião\n\nPodemos remarcar para sexta? Obrigada, ção."), std::nullopt},
        {"empty instructions", QString(), QStringLiteral("Olá"), std::nullopt},
        {"an empty prompt is not asked", QStringLiteral("Resuma."), QString(), "unavailable"},
        // The tiny model's context is 2048 tokens, a byte each: refused before anything is sent.
        {"a prompt past the context", QStringLiteral("Resuma."), QString(2100, QLatin1Char('a')), "too_long"},
        {"instructions and prompt past it together", QString(1100, QLatin1Char('i')),
         QString(1000, QLatin1Char('p')), "too_long"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reply reply = model.generate(row.instructions, row.prompt);
        EXPECT_EQ(reply.availability, "available");
        EXPECT_EQ(reply.error, row.error);
        EXPECT_EQ(reply.text.has_value(), !row.error.has_value());
    }
    // One helper answered them all: the model was loaded once.
    EXPECT_EQ(model.helperProcess(), helper);
}

TEST_F(LlamaTextModelTest, EveryPlanIsWellFormedThroughTheGrammar) {
    LlamaTextModel model(kHelper, [] { return *model_; });
    ASSERT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    const QStringList questions = {
        QStringLiteral("o que tenho hoje?"), QStringLiteral("faturas de março"), QStringLiteral("ção"),
        QStringLiteral("quem me deve resposta?"), QStringLiteral("mensagens do João sobre a viagem"),
    };
    int wellFormed = 0;
    for (int i = 0; i < 100; ++i) {
        const QString question = questions.at(i % questions.size()) + QLatin1Char(' ') + QString::number(i);
        const auto query = AssistantQuery::planned(model, question);
        EXPECT_TRUE(query.has_value()) << i << ' ' << qPrintable(query.error());
        wellFormed += query.has_value();
    }
    EXPECT_EQ(wellFormed, 100);
}

TEST_F(LlamaTextModelTest, AHelperPastItsLimitIsStoppedAndStartedAgain) {
    LlamaTextModel model(kHelper, [] { return *model_; }, LlamaLimits{10s, 1ms});
    // The first question waits for the model to load, which takes longer than the limit: it fails,
    // and the helper keeps loading for the next one.
    EXPECT_EQ(model.generate(QStringLiteral("Resuma."), QStringLiteral("Olá")),
              (Reply{"available", std::nullopt, "failed"}));
    const pid_t loading = model.helperProcess();
    EXPECT_NE(loading, 0);
    ASSERT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    EXPECT_EQ(model.helperProcess(), loading);
    // A loaded helper past the limit is stuck: it is stopped, and the next question starts another.
    EXPECT_EQ(model.plan(AssistantQuery::planInstructions(), QStringLiteral("faturas"), AssistantQuery::planSchema()),
              (Reply{"available", std::nullopt, "failed"}));
    EXPECT_EQ(model.helperProcess(), 0);
    EXPECT_EQ(statesUntilSettled(model), (QStringList{"notReady", "available"}));
    EXPECT_NE(model.helperProcess(), loading);
}

TEST_F(LlamaTextModelTest, AHelperKilledMidAnswerFailsItAndTheNextQuestionStartsAnother) {
    LlamaTextModel model(kHelper, [] { return *model_; });
    auto answer = std::async(std::launch::async, [&] {
        return model.plan(AssistantQuery::planInstructions(), QStringLiteral("faturas"), AssistantQuery::planSchema());
    });
    pid_t first = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((first = model.helperProcess()) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    EXPECT_EQ(answer.get(), (Reply{"available", std::nullopt, "failed"}));
    const Reply next = model.generate(QStringLiteral("Resuma."), QStringLiteral("Olá"));
    EXPECT_EQ(next.error, std::nullopt);
    EXPECT_NE(model.helperProcess(), first);
    EXPECT_NE(model.helperProcess(), 0);
    // The killed helper was reaped, not left a zombie.
    errno = 0;
    EXPECT_EQ(::kill(first, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Why each broken file did not open, as the helper (in its sandbox) tells it; and what the log says:
// one line a failure, with what it quotes from the file escaped (no NUL, no control character).
TEST_F(LlamaTextModelTest, EachBrokenFileSaysWhy) {
    QFile tiny(*model_);
    ASSERT_TRUE(tiny.open(QIODevice::ReadOnly));
    const QByteArray model = tiny.readAll();
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = dir_->filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    QByteArray otherArchitecture = model;
    const qsizetype at = otherArchitecture.indexOf("general.architecture") + 20 + 4 + 8;
    ASSERT_EQ(otherArchitecture.mid(at, 5), QByteArray("llama"));
    otherArchitecture.replace(at, 5, "zzzzz");
    const QString locked = write("locked.gguf", model);
    ASSERT_TRUE(QFile::setPermissions(locked, {}));
    struct Row {
        const char* name;
        QString file;
        QString reason;
    };
    const Row rows[] = {
        {"a file of zeros", write("zeros.gguf", QByteArray(4096, '\0')), "notGGUF"},
        {"a text file", write("notes.gguf", "Olá, isto não é um modelo.\n"), "notGGUF"},
        {"an architecture llama.cpp does not know", write("zzzzz.gguf", otherArchitecture),
         "unknownArchitecture"},
        {"a model cut in half", write("half.gguf", model.left(model.size() / 2)), "damaged"},
        {"the header alone", write("header.gguf", model.left(5000)), "damaged"},
        {"a file that may not be read", locked, "noPermission"},
        {"a file that is not there", dir_->filePath("gone.gguf"), "notFound"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The helper's standard error is this process's: caught in a file for the row.
        QTemporaryFile log;
        ASSERT_TRUE(log.open());
        const int saved = ::dup(STDERR_FILENO);
        ::dup2(log.handle(), STDERR_FILENO);
        QString reason;
        {
            LlamaTextModel local(kHelper, [&] { return row.file; });
            EXPECT_EQ(statesUntilSettled(local).last(), QStringLiteral("unavailable"));
            reason = local.unavailableReason();
        }
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        EXPECT_EQ(reason, row.reason);
        log.seek(0);
        const QByteArray said = log.readAll();
        const QList<QByteArray> lines = said.split('\n');
        const auto failures = std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) {
            return line.contains("does not load");
        });
        EXPECT_EQ(failures, 1) << said.toStdString();
        EXPECT_TRUE(said.contains("(" + row.reason.toLatin1() + ")")) << said.toStdString();
        EXPECT_FALSE(std::any_of(said.begin(), said.end(), [](char c) {
            return uchar(c) < 0x20 && c != '\n';
        })) << said.toStdString();
    }
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

// A helper that dies is started again at once, before any question, so that the next one finds the
// model loaded; one that dies as it starts, again and again, is started after a growing wait.
TEST_F(LlamaTextModelTest, AHelperThatDiesIsStartedAgainBeforeTheNextQuestion) {
    LlamaTextModel model(kHelper, [] { return *model_; });
    ASSERT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    const pid_t first = model.helperProcess();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    pid_t next = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (((next = model.helperProcess()) == 0 || next == first) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_NE(next, 0);
    EXPECT_NE(next, first);
    EXPECT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    EXPECT_EQ(model.helperProcess(), next);
}

TEST_F(LlamaTextModelTest, AHelperThatDiesAsItStartsIsStartedAgainAfterAGrowingWait) {
    const QString dying = dir_->filePath(QStringLiteral("dying/corvella-llama"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dying).absolutePath()));
    {
        QFile script(dying);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 1\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }
    static std::atomic<int> restarts = 0;
    restarts = 0;
    const auto previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("it is started again")))
                ++restarts;
        });
    {
        LlamaTextModel model(dying, [] { return *model_; });
        EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
        std::this_thread::sleep_for(4500ms);
    }
    qInstallMessageHandler(previous);
    // At once, then after 1 s and 2 s (4 s is past the end): not a loop.
    EXPECT_GE(restarts.load(), 2);
    EXPECT_LE(restarts.load(), 4);
}

// Writes a file a loader must survive (hostile-gguf.py's kinds) into the suite's folder.
QString hostileModel(const QTemporaryDir& dir, const QString& kind) {
    const QString path = dir.filePath(kind + QStringLiteral(".gguf"));
    QProcess writer;
    writer.start(QStringLiteral(CORVELLA_TEST_PEERS "/hostile-gguf.py"), {path, kind});
    if (!writer.waitForFinished(30'000) || writer.exitCode() != 0)
        return {};
    return path;
}

// A helper of the given script text, beside the suite's files.
QString scriptHelper(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name + QStringLiteral("/corvella-llama"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write(text);
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return path;
}

template <class Condition> bool within(std::chrono::milliseconds limit, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(HelperRestarts, EachEndBeforeTheModelLoadedDoublesTheWaitUpToAMinute) {
    using Clock = std::chrono::steady_clock;
    HelperRestarts restarts;
    const Clock::time_point start{};
    EXPECT_TRUE(restarts.mayStart(start));
    struct Row {
        const char* name;
        std::chrono::seconds at; // when the helper ended, from the start
        bool loaded;
        std::chrono::seconds wait; // until the next may start
        int inARow;
    };
    const Row rows[] = {
        {"the first end before a load", 0s, false, 1s, 1},
        {"the second", 1s, false, 2s, 2},
        {"the third", 3s, false, 4s, 3},
        {"the fourth", 7s, false, 8s, 4},
        {"the fifth", 15s, false, 16s, 5},
        {"the sixth", 31s, false, 32s, 6},
        {"the seventh reaches the minute", 63s, false, 60s, 7},
        {"and stays there", 123s, false, 60s, 8},
        {"a helper that had loaded comes back at once", 200s, true, 0s, 0},
        {"and the count starts again", 300s, false, 1s, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto next = restarts.ended(start + row.at, row.loaded);
        EXPECT_EQ(next - (start + row.at), row.wait);
        EXPECT_EQ(restarts.endedInARow(), row.inARow);
        if (row.wait > 0s) {
            EXPECT_FALSE(restarts.mayStart(next - 1ms));
        }
        EXPECT_TRUE(restarts.mayStart(next));
    }
    restarts.reset();
    EXPECT_EQ(restarts.endedInARow(), 0);
    EXPECT_TRUE(restarts.mayStart(start));
}

// A file that ends its helper as it loads: no status asked in the wait starts another, the waits
// grow on a clock the test moves, and the model says the file ended it.
TEST_F(LlamaTextModelTest, OneRoadStartsTheHelperThroughAGrowingWaitThatStatusesCannotBypass) {
    const QString dying = scriptHelper(*dir_, QStringLiteral("ends"), "#!/bin/sh\nexit 1\n");
    ASSERT_FALSE(dying.isEmpty());
    using Clock = std::chrono::steady_clock;
    const Clock::time_point base = Clock::now();
    std::atomic<long long> moved{0}; // milliseconds
    const auto now = [&] {
        return base + std::chrono::milliseconds(moved.load());
    };
    QString chosen = *model_;
    std::mutex lock;
    LlamaTextModel model(
        dying,
        [&] {
            std::lock_guard guard(lock);
            return chosen;
        },
        {}, now);
    EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
    EXPECT_EQ(model.helperStarts(), 1);
    const auto endCounted = [&] {
        return within(10s, [&] { return model.helperProcess() == 0; }) &&
               model.availability() == QLatin1String("unavailable") &&
               model.unavailableReason() == QLatin1String("ended");
    };
    // Statuses asked as often as the pane and the assistant ask them, and more.
    const auto asked = [&](int times) {
        for (int i = 0; i < times; ++i) {
            EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
            EXPECT_EQ(model.unavailableReason(), QStringLiteral("ended"));
            EXPECT_EQ(model.generate(QStringLiteral("Resuma."), QStringLiteral("Olá")),
                      (Reply{"unavailable", std::nullopt, "unavailable"}));
            std::this_thread::sleep_for(2ms);
        }
    };
    int starts = 1;
    for (const auto wait : {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        SCOPED_TRACE(wait.count());
        ASSERT_TRUE(endCounted());
        asked(10);
        moved += std::chrono::milliseconds(wait).count() - 1;
        asked(5);
        EXPECT_EQ(model.helperStarts(), starts);
        moved += 1;
        // The restarter starts it, within its tenth of a second.
        ASSERT_TRUE(within(10s, [&] { return model.helperStarts() == starts + 1; }));
        ++starts;
    }
    ASSERT_TRUE(endCounted());
    // Another file is tried at once, without the wait the last one earned.
    {
        std::lock_guard guard(lock);
        chosen = dir_->filePath(QStringLiteral("other.gguf"));
    }
    EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
    EXPECT_EQ(model.helperStarts(), starts + 1);
}

// Files that end llama.cpp or never let its load end, through the real helper: each ends with a
// reason for the "Modelo local" row, and none brings back a loop of restarts.
TEST_F(LlamaTextModelTest, AHostileFileEndsWithAReasonAndNoLoopOfRestarts) {
    const QString noHeads = hostileModel(*dir_, QStringLiteral("no-heads"));
    const QString manyKeys = hostileModel(*dir_, QStringLiteral("many-keys"));
    ASSERT_FALSE(noHeads.isEmpty());
    ASSERT_FALSE(manyKeys.isEmpty());
    EXPECT_EQ(QFileInfo(manyKeys).size(), 88);
    struct Row {
        const char* name;
        QString file;
        LlamaLimits limits;
        QString reason;
        int mostStarts; // in the time the row watches
    };
    const Row rows[] = {
        // The abort comes a second or more into the load; the 1, 2 and 4 s waits then allow four
        // starts in 12 s at most.
        {"a head count of 0 aborts the load", noHeads, {}, "ended", 4},
        {"a header of 2^40 keys past the load's time", manyKeys, {10s, 65s, 3s, 0}, "tooSlow", 1},
        {"a load past its memory bound", manyKeys, {10s, 65s, 0ms, 16 << 20}, "tooLarge", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LlamaTextModel model(
            kHelper, [&] { return row.file; }, row.limits);
        QString last;
        const auto until = std::chrono::steady_clock::now() + 12s;
        while (std::chrono::steady_clock::now() < until) {
            last = model.availability();
            if (last == QLatin1String("unavailable") && model.unavailableReason() == row.reason &&
                row.reason != QLatin1String("ended"))
                break;
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(last, QStringLiteral("unavailable"));
        EXPECT_EQ(model.unavailableReason(), row.reason);
        EXPECT_LE(model.helperStarts(), row.mostStarts);
        EXPECT_GE(model.helperStarts(), 1);
        if (row.reason != QLatin1String("ended")) {
            // Not loaded again: the same file past a bound stays refused, and no helper runs.
            std::this_thread::sleep_for(1500ms);
            EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
            EXPECT_EQ(model.helperStarts(), 1);
            EXPECT_EQ(model.helperProcess(), 0);
        }
    }
}

TEST_F(LlamaTextModelTest, AnotherModelFileRestartsTheHelperAndStopEndsIt) {
    QString chosen = *model_;
    std::mutex lock;
    LlamaTextModel model(kHelper, [&] {
        std::lock_guard guard(lock);
        return chosen;
    });
    ASSERT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    const pid_t first = model.helperProcess();
    {
        std::lock_guard guard(lock);
        chosen = dir_->filePath(QStringLiteral("gone.gguf"));
    }
    EXPECT_EQ(statesUntilSettled(model).last(), QStringLiteral("unavailable"));
    EXPECT_NE(model.helperProcess(), first);
    {
        std::lock_guard guard(lock);
        chosen.clear();
    }
    EXPECT_EQ(model.availability(), QStringLiteral("notEnabled"));
    {
        std::lock_guard guard(lock);
        chosen = *model_;
    }
    ASSERT_EQ(statesUntilSettled(model).last(), QStringLiteral("available"));
    const pid_t running = model.helperProcess();
    model.stop();
    EXPECT_EQ(model.generate(QStringLiteral("Resuma."), QStringLiteral("Olá")),
              (Reply{"unavailable", std::nullopt, "unavailable"}));
    EXPECT_EQ(model.availability(), QStringLiteral("unavailable"));
    const auto gone = std::chrono::steady_clock::now() + 5s;
    while (::kill(running, 0) == 0 && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(5ms);
    EXPECT_NE(::kill(running, 0), 0);
}

TEST(LocalModelSetting, TheHelperBesideTheProgramIsTheModelWhenNoTextProgramIs) {
    QTemporaryDir beside;
    qunsetenv("CORVELLA_AI_TEXT_PROGRAM");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(beside.path()));
    const auto place = [&](const char* name) {
        const QString path = beside.filePath(QString::fromLatin1(name));
        QFile::remove(path);
        return QFile::copy(QStringLiteral(CORVELLA_TEST_PEERS "/corvella-ai"), path);
    };
    ASSERT_TRUE(place("corvella-llama"));
    {
        const auto model = chooseTextModel(beside.path());
        const auto* local = dynamic_cast<LlamaTextModel*>(model.get());
        ASSERT_TRUE(local);
        EXPECT_EQ(local->helper(), beside.filePath(QStringLiteral("corvella-llama")));
    }
    // A text program beside it still comes first, as before.
    ASSERT_TRUE(place("corvella-ai"));
    const auto model = chooseTextModel(beside.path());
    EXPECT_TRUE(dynamic_cast<ProcessTextModel*>(model.get()));
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(LocalModelSetting, TheChooserWritesTheKeyPrivately) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qunsetenv("CORVELLA_AI_LOCAL_MODEL");
    const QString folder = config.filePath(QStringLiteral("com.corvella.app"));
    const QString file = folder + QStringLiteral("/settings.conf");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("# chaves\nai.token = segredo\nai.local_model = /velho.gguf\nai.local_model=/outro.gguf\n");
    }
    struct Row {
        const char* name;
        QString value;
        bool stored;
        QString expected;
    };
    const Row rows[] = {
        {"a path with accents", QStringLiteral("/home/joão/Modelos/ação 7B.gguf"), true,
         QStringLiteral("/home/joão/Modelos/ação 7B.gguf")},
        {"a second choice replaces the first", QStringLiteral("/m.gguf"), true, QStringLiteral("/m.gguf")},
        {"a line break is refused", QStringLiteral("/a.gguf\nai.token = outro"), false, QStringLiteral("/m.gguf")},
        {"white space at an end is refused", QStringLiteral("/a.gguf "), false, QStringLiteral("/m.gguf")},
        {"cleared", QString(), true, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(deliverable::setSetting(deliverable::aiLocalModel, row.value), row.stored);
        EXPECT_EQ(deliverable::setting(deliverable::aiLocalModel), row.expected);
        EXPECT_EQ(deliverable::setting(deliverable::aiToken), QStringLiteral("segredo"));
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
        EXPECT_EQ(settings.readAll().count("ai.local_model"), 1);
        for (const auto& [path, mode] : {std::pair{file, 0600u}, std::pair{folder, 0700u}}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, mode) << qPrintable(path);
        }
    }
    EXPECT_EQ(deliverable::variableName(QString::fromLatin1(deliverable::aiLocalModel)),
              QStringLiteral("CORVELLA_AI_LOCAL_MODEL"));
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
