// What the programs the application starts receive, read by those programs from /proc: the PDF
// reader's child (its descriptors, its environment, its network, with a recorder on loopback that
// it tries to reach) and what the desktop opens a file with. This process holds descriptors that
// a careless library would leave open (a listening socket and a file without close-on-exec) and a
// session-bus address in its environment; none of them may reach a child.

#include "platform/BillPDFReader.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvella::app;

namespace {

// Fields of "name=value|name=value" as the stand-ins report them.
QHash<QString, QString> fields(const QString& report) {
    QHash<QString, QString> out;
    for (const QString& field : report.split(u'|'))
        out.insert(field.section(u'=', 0, 0), field.section(u'=', 1).trimmed());
    return out;
}

// "net:[inode]" of this process's network namespace, as readlink(1) prints it.
QString ownNetwork() {
    char text[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/net", text, sizeof text - 1);
    return n > 0 ? QString::fromLatin1(text, n) : QString();
}

void writeProgram(const QString& path, const QString& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
}

} // namespace

class ChildProcessesTest : public QObject {
    Q_OBJECT

    int leakedSocket = -1, leakedFile = -1;
    QTemporaryDir recorder;
    QProcess recorderProcess;
    QString recorderPort;

private slots:
    void initTestCase() {
        leakedSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in loopback{};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(leakedSocket, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
        QCOMPARE(::listen(leakedSocket, 1), 0);
        leakedFile = ::open("/etc/hostname", O_RDONLY);
        QVERIFY(leakedFile >= 0);
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/corvella-test-bus");
        qputenv("CORVELLA_SECRET_OF_THE_PARENT", "x");

        recorderProcess.start("/usr/bin/python3", {CORVELLA_PEERS "/http_recorder.py", recorder.path()});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recorder.path() + "/port"), 10000);
        QFile port(recorder.path() + "/port");
        QVERIFY(port.open(QIODevice::ReadOnly));
        recorderPort = QString::fromLatin1(port.readAll()).trimmed();
    }
    void cleanupTestCase() {
        recorderProcess.kill();
        recorderProcess.waitForFinished();
        ::close(leakedSocket);
        ::close(leakedFile);
    }

    // The reader's child reports what it was given, then answers as corvella-pdf answers.
    void thePdfReaderHasNothingButItsChannels() {
        QTemporaryDir tools;
        const QString program = tools.filePath("corvella-pdf");
        // Python, not a shell: the reader's program may start no process of its own. The
        // environment is read as the program was given it (Python sets a locale variable of its own).
        writeProgram(
            program,
            QStringLiteral(
                "#!/usr/bin/python3 -S\n"
                "import os, socket, sys\n"
                "fds = ' '.join(sorted(os.listdir('/proc/self/fd'), key=int))\n"
                "names = ' '.join(sorted(v.split(b'=')[0].decode() for v in "
                "open('/proc/self/environ', 'rb').read().split(b'\\0') if v))\n"
                "links = ' '.join(l.split(':')[0].strip() for l in "
                "open('/proc/net/dev').read().splitlines()[2:])\n"
                "netns = os.readlink('/proc/self/ns/net')\n"
                "try:\n"
                "    socket.create_connection(('127.0.0.1', %1), timeout=2).sendall(b'GET "
                "/pdf HTTP/1.0\\r\\n\\r\\n'); reach = 'reached'\n"
                "except OSError as e:\n"
                "    reach = 'refused %d' % e.errno\n"
                "sys.stdin.buffer.read()\n"
                "print('{\"outcome\":\"text\",\"text\":\"fds=%s|env=%s|links=%s|netns=%s|reach=%s\"}'"
                " % (fds, names, links, netns, reach))\n")
                .arg(recorderPort));
        // Run by app_child_processes_uncontained where the system gives no user namespace: the
        // reading still answers, within the same channels and environment, and the log says so once.
        const bool uncontained = qEnvironmentVariableIsSet("CORVELLA_TEST_NO_NAMESPACES");
        if (uncontained) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^corvella-pdf: this system gives no network"));
            QTest::failOnWarning(QRegularExpression("^corvella-pdf:"));
        }
        ProcessBillPDFReader reader(program);
        std::optional<PDFReading> answer;
        for (int reading = 0; reading < 2; ++reading) {
            answer.reset();
            reader.text(tools.filePath("fatura.pdf"), std::nullopt, false, [&](PDFReading r) { answer = r; });
            QTRY_VERIFY_WITH_TIMEOUT(answer, 20000);
        }
        QCOMPARE(int(answer->outcome), int(PDFReading::Outcome::text));
        const auto report = fields(answer->text);
        qInfo("corvella-pdf's child: %s", qPrintable(answer->text));
        // Its three channels, and the folder ls reads.
        QCOMPARE(report["fds"], QString("0 1 2 3"));
        // Only the thread limit, and what the shell sets for itself.
        QStringList names = report["env"].split(u' ', Qt::SkipEmptyParts);
        names.removeAll("PWD");
        QCOMPARE(names, QStringList{"OMP_THREAD_LIMIT"});
        if (uncontained) {
            QCOMPARE(report["netns"], ownNetwork());
            return;
        }
        // A network namespace of its own, with nothing but a loopback that is down.
        QCOMPARE(report["links"], QString("lo"));
        QVERIFY(!ownNetwork().isEmpty());
        QVERIFY(report["netns"] != ownNetwork());
        QVERIFY2(report["reach"].startsWith("refused"), qPrintable(report["reach"]));
        QFile requests(recorder.path() + "/requests.jsonl");
        QVERIFY(requests.open(QIODevice::ReadOnly));
        QCOMPARE(requests.readAll(), QByteArray());
    }

    // xdg-open, as the desktop's road for every file and address, gets /dev/null and nothing else;
    // a runnable file never reaches it.
    void theDesktopsOpenerHasNothingButItsChannels() {
        QTemporaryDir tools;
        writeProgram(tools.filePath("xdg-open"),
                     QStringLiteral("#!/bin/sh\n"
                                    "/usr/bin/ls -l /proc/self/fd > '%1/fds.part'\n"
                                    "printf '%s\\n' \"$1\" >> '%1/calls'\n"
                                    "/usr/bin/mv '%1/fds.part' '%1/fds'\n")
                         .arg(tools.path()));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools.path()) + ":" + path);
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        const QString snap = tools.filePath("app.snap"), pdf = tools.filePath("contrato.pdf");
        for (const QString& file : {snap, pdf}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\x01\x02");
        }
        DesktopWorkspace workspace;
        QVERIFY(!workspace.openFile(snap));
        QVERIFY(!workspace.openUrl(QUrl::fromLocalFile(snap)));
        QVERIFY(workspace.openFile(pdf));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tools.filePath("fds")), 20000);
        QFile calls(tools.filePath("calls"));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        QCOMPARE(calls.readAll(), QUrl::fromLocalFile(pdf).toString(QUrl::FullyEncoded).toUtf8() + "\n");
        QFile fds(tools.filePath("fds"));
        QVERIFY(fds.open(QIODevice::ReadOnly));
        const QString listing = QString::fromUtf8(fds.readAll());
        qInfo("xdg-open's child:\n%s", qPrintable(listing));
        QStringList seen;
        for (const QString& line : listing.split(u'\n', Qt::SkipEmptyParts))
            if (line.contains(" -> "))
                seen << line.section(" -> ", 0, 0).section(u' ', -1) + " " + line.section(" -> ", 1);
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0], QString("0 /dev/null"));
        QCOMPARE(seen[1], QString("1 " + tools.filePath("fds.part")));
        QCOMPARE(seen[2], QString("2 /dev/null"));
        QVERIFY2(seen[3].startsWith("3 /proc/"), qPrintable(seen[3]));
    }
};

QTEST_GUILESS_MAIN(ChildProcessesTest)
#include "ChildProcessesTest.moc"
