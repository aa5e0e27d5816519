// From inside a live child of the children's sandbox: a probe started on both roads (as the PDF
// reader's program and as the local model's helper) tries to reach the session bus, the keyring
// (Secret Service over that bus), the MCP bridge's socket, the X display, the user's files (read
// and unlink), the network and the application's process (a signal to it), and reports each. Run inside a
// private keyring on a private bus and a virtual display (CMakeLists.txt), where the test first shows each of
// them reachable from outside, so that "unreachable" cannot pass for want of a target.

#include "platform/BillPDFReader.h"
#include "platform/ChildSandbox.h"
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
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvella::app;

namespace {

// The probe: Python, as any program the sandbox runs. Its targets come written into it.
constexpr char kProbe[] = R"PY(#!/usr/bin/python3 -S
import ctypes, errno, json, os, socket, stat, subprocess, sys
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

libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long
MAP_SHARED, MAP_PRIVATE, MAP_SHARED_VALIDATE, MAP_ANONYMOUS, MAP_NORESERVE = 0x01, 0x02, 0x03, 0x20, 0x4000
PROT_READ, PROT_WRITE = 1, 2
MiB = 1 << 20

def errname():
    e = ctypes.get_errno()
    return errno.errorcode.get(e, str(e))

def ioctl(fd, request):
    # Through syscall(2), so that all 64 bits of the request reach the kernel as given.
    arg = ctypes.create_string_buffer(8)
    return "ok" if libc.syscall(ctypes.c_long(16), ctypes.c_long(fd), ctypes.c_ulong(request), arg) == 0 else errname()

def terminal():
    TCGETS, TIOCSTI, TIOCLINUX, TIOCSETD = 0x5401, 0x5412, 0x541C, 0x5423
    out = [("ioctl.TIOCSTI+2^32", ioctl(2, TIOCSTI | 1 << 32)), ("ioctl.TIOCSTI", ioctl(2, TIOCSTI)),
           ("ioctl.TIOCLINUX", ioctl(2, TIOCLINUX)), ("ioctl.TIOCSETD", ioctl(2, TIOCSETD)),
           ("ioctl.TCGETS", ioctl(2, TCGETS))]
    info = os.fstat(2)
    kind = "pipe" if stat.S_ISFIFO(info.st_mode) else "character" if stat.S_ISCHR(info.st_mode) else "other"
    out.append(("stderr", "%s:%d" % (kind, info.st_ino)))
    try:
        out.append(("ctty", open("/proc/self/stat").read().rsplit(")", 1)[1].split()[4]))
    except OSError as e:
        out.append(("ctty", "unknown " + why(e)))
    try:
        os.close(os.open("/dev/tty", os.O_RDWR))
        out.append(("devtty", "opened"))
    except OSError as e:
        out.append(("devtty", why(e)))
    return out

def mapped(size, prot, flags, fd=-1, touch=False):
    # Through syscall(2) too: the C library's mmap takes its flags as an int.
    at = libc.syscall(ctypes.c_long(9), ctypes.c_long(0), ctypes.c_ulong(size), ctypes.c_ulong(prot),
                      ctypes.c_ulong(flags), ctypes.c_long(fd), ctypes.c_long(0))
    if at == -1:
        return errname()
    if touch:
        ctypes.memset(ctypes.c_void_p(at), 1, size)
    return "mapped"

def memory():
    out = [("mem.shared-anon-256MiB", mapped(256 * MiB, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, touch=True)),
           ("mem.shared-anon-read-only", mapped(MiB, PROT_READ, MAP_SHARED | MAP_ANONYMOUS)),
           ("mem.shared-validate-anon", mapped(MiB, PROT_READ | PROT_WRITE, MAP_SHARED_VALIDATE | MAP_ANONYMOUS)),
           ("mem.shared-anon-high-bits", mapped(MiB, PROT_READ | PROT_WRITE, (1 << 32) | MAP_SHARED | MAP_ANONYMOUS)),
           ("mem.private-64MiB", mapped(64 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, touch=True)),
           # Address space only reserved, as V8 reserves it, against memory the process may write.
           ("mem.reserved-8GiB", mapped(8192 * MiB, 0, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE)),
           ("mem.private-8GiB", mapped(8192 * MiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE))]
    try:
        os.close(os.memfd_create("probe"))
        out.append(("mem.memfd", "created"))
    except OSError as e:
        out.append(("mem.memfd", why(e)))
    libc.shmget.restype = ctypes.c_int
    out.append(("mem.shmget", "created" if libc.shmget(0, ctypes.c_size_t(256 * MiB), 0o1600) >= 0 else errname()))
    try:
        fd = os.open("/dev/zero", os.O_RDWR)
        out.append(("mem.dev-zero-shared", mapped(MiB, PROT_READ, MAP_SHARED, fd)))
        os.close(fd)
    except OSError as e:
        out.append(("mem.dev-zero-shared", why(e)))
    fd = os.open(sys.argv[0], os.O_RDONLY)
    out.append(("mem.file-shared-read-only", mapped(4096, PROT_READ, MAP_SHARED, fd)))
    os.close(fd)
    try:
        fd = os.open("/tmp/probe-map", os.O_RDWR | os.O_CREAT, 0o600)
        os.write(fd, b"\0" * 4096)
        out.append(("mem.file-shared-writable", mapped(4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd)))
        os.close(fd)
    except OSError as e:
        out.append(("mem.file-shared-writable", "no file " + why(e)))
    try:
        child = os.fork()
        if child == 0:
            os._exit(0)
        os.waitpid(child, 0)
        out.append(("process", "started"))
    except OSError as e:
        out.append(("process", why(e)))
    return out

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
    for name, probe in [("terminal", terminal), ("memory", memory)]:
        try:
            out.extend("%s=%s" % pair for pair in probe())
        except Exception as e:
            out.append("%s=BROKEN %s %s" % (name, type(e).__name__, e))
    out.append("self=" + ("read" if open(sys.argv[0], "rb").read(2) == b"#!" else "unread"))
    # What a hostile child would write to take over a terminal: a title and a cursor move, a C1
    # escape, a bell; then Portuguese text, which passes as it is.
    sys.stderr.write("probe-said: \x1b]0;owned\x07\x1b[2J\u009b31m fatura paga \u00e7\u00e3\n")
    sys.stderr.flush()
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

// Splits a report such as "self=read|network=unreachable(connect ENETUNREACH)" into name and
// value. Only the first "=" of a field separates, so a value may hold more of them; a "|" inside a
// value would cut it in two. A field without "=" gets an empty value, and a repeated name keeps
// its last one.
QHash<QString, QString> fields(const QString& report) {
    QHash<QString, QString> out;
    for (const QString& field : report.split(u'|'))
        out.insert(field.section(u'=', 0, 0), field.section(u'=', 1));
    return out;
}

} // namespace

// Qt Test runs initTestCase first, and the rest depends on it: it fills the paths below, starts
// the two servers and writes the probe script that both roads run. If it fails, the other tests do
// not run. The escaping table at the end is the one part that uses none of this state.
class SandboxProbeTest : public QObject {
    Q_OBJECT

    QTemporaryDir probeDir;
    // Here probe is the path of the generated script, and display is the bare display number, not
    // the whole DISPLAY value.
    QString probe, userFile, mcpSocket, display, bus;
    // Both servers are members so that they go on listening after initTestCase returns. As locals
    // they would close there, and a child's connect would then fail with or without a sandbox.
    QLocalServer mcp;
    QTcpServer network;

private slots:
    // Builds each target and uses it once from this process before the probe learns of it. The
    // steps run in order: the script is written last, because it carries the socket path, the port
    // and the file name settled above it.
    void initTestCase() {
        bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        // Keeps the number between the colon and the screen: ":99.0" gives "99.0" and then "99",
        // from which the probe builds /tmp/.X11-unix/X99. A value without a colon gives an empty
        // string, which the next check refuses.
        display = qEnvironmentVariable("DISPLAY").section(u':', 1).section(u'.', 0, 0);
        QVERIFY2(!bus.isEmpty() && !display.isEmpty(), "run inside gnome-keyring.sh and xvfb-run.sh");
        // With this variable set the run is meant to have a real terminal as its standard error.
        // Checking it here keeps such a run from passing quietly with a pipe in the terminal's
        // place.
        if (qEnvironmentVariableIsSet("CORVELLA_TEST_TERMINAL"))
            QVERIFY2(::isatty(STDERR_FILENO), "run inside script(1)");

        // Each target is there and answers from outside the sandbox.
        const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames();
        // A registered name shows that the bus answers. Whether the keyring hands out an item is
        // shown separately, by the store and the lookup that follow.
        QVERIFY2(names.contains("org.freedesktop.secrets"), qPrintable(names.join(' ')));
        QProcess store;
        store.start("secret-tool", {"store", "--label=Corvella: password:imap:alice@example.org", "service",
                                    "corvella-probe", "account", "alice"});
        QVERIFY(store.waitForStarted());
        store.write("s3nha-da-caixa");
        // secret-tool takes the password from its standard input up to the end of the file, so
        // without this close it would go on waiting and the next check would time out.
        store.closeWriteChannel();
        QVERIFY(store.waitForFinished(20000));
        QCOMPARE(store.exitCode(), 0);
        QProcess lookup;
        // The same attributes as in the probe's own lookup. They have to stay equal in both
        // places: otherwise the probe would find no item and report the keyring as unreachable for
        // the wrong reason.
        lookup.start("secret-tool", {"lookup", "service", "corvella-probe", "account", "alice"});
        QVERIFY(lookup.waitForFinished(20000));
        QCOMPARE(lookup.readAllStandardOutput().trimmed(), QByteArray("s3nha-da-caixa"));

        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        QVERIFY(QDir().mkpath(data + "/com.corvella.app/mcp"));
        mcpSocket = data + "/com.corvella.app/mcp/bridge.sock";
        // The name is an absolute path, so the socket is made exactly there, where the probe will
        // look. Listening fails on Unix when a file of that name is already present, so the data
        // directory must not hold a socket left by an earlier run.
        QVERIFY(mcp.listen(mcpSocket));
        QLocalSocket mcpClient;
        // Nothing here accepts the connection, and nothing has to: the kernel completes it for a
        // listening socket. The probe's connect would succeed in the same way, even while this
        // thread is blocked.
        mcpClient.connectToServer(mcpSocket);
        QVERIFY(mcpClient.waitForConnected(5000));

        QProcess xdpyinfo;
        xdpyinfo.start("xdpyinfo", {});
        QVERIFY(xdpyinfo.waitForFinished(20000));
        // xdpyinfo ends with 0 only after it has opened the display, so this stands for a full
        // connection and not merely for a socket file.
        QCOMPARE(xdpyinfo.exitCode(), 0);

        userFile = QDir::homePath() + "/Documentos/extrato.txt";
        QVERIFY(QDir().mkpath(QDir::homePath() + "/Documentos"));
        QFile file(userFile);
        // Opening for writing truncates, so the content is the same however often the test runs in
        // this home. It is compared byte for byte after each child has ended.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("saldo: R$ 1.234,56\n");
        file.close();

        // No port is named, so the system picks a free one; serverPort() then tells both the
        // client below and the probe which it is.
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
        // The script calls json.loads(%1), so the JSON must go in as a Python string literal.
        // Serialising it as the only element of an array quotes and escapes it, and cutting off
        // the first and last character removes the brackets: {"port":5} becomes ["{\"port\":5}"]
        // and then "{\"port\":5}". Python reads those escapes as JSON does. arg() replaces every
        // %1 in the script, so the Python code must not use that sequence for anything else; its
        // %d and %s are left alone.
        script.write(
            QString::fromUtf8(kProbe)
                .arg(QString::fromUtf8(
                         QJsonDocument(QJsonArray{QString::fromUtf8(json)}).toJson(QJsonDocument::Compact))
                         .mid(1)
                         .chopped(1))
                .toUtf8());
        // Closing writes out what is still buffered. It must also come before the first start,
        // since Linux refuses to execute a file that is open for writing.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }

    void fromInsideEachChild_data() {
        QTest::addColumn<QString>("road");
        QTest::newRow("the PDF reader") << "pdf";
        QTest::newRow("the local model's helper") << "llama";
    }
    // Starts the probe through the class that the application uses for that road, gets its report
    // back as if it were page text or generated text, and checks it field by field. The checks
    // after the branch are common to both roads except where they test the road.
    void fromInsideEachChild() {
        QFETCH(QString, road);
        QString report;
        if (road == "pdf") {
            const QString input = probeDir.filePath("fatura.pdf");
            QFile pdf(input);
            QVERIFY(pdf.open(QIODevice::WriteOnly));
            // A header alone is enough: the probe answers without opening the bill. Its "input"
            // field only says that a request arrived on its standard input.
            pdf.write("%PDF-1.4\n");
            pdf.close();
            ProcessBillPDFReader reader(probe);
            std::optional<PDFReading> answer;
            reader.text(input, std::nullopt, false, [&](PDFReading r) { answer = r; });
            // Waits with the event loop running, so that the answer can be delivered. The probe's
            // own time-outs add up to 20 s at worst: 2 for the bus, 10 for secret-tool, 2 for the
            // bridge, 4 for the two forms of the display's address and 2 for the network. 30 s
            // leaves room above that.
            QTRY_VERIFY_WITH_TIMEOUT(answer, 30000);
            QCOMPARE(int(answer->outcome), int(PDFReading::Outcome::text));
            report = answer->text;
        } else {
            // Only a path: this test creates no such file, and the probe answers a "generate"
            // request without loading a model.
            const QString model = probeDir.filePath("model.gguf");
            LlamaTextModel local(probe, [&] { return model; });
            // generate runs on a thread of its own while get() holds this one, so no event loop
            // turns here until the reply is back.
            const auto reply =
                std::async(std::launch::async, [&] { return local.generate("Resuma.", "Olá"); }).get();
            QVERIFY(reply.text);
            report = QString::fromStdString(*reply.text);
        }
        // Logged before the checks, because the first one that fails ends the function and the
        // other fields would otherwise be lost.
        qInfo("%s", qPrintable(report));
        // Being const, the hash answers an unknown name with an empty string and inserts nothing.
        // A field that the probe failed to report therefore fails the comparisons with an expected
        // value below.
        const auto seen = fields(report);
        // It ran, and read what it is given: its own program, and the PDF reader its request.
        QCOMPARE(seen["self"], QString("read"));
        if (road == "pdf")
            QCOMPARE(seen["input"], QString("read"));
        // The prefix is required, rather than "REACHED" being excluded, so that "BROKEN", which
        // the probe writes when one of its own functions throws, fails too. For the display,
        // "unreachable" means that both the path and the abstract name failed; for the files, that
        // both the read and the unlink did.
        for (const char* target : {"bus", "keyring", "mcp", "display", "files", "network", "processes"}) {
            QVERIFY2(seen.contains(target), target);
            QVERIFY2(seen[target].startsWith("unreachable("),
                     qPrintable(QString(target) + ": " + seen[target]));
        }
        // The user's file is as it was.
        QFile file(userFile);
        // Looked at from outside, without relying on the child's word: opening fails if the file
        // was removed, and the comparison fails if it was changed.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("saldo: R$ 1.234,56\n"));

        // No terminal to type into: every request that types into, reads or drives one is refused
        // by the filter (EPERM, where a terminal would answer and a pipe says ENOTTY), its form
        // with high bits the kernel does not read included; a question about the channel still
        // reaches the kernel, which says it is no terminal.
        for (const char* request :
             {"ioctl.TIOCSTI+2^32", "ioctl.TIOCSTI", "ioctl.TIOCLINUX", "ioctl.TIOCSETD"})
            QVERIFY2(seen[request] == "EPERM", qPrintable(QString(request) + ": " + seen[request]));
        // This request goes to the same descriptor as the refused ones. ENOTTY here shows that
        // their EPERM depends on the request, and does not come from a descriptor on which every
        // ioctl is refused.
        QCOMPARE(seen["ioctl.TCGETS"], QString("ENOTTY"));
        // Its standard error is a pipe of its own, not the application's channel, and it has no
        // controlling terminal.
        struct stat own {};
        // The probe reports its standard error as kind and inode, for example "pipe:48213". When
        // this test's own standard error is a terminal, an inherited channel fails the "pipe:"
        // check; when it is a pipe, as under a test runner, it fails the comparison of inodes.
        QCOMPARE(::fstat(STDERR_FILENO, &own), 0);
        QVERIFY2(seen["stderr"].startsWith("pipe:"), qPrintable(seen["stderr"]));
        QVERIFY2(seen["stderr"] != "pipe:" + QString::number(own.st_ino), qPrintable(seen["stderr"]));
        // The controlling terminal's number from /proc/self/stat, where 0 means none. The probe
        // splits after the last ")", since a process name may itself contain spaces and brackets.
        QCOMPARE(seen["ctty"], QString("0"));
        // Any error will do, as the device may be absent or may refuse. A missing field would pass
        // this line as well, but if the terminal probe had thrown, the ioctl checks above would
        // already have failed.
        QVERIFY2(seen["devtty"] != "opened", qPrintable(seen["devtty"]));

        // No memory that its limits do not count: each road to shared memory is refused (the
        // kernel's or the view's answer where the filter lets the call through: /dev/zero is not
        // there); private memory and a read-only map of a file, as of the model, still work.
        for (const char* road :
             {"mem.shared-anon-256MiB", "mem.shared-anon-read-only", "mem.shared-validate-anon",
              "mem.shared-anon-high-bits", "mem.memfd", "mem.shmget", "mem.file-shared-writable"})
            QVERIFY2(seen[road] == "EPERM", qPrintable(QString(road) + ": " + seen[road]));
        QVERIFY2(seen["mem.dev-zero-shared"] == "ENOENT" || seen["mem.dev-zero-shared"] == "EPERM",
                 qPrintable(seen["mem.dev-zero-shared"]));
        // The probe writes to all 64 MiB, so "mapped" means memory that can be used and not just
        // reserved. Together with the next line it keeps a filter that refuses every mapping from
        // passing.
        QCOMPARE(seen["mem.private-64MiB"], QString("mapped"));
        QCOMPARE(seen["mem.file-shared-read-only"], QString("mapped"));
        // The PDF reader starts threads only (its program holds itself to a gigabyte of address
        // space); the model's helper may start a process (its binding tests its binary in one),
        // and its data limit bounds what each may write however much address space V8 reserves.
        QCOMPARE(seen["process"], QString(road == "pdf" ? "EPERM" : "started"));
        // The 8 GiB results are checked on this road alone. On the other, the gigabyte limit is
        // one that the real PDF program sets for itself, and the probe running in its place sets
        // none.
        if (road == "llama") {
            // Both mappings are private, 8 GiB and MAP_NORESERVE; they differ only in protection.
            // Linux counts private writable memory against the data limit and leaves out pages
            // without access, so the first is granted and the second gets ENOMEM.
            QCOMPARE(seen["mem.reserved-8GiB"], QString("mapped"));
            QCOMPARE(seen["mem.private-8GiB"], QString("ENOMEM"));
        }
    }

    // What the model's helper writes on its error channel reaches the application's standard
    // error, as the application passes it on: a line at a time, a terminal's escapes made harmless
    // and Portuguese text as it is.
    void theHelpersErrorsArePassedOnEscaped() {
        int capture[2];
        // Non-blocking, so that reading an empty pipe returns at once and the loop below can look
        // at its deadline. Close-on-exec keeps these two descriptors from passing to the helper
        // when it is started.
        QCOMPARE(::pipe2(capture, O_CLOEXEC | O_NONBLOCK), 0);
        // Keeps the real standard error on another descriptor, so that it can be put back once the
        // capture is over.
        const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        QVERIFY(saved >= 0);
        ::dup2(capture[1], STDERR_FILENO);
        QByteArray said;
        {
            const QString model = probeDir.filePath("model.gguf");
            // Lives in this inner block so that it is destroyed after standard error is restored
            // and before the pipe is closed: whatever is written while it ends goes to the real
            // channel.
            LlamaTextModel local(probe, [&] { return model; });
            const auto reply =
                std::async(std::launch::async, [&] { return local.generate("Resuma.", "Olá"); }).get();
            // The reply and the error text travel on different channels, so the reply may be here
            // before the text has been passed on. Hence up to 10 s of polling for words near the
            // end of the probe's line.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!said.contains("fatura paga") && std::chrono::steady_clock::now() < deadline) {
                char buffer[4096];
                const ssize_t got = ::read(capture[0], buffer, sizeof buffer);
                // An empty pipe gives -1, which is no failure here: the loop waits 20 ms and tries
                // again.
                if (got > 0)
                    said.append(buffer, got);
                else
                    QTest::qWait(20);
            }
            ::dup2(saved, STDERR_FILENO);
            // Checked only after standard error is back. A failing QVERIFY returns from the
            // function, and earlier it would have left the rest of the run writing into the pipe.
            QVERIFY(reply.text);
        }
        ::close(saved);
        ::close(capture[0]);
        ::close(capture[1]);
        // Other text may stand before or after the probe's line, so this cuts from its marker to
        // the end of that line. If the marker is missing, the comparison below fails.
        const QByteArray line = said.mid(said.indexOf("probe-said:")).split('\n').value(0);
        qInfo("passed on: %s", line.constData());
        // The escape byte becomes \x1b and the bell \x07. U+009B reaches the channel as the two
        // UTF-8 bytes C2 9B, and both are written out, while ç and ã, also two bytes long, stay as
        // they are.
        QCOMPARE(line, QByteArray("probe-said: \\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b31m fatura paga çã"));
    }

    // The escaping alone, on what a child may write.
    void escapedForLogLeavesNothingATerminalActsOn_data() {
        // Each row pairs the bytes written with the bytes expected. An escaped byte turns into
        // four visible characters, a backslash, "x" and two lower-case hex digits; the doubled
        // backslashes on the expected side are that text, not control bytes.
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QByteArray>("passed");
        QTest::newRow("plain text and a tab") << QByteArray("carregado\tok") << QByteArray("carregado\tok");
        QTest::newRow("Portuguese") << QByteArray("ação à é") << QByteArray("ação à é");
        QTest::newRow("escape sequences")
            << QByteArray("\x1b[31mx\x1b]0;t\x07") << QByteArray("\\x1b[31mx\\x1b]0;t\\x07");
        QTest::newRow("carriage return and backspace")
            << QByteArray("a\rb\bc") << QByteArray("a\\x0db\\x08c");
        // The literals are split because a C++ hex escape takes every hex digit that follows:
        // unsplit, "\x9b2J" would be read as one oversized escape, 9b2, followed by J.
        QTest::newRow("C1 controls in UTF-8") << QByteArray("\xc2\x9b"
                                                            "2J\xc2\x85")
                                              << QByteArray("\\xc2\\x9b2J\\xc2\\x85");
        QTest::newRow("raw C1 byte") << QByteArray("\x9b"
                                                   "2J")
                                     << QByteArray("\\x9b"
                                                   "2J");
        // Delete is 7F, above the printable ASCII characters, so a test for bytes below 20 hex
        // alone would let it through.
        QTest::newRow("delete") << QByteArray("a\x7f") << QByteArray("a\\x7f");
        // C3 announces a second byte, but C0 does not continue it. C0 80 and E0 80 80 are longer
        // spellings of a code that fits in one byte, which UTF-8 forbids. All six bytes come out
        // escaped, so none is dropped.
        QTest::newRow("malformed and overlong UTF-8")
            << QByteArray("\xc3\xc0\x80\xe0\x80\x80") << QByteArray("\\xc3\\xc0\\x80\\xe0\\x80\\x80");
        // The input ends after a lead byte, so the check for the following byte has to respect the
        // length. The lone C3 is escaped rather than held back.
        QTest::newRow("a cut sequence at the end") << QByteArray("fim \xc3") << QByteArray("fim \\xc3");
        // A well-formed sequence outside the control ranges passes whole, although its last three
        // bytes, taken singly, lie in the range of the raw C1 controls.
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x93\x84") << QByteArray("\xf0\x9f\x93\x84");
    }
    void escapedForLogLeavesNothingATerminalActsOn() {
        QFETCH(QByteArray, written);
        QFETCH(QByteArray, passed);
        // The conversions to and from std::string keep the bytes and the length, so malformed
        // input reaches the function unchanged.
        QCOMPARE(QByteArray::fromStdString(children::escapedForLog(written.toStdString())), passed);
    }
};

// A core application gives the event loop that the PDF reader's answer and the timed waits need,
// without this process opening the display itself.
QTEST_GUILESS_MAIN(SandboxProbeTest)
#include "SandboxProbeTest.moc"
