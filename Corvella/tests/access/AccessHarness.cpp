// A Corvella without a window for the end-to-end test of local MCP access: the real engine (its test
// variant) with alice's account connected to Dovecot on loopback and an offline account "acc1"
// seeded into the store. Once alice's mail is synced it prints "ready <socket path> <alice's id>"
// and then obeys one command per line on standard input, answering each with one line:
//   enable | disable             the access switch
//   share <id> | unshare <id>    an account's switch
//   task <id> | handtask         a task made from that account's first conversation, or by hand
//   remove <id>                  disconnects the account and waits until the snapshot drops it
//   stats                        "ok threads=<n> fds=<n> local=<n> gap=<ms>": the process's threads,
//                                open files and local sockets, and the main thread's longest pause
//                                since the last stats
//   quit
#include "model/access/MCPController.h"
#include "tests/support/EngineSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSet>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

void say(const QString& line) {
    std::cout << line.toStdString() << std::endl; // flushed: the driver waits for each line
}

QJsonObject taskJson(const std::optional<Conversation>& from) {
    QJsonObject task{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                     {"title", from ? "Responder " + from->subject : QStringLiteral("Ligar para a Carla")},
                     {"notes", ""},
                     {"state", "open"},
                     {"dueDate", QJsonValue::Null},
                     {"dueTime", QJsonValue::Null},
                     {"timeZone", "America/Sao_Paulo"},
                     {"remindAt", QJsonValue::Null},
                     {"remindedAt", QJsonValue::Null},
                     {"createdAt", "2025-03-06T08:00:00Z"},
                     {"updatedAt", "2025-03-06T08:00:00Z"},
                     {"completedAt", QJsonValue::Null},
                     {"repeat", QJsonValue::Null},
                     {"occurrences", 0},
                     {"action", QJsonValue::Null},
                     {"actionAt", QJsonValue::Null},
                     {"preparedId", QJsonValue::Null},
                     {"runs", QJsonArray()},
                     {"events", QJsonArray()}};
    if (from) {
        const ConversationMessage* last = from->last();
        task["source"] = QJsonObject{{"accountId", from->accountId},
                                     {"threadId", from->threadId},
                                     {"messageId", last ? QJsonValue(last->id) : QJsonValue::Null},
                                     {"title", from->subject},
                                     {"excerpt", ""},
                                     {"at", QJsonValue::Null}};
    } else {
        task["source"] = QJsonValue::Null;
    }
    return task;
}

// The entries of one of the process's own folders under /proc (its threads, its open files).
qsizetype entriesOf(const char* folder) {
    return QDir(QString::fromLatin1(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// The process's open local sockets (the bridge's and its connections'): the engine's own
// connections to the mail servers come and go with its sync, these only with the bridge.
qsizetype localSockets() {
    QSet<QString> local;
    QFile table(QStringLiteral("/proc/net/unix"));
    if (table.open(QIODevice::ReadOnly))
        for (const QByteArray& line : table.readAll().split('\n').mid(1))
            if (const QList<QByteArray> fields = line.simplified().split(' '); fields.size() >= 7)
                local.insert(QString::fromLatin1(fields[6]));
    qsizetype count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char link[64] = {};
        const ssize_t length =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link - 1);
        const QString target = QString::fromLatin1(link, length > 0 ? length : 0);
        if (target.startsWith(QLatin1String("socket:[")) && local.contains(target.mid(8).chopped(1)))
            ++count;
    }
    return count;
}

// The longest pause of the main thread: a 5 ms timer that should fire on time, and the widest
// span between two of its ticks.
class PauseMeter {
public:
    PauseMeter() {
        clock_.start();
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(5);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const qint64 at = clock_.elapsed();
            longest_ = std::max(longest_, at - last_);
            last_ = at;
        });
        ticker_.start();
    }
    // The longest pause since the last take, and a fresh start.
    qint64 take() {
        const qint64 longest = std::max(longest_, clock_.elapsed() - last_);
        longest_ = 0;
        last_ = clock_.elapsed();
        return longest;
    }

private:
    QElapsedTimer clock_;
    QTimer ticker_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    MailPeers peers;
    if (!peers.start()) {
        say("failed peers: " + peers.error());
        return 1;
    }
    if (!peers.append("INBOX", MailPeers::message("<mcp-proposta@cliente.example>", "Proposta de parceria",
                                                  "Segue a proposta de parceria para revisão até sexta."))) {
        say("failed append: " + peers.error());
        return 1;
    }
    EngineSession session;
    if (const QString failed = session.connect(peers); !failed.isEmpty()) {
        say("failed connect: " + failed);
        return 1;
    }
    if (!session.waitForSubject("Proposta de parceria", 60000)) {
        say("failed sync");
        return 1;
    }
    if (auto seeded = session.call("engine_probe_seed_mail", {{"messages", 6}, {"threads", 3}});
        !seeded || !*seeded) {
        say("failed seed");
        return 1;
    }
    AppModel& model = *session.model;
    static_cast<void>(QTest::qWaitFor([&] { return model.mailAccount("acc1").has_value(); }, 20000));
    MCPController& mcp = model.mcp();
    say("ready " + mcp.socketPath() + " " + session.accountId());

    PauseMeter pauses;
    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string raw;
        if (!std::getline(std::cin, raw)) {
            app.quit();
            return;
        }
        const QStringList words = QString::fromStdString(raw).split(' ', Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString id = words.value(1);
        if (verb == "enable" || verb == "disable") {
            mcp.setEnabled(verb == "enable");
            say(QStringLiteral("ok running=%1").arg(mcp.running() ? "true" : "false"));
        } else if (verb == "share" || verb == "unshare") {
            mcp.setSharing(id, verb == "share");
            say("ok " + QStringList(mcp.selectedList()).join(','));
        } else if (verb == "task" || verb == "handtask") {
            std::optional<Conversation> from;
            if (verb == "task")
                for (const auto& c : model.conversationValues())
                    if (c.accountId == id) {
                        from = c;
                        break;
                    }
            auto saved = session.call("task_save", {{"task", taskJson(from)}});
            say(saved && *saved ? QStringLiteral("ok") : QStringLiteral("failed task"));
        } else if (verb == "remove") {
            auto removed = session.call("gmail_disconnect", {{"accountId", id}});
            // The answer is the engine's state without the account: applied as the model applies any.
            if (removed && *removed)
                if (auto snapshot = decodeSnapshot(**removed))
                    model.apply(std::move(*snapshot));
            model.refresh();
            const bool gone = QTest::qWaitFor([&] { return !model.mailAccount(id); }, 20000);
            say(removed && *removed && gone
                    ? "ok " + QStringList(mcp.selectedList()).join(',')
                    : QStringLiteral("failed remove: ") + (!removed    ? QStringLiteral("no answer")
                                                           : !*removed ? removed->error().shortForm()
                                                                       : QStringLiteral("still listed")));
        } else if (verb == "stats") {
            say(QStringLiteral("ok threads=%1 fds=%2 local=%3 gap=%4")
                    .arg(entriesOf("/proc/self/task"))
                    .arg(entriesOf("/proc/self/fd"))
                    .arg(localSockets())
                    .arg(pauses.take()));
        } else if (verb == "quit") {
            say("ok");
            app.quit();
        } else {
            say("unknown " + verb);
        }
    });
    return app.exec();
}
