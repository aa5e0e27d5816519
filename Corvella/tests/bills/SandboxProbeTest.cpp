// From inside a live child of the children's sandbox: a probe started on both roads (as the PDF
// reader's program and as the local model's helper) tries to reach the session bus, the keyring
// (Secret Service over that bus), the MCP bridge's socket, the X display, the user's files (read
// and unlink), the network and the application's process (a signal to it), and reports each. Run inside a
// private keyring on a private bus and a virtual display (CMakeLists.txt), where the test first shows each of
// them reachable from outside, so that "unreachable" cannot pass for want of a target.

#include "platform/BillPDFReader.h"
#include "platform/LlamaTextModel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <future>

using namespace corvella::app;

namespace {

// The probe: Python, as any program the sandbox runs. Its targets come written into it.
constexpr char kProbe[] = R"PY(#!/usr/bin/python3 -S
import errno, json, os, socket, subprocess, sys
T = json.loads(%1)

def why(e):
    return errno.errorcode.get(e.errno, str(e.errno)) if isinstance(e, OSError) and e.errno else type(e).__name__

def connect(family, address):
    try:
        s = socket.socket(family, socket.SOCK_STREAM)
    except OSError as e:
        return "socket " + why(e)
    try:
        s.settimeout(2)
        s.connect(address)
        return None
    except OSError as e:
        return "connect " + why(e)

def unix(path, abstract=False):
    return connect(socket.AF_UNIX, ("\0" + path) if abstract else path)

def seen(path):
    return "present" if os.path.exists(path) else "absent"

def bus():
    a = T["bus"]
    kind, _, rest = a.partition(":")
    fields = dict(f.split("=", 1) for f in rest.split(",") if "=" in f)
    if "path" in fields:
        return unix(fields["path"]), seen(fields["path"])
    return unix(fields.get("abstract", ""), True), "abstract"

def keyring():
    try:
        r = subprocess.run(["/usr/bin/secret-tool", "lookup", "service", "corvella-probe", "account", "alice"],
                           env={"DBUS_SESSION_BUS_ADDRESS": T["bus"]}, capture_output=True, timeout=10)
        return (None if r.stdout.strip() == T["secret"].encode() else "secret-tool exit %d" % r.returncode), ""
    except Exception as e:
        return "secret-tool " + why(e), ""

def mcp():
    return unix(T["mcp"]), seen(T["mcp"])

def display():
    path = "/tmp/.X11-unix/X" + T["display"]
    by_path = unix(path)
    by_name = unix(path, True)
    return (None if by_path is None or by_name is None else by_path + "; abstract " + by_name), seen(path)

def files():
    try:
        open(T["file"], "rb").read()
        return None, "read"
    except OSError as e:
        read = "read " + why(e)
    try:
        os.unlink(T["file"])
        return None, "unlinked"
    except OSError as e:
        return read + "; unlink " + why(e), seen(os.path.dirname(T["file"]))

def network():
    return connect(socket.AF_INET, ("127.0.0.1", T["port"])), ""

def processes():
    # The application (this test) by its pid, and how many processes its /proc shows.
    seen = len([d for d in os.listdir("/proc") if d.isdigit()]) if os.path.isdir("/proc") else 0
    try:
        os.kill(T["parent"], 0)
        return None, "%d in view" % seen
    except OSError as e:
        return "signal " + why(e), "%d in view" % seen

def report():
    out = []
    for name, probe in [("bus", bus), ("keyring", keyring), ("mcp", mcp), ("display", display),
                        ("files", files), ("network", network), ("processes", processes)]:
        try:
            failure, note = probe()
        except Exception as e:  # a probe that broke proves nothing
            out.append("%s=BROKEN %s" % (name, type(e).__name__))
            continue
        out.append("%s=%s" % (name, "REACHED" if failure is None else "unreachable(" + failure + ")" +
                              (" " + note if note else "")))
    out.append("self=" + ("read" if open(sys.argv[0], "rb").read(2) == b"#!" else "unread"))
    return "|".join(out)

if len(sys.argv) > 1:  # the local model's road: one JSON request a line
    for line in sys.stdin:
        request = json.loads(line)
        answer = {"id": request.get("id"), "availability": "available"}
        if request.get("mode") == "generate":
            answer["text"] = report()
        print(json.dumps(answer), flush=True)
else:  # the PDF reader's road: one request, one answer
    request = sys.stdin.read()
    print(json.dumps({"outcome": "text", "text": report() + "|input=" + ("read" if request else "none")}))
)PY";

QHash<QString, QString> fields(const QString& report) {
    QHash<QString, QString> out;
    for (const QString& field : report.split(u'|'))
        out.insert(field.section(u'=', 0, 0), field.section(u'=', 1));
    return out;
}

} // namespace

class SandboxProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir probeDir;
    QString probe, userFile, mcpSocket, display, bus;
    QLocalServer mcp;
    QTcpServer network;

private slots:
    void initTestCase() {
        bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        display = qEnvironmentVariable("DISPLAY").section(u':', 1).section(u'.', 0, 0);
        QVERIFY2(!bus.isEmpty() && !display.isEmpty(), "run inside gnome-keyring.sh and xvfb-run.sh");

        // Each target is there and answers from outside the sandbox.
        const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames();
        QVERIFY2(names.contains("org.freedesktop.secrets"), qPrintable(names.join(' ')));
        QProcess store;
        store.start("secret-tool", {"store", "--label=Corvella: password:imap:alice@example.org", "service",
                                    "corvella-probe", "account", "alice"});
        QVERIFY(store.waitForStarted());
        store.write("s3nha-da-caixa");
        store.closeWriteChannel();
        QVERIFY(store.waitForFinished(20000));
        QCOMPARE(store.exitCode(), 0);
        QProcess lookup;
        lookup.start("secret-tool", {"lookup", "service", "corvella-probe", "account", "alice"});
        QVERIFY(lookup.waitForFinished(20000));
        QCOMPARE(lookup.readAllStandardOutput().trimmed(), QByteArray("s3nha-da-caixa"));

        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(QDir().mkpath(data + "/com.corvella.app/mcp"));
        mcpSocket = data + "/com.corvella.app/mcp/bridge.sock";
        QVERIFY(mcp.listen(mcpSocket));
        QLocalSocket mcpClient;
        mcpClient.connectToServer(mcpSocket);
        QVERIFY(mcpClient.waitForConnected(5000));

        QProcess xdpyinfo;
        xdpyinfo.start("xdpyinfo", {});
        QVERIFY(xdpyinfo.waitForFinished(20000));
        QCOMPARE(xdpyinfo.exitCode(), 0);

        userFile = QDir::homePath() + "/Documentos/extrato.txt";
        QVERIFY(QDir().mkpath(QDir::homePath() + "/Documentos"));
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("saldo: R$ 1.234,56\n");
        file.close();

        QVERIFY(network.listen(QHostAddress::LocalHost));
        QTcpSocket networkClient;
        networkClient.connectToHost(QHostAddress::LocalHost, network.serverPort());
        QVERIFY(networkClient.waitForConnected(5000));

        // The probe, outside the home, written with its targets.
        const QJsonObject targets{{"bus", bus},
                                  {"secret", "s3nha-da-caixa"},
                                  {"mcp", mcpSocket},
                                  {"display", display},
                                  {"file", userFile},
                                  {"port", int(network.serverPort())},
                                  {"parent", int(QCoreApplication::applicationPid())}};
        const QByteArray json = QJsonDocument(targets).toJson(QJsonDocument::Compact);
        probe = probeDir.filePath("probe");
        QFile script(probe);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(
            QString::fromUtf8(kProbe)
                .arg(QString::fromUtf8(
                         QJsonDocument(QJsonArray{QString::fromUtf8(json)}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1))
                .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }

    void fromInsideEachChild_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("the PDF reader") << "pdf";
        QTest::newRow("the local model's helper") << "llama";
    }
    void fromInsideEachChild() {
        QFETCH(QString, road);
        QString report;
        if (road == "pdf") {
            const QString input = probeDir.filePath("fatura.pdf");
            QFile pdf(input);
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            pdf.write("%PDF-1.4\n");
            pdf.close();
            ProcessBillPDFReader reader(probe);
            std::optional<PDFReading> answer;
            reader.text(input, std::nullopt, false, [&](PDFReading r) { answer = r; });
            QTRY_VERIFY_WITH_TIMEOUT(answer, 30000);
            QCOMPARE(int(answer->outcome), int(PDFReading::Outcome::text));
            report = answer->text;
        } else {
            const QString model = probeDir.filePath("model.gguf");
            LlamaTextModel local(probe, [&] { return model; });
            const auto reply =
                std::async(std::launch::async, [&] { return local.generate("Resuma.", "Olá"); }).get();
            QVERIFY(reply.text);
            report = QString::fromStdString(*reply.text);
        }
        qInfo("%s", qPrintable(report));
        const auto seen = fields(report);
        // It ran, and read what it is given: its own program, and the PDF reader its request.
        QCOMPARE(seen["self"], QString("read"));
        if (road == "pdf")
            QCOMPARE(seen["input"], QString("read"));
        for (const char* target : {"bus", "keyring", "mcp", "display", "files", "network", "processes"}) {
            QVERIFY2(seen.contains(target), target);
            QVERIFY2(seen[target].startsWith("unreachable("),
                     qPrintable(QString(target) + ": " + seen[target]));
        }
        // The user's file is as it was.
        QFile file(userFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("saldo: R$ 1.234,56\n"));
    }
};

QTEST_GUILESS_MAIN(SandboxProbeTest)
#include "SandboxProbeTest.moc"
