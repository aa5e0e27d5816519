/*
 * Runs a throwaway Dovecot and an SMTP server under one temporary folder, and lets tests change
 * and inspect the mail on them. start() has to succeed first: it finds out the ports, and
 * Dovecot's script leaves the CA file that later connections need. The mailbox helpers go through
 * box(), which runs one Python command as a chosen user; the password and user helpers rewrite
 * Dovecot's passwd file; the capture helpers read what the SMTP server left on disk. A script,
 * mailbox command or passwd change that fails leaves its reason in error_.
 */
#include "tests/support/MailPeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <functional>

namespace corvella::app::test {

namespace {

QString peers() {
    return QStringLiteral(CORVELLA_TEST_PEERS);
}

} // namespace

// QTemporaryDir opens its folder to the owner alone; the two bits are added to the present
// permissions, so the owner's rights stay as they are.
MailPeers::MailPeers() {
    // Run as root, Dovecot keeps alice's mail as nobody, who must be able to reach the folder.
    QFile::setPermissions(dir_.path(),
                          QFile::permissions(dir_.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
}

// Stops whatever start() may have left running, even when it failed halfway. Dovecot is skipped
// once stopImap() has stopped it. The folder is a member and outlives this body, so the stop
// scripts still find their files in it.
MailPeers::~MailPeers() {
    if (!started_)
        return;
    QByteArray ignored;
    script(QStringLiteral("smtp.sh"), {QStringLiteral("stop"), dir_.path() + "/smtp"}, &ignored);
    if (!imapStopped_)
        script(QStringLiteral("dovecot.sh"), {QStringLiteral("stop"), dir_.path() + "/imap"}, &ignored);
}

bool MailPeers::stopImap() {
    QByteArray ignored;
    // A failed stop leaves the flag false, so the destructor tries again.
    imapStopped_ =
        script(QStringLiteral("dovecot.sh"), {QStringLiteral("stop"), dir_.path() + "/imap"}, &ignored);
    return imapStopped_;
}

// Waits for the script to end, so a start script has to return while its server goes on running.
// output must not be null, unlike in box(), and is left untouched on failure. A success does not
// clear an earlier error_, which therefore means something only after a false.
bool MailPeers::script(const QString& name, const QStringList& arguments, QByteArray* output) {
    QProcess process;
    process.start(peers() + "/" + name, arguments);
    // The exit code is meaningless after a crash, hence the separate look at the exit status.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error_ = name + " " + arguments.join(' ') + ": " + QString::fromUtf8(process.readAllStandardError());
        // Matters after a timeout, when the script is still running.
        process.kill();
        return false;
    }
    *output = process.readAllStandardOutput();
    return true;
}

bool MailPeers::start() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // Set before the first script runs, so that the destructor also cleans up after a start that
    // fails below.
    started_ = true;
    QByteArray out;
    // Dovecot's port is found free just before Dovecot listens on it: another test starting at the
    // same moment may take it first, and then a second start picks another.
    bool imap = false;
    // Only a port clash is worth another try; any other failure returns at once with its own
    // error_.
    for (int attempt = 0; attempt < 3 && !imap; ++attempt) {
        imap = script(QStringLiteral("dovecot.sh"), {QStringLiteral("start"), dir_.path() + "/imap"}, &out);
        if (!imap && !error_.contains(QLatin1String("Address already in use")))
            return false;
    }
    if (!imap)
        return false;
    // Text that is not a number gives 0, which the check on the ports below turns into a failure.
    imapPort_ = QString::fromUtf8(out).trimmed().toInt();
    // aiosmtpd uses the same CA, so one file trusts both servers.
    QDir().mkpath(dir_.path() + "/smtp");
    const QString certs = dir_.path() + "/smtp/certs";
    QDir().mkpath(certs);
    // Dovecot's start script has to have run for these to exist, and the SMTP server starts after
    // the copy.
    for (const char* file : {"ca.pem", "server.pem", "server.key", "wrong.pem", "wrong.key"})
        QFile::copy(dir_.path() + "/imap/certs/" + file, certs + "/" + file);
    if (!script(QStringLiteral("smtp.sh"), {QStringLiteral("start"), dir_.path() + "/smtp"}, &out))
        return false;
    // Two ports are expected, separated by a space: "2525 4650\n" splits in two, and trimming the
    // newline makes the second 4650. Only that one is kept.
    const QStringList ports = QString::fromUtf8(out).split(' ', Qt::SkipEmptyParts);
    if (ports.size() != 2 || imapPort_ <= 0) {
        error_ = QStringLiteral("unexpected ports: ") + QString::fromUtf8(out);
        return false;
    }
    smtpTlsPort_ = ports[1].trimmed().toInt();
    return true;
}

// The file is there only once start() has brought Dovecot up.
QString MailPeers::caFile() const {
    return dir_.path() + "/imap/certs/ca.pem";
}

bool MailPeers::box(const QStringList& arguments, const QByteArray& input, QByteArray* output,
                    const QString& user) {
    QProcess process;
    // The child takes its environment when it starts, so the user has to be set before that. For
    // the default user nothing is added.
    if (user != MailPeers::user()) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("IMAP_BOX_USER"), user);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(CORVELLA_APP_PEERS) + "/imap_box.py", QString::number(imapPort_),
                              caFile()} +
                      arguments);
    process.write(input);
    // Closing the channel gives the script its end of input; one that reads to the end would
    // otherwise wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        error_ =
            "imap_box.py " + arguments.join(' ') + ": " + QString::fromUtf8(process.readAllStandardError());
        process.kill();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// The message travels on standard input as raw bytes, so its line endings and encoding arrive
// unchanged.
bool MailPeers::append(const QString& folder, const QByteArray& message, const QStringList& options) {
    return box(QStringList{QStringLiteral("append"), folder} + options, message, nullptr);
}

// One process stores the whole list. The JSON array keeps the messages apart, but it holds text:
// bytes that are not valid UTF-8 would be replaced, whereas append() passes them on.
bool MailPeers::appendMany(const QString& folder, const QList<QByteArray>& messages, const QString& user) {
    QJsonArray texts;
    for (const auto& message : messages)
        texts.append(QString::fromUtf8(message));
    return box({QStringLiteral("append-many"), folder}, QJsonDocument(texts).toJson(QJsonDocument::Compact),
               nullptr, user);
}

bool MailPeers::createFolder(const QString& folder) {
    return box({QStringLiteral("create"), folder}, {}, nullptr);
}

bool MailPeers::move(const QString& messageId, const QString& from, const QString& to) {
    return box({QStringLiteral("move"), messageId, from, to}, {}, nullptr);
}

// Maps each folder's name to an array of its messages. A failed command also gives an empty
// object, so foldersOf() and flagsOf() then answer as if the message were nowhere.
QJsonObject MailPeers::mailbox(const QString& user) {
    QByteArray out;
    if (!box({QStringLiteral("state")}, {}, &out, user))
        return {};
    return QJsonDocument::fromJson(out).object();
}

// A folder is listed once per copy, so a duplicate shows: two copies in INBOX give INBOX twice.
QStringList MailPeers::foldersOf(const QString& messageId, const QString& user) {
    QStringList found;
    const QJsonObject all = mailbox(user);
    for (auto folder = all.begin(); folder != all.end(); ++folder)
        for (const auto& message : folder.value().toArray())
            if (message.toObject()[QStringLiteral("messageId")].toString() == messageId)
                found.append(folder.key());
    found.sort();
    return found;
}

// Looks in the default user's mailbox and takes the first copy found. An empty list means either
// no flags or no such message; the sorting lets a test compare with a fixed list.
QStringList MailPeers::flagsOf(const QString& messageId, const QString& folder) {
    for (const auto& message : mailbox()[folder].toArray())
        if (message.toObject()[QStringLiteral("messageId")].toString() == messageId) {
            QStringList flags;
            for (const auto& flag : message.toObject()[QStringLiteral("flags")].toArray())
                flags.append(flag.toString());
            flags.sort();
            return flags;
        }
    return {};
}

namespace {

// Dovecot reads its password file again only when the file's modification time, in whole seconds,
// differs from the one it last read, and looks at that time at most once per second of its own
// clock: a change made within the same second as that read goes unseen (a user just added is
// unknown and refused as a wrong password; a changed password is still the old one). Each change
// therefore moves the time on past both the old time and now, and returns only once the clock has
// passed into the next second, when Dovecot looks again.
bool rewritePasswd(const QString& path, const std::function<QByteArray(QByteArray)>& change, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no passwd file");
        return false;
    }
    const QDateTime before = QFileInfo(file).lastModified();
    const QByteArray lines = change(file.readAll());
    file.close();
    // The time asked for is the later of the old one and now, plus a second: with an old time of
    // 12:00:05 and a clock at 12:00:03 it is 12:00:06.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines) != lines.size() ||
        !file.setFileTime(std::max(before, QDateTime::currentDateTime()).addSecs(1),
                          QFileDevice::FileModificationTime)) {
        *error = QStringLiteral("the passwd file was not written");
        return false;
    }
    const qint64 written = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == written)
        QThread::msleep(20);
    return true;
}

} // namespace

// Looks for the initial password, so every user still holding it changes together. The colon
// closes the field, which leaves alone a longer password that merely begins the same way.
bool MailPeers::setImapPassword(const QString& password) {
    return rewritePasswd(
        dir_.path() + "/imap/passwd",
        [&](QByteArray lines) {
            return lines.replace("{PLAIN}" + MailPeers::password().toUtf8() + ":",
                                 "{PLAIN}" + password.toUtf8() + ":");
        },
        &error_);
}

// The new entry copies the first line from its first colon on, and so its password: a first line
// "u:{PLAIN}p:x" with user v and extra fields e adds "v:{PLAIN}p:x::e". It is appended directly,
// so the file has to end in a newline.
bool MailPeers::addImapUser(const QString& user, const QString& extraFields) {
    return rewritePasswd(
        dir_.path() + "/imap/passwd",
        [&](QByteArray lines) {
            const QByteArray first = lines.left(lines.indexOf('\n'));
            return lines + user.toUtf8() + first.mid(first.indexOf(':')) + "::" + extraFields.toUtf8() + "\n";
        },
        &error_);
}

// The configuration file given here makes doveadm address this Dovecot and not one installed on
// the system.
bool MailPeers::dropImapSessions(const QString& user) {
    QProcess kick;
    kick.start(QStringLiteral("doveadm"),
               {QStringLiteral("-c"), dir_.path() + "/imap/dovecot.conf", QStringLiteral("kick"), user});
    if (!kick.waitForFinished(30000) || kick.exitStatus() != QProcess::NormalExit || kick.exitCode() != 0) {
        error_ = QStringLiteral("doveadm kick: ") + QString::fromUtf8(kick.readAllStandardError());
        kick.kill();
        return false;
    }
    return true;
}

// Counts what the login process logged, whatever the outcome of the login. Without a user it
// counts each mention in the whole log; a log that cannot be opened counts as 0.
int MailPeers::imapLoginLines(const QString& user) const {
    QFile file(dir_.path() + "/imap/dovecot.log");
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    if (user.isEmpty())
        return static_cast<int>(file.readAll().count("imap-login:"));
    // The brackets make the name match whole: "ana" does not count the lines of "anabel".
    const QByteArray named = "user=<" + user.toUtf8() + ">";
    int lines = 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        lines += line.contains("imap-login:") && line.contains(named);
    return lines;
}

QList<QByteArray> MailPeers::captured() const {
    QList<QByteArray> out;
    const QDir messages(dir_.path() + "/smtp/messages");
    QStringList names = messages.entryList({QStringLiteral("*.eml")}, QDir::Files);
    // Names are ordered by the number before the first dot: 2.eml comes before 10.eml, which
    // sorting as text would reverse.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.section('.', 0, 0).toInt() < b.section('.', 0, 0).toInt();
    });
    for (const QString& name : names) {
        QFile file(messages.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out.append(file.readAll());
    }
    return out;
}

// Ordered like captured(), so the same index means the same message as long as both of its files
// exist and open.
QList<QJsonObject> MailPeers::capturedEnvelopes() const {
    QList<QJsonObject> out;
    const QDir messages(dir_.path() + "/smtp/messages");
    QStringList names = messages.entryList({QStringLiteral("*.json")}, QDir::Files);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.section('.', 0, 0).toInt() < b.section('.', 0, 0).toInt();
    });
    for (const QString& name : names) {
        QFile file(messages.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            out.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return out;
}

// All four values are filled in by one arg() call, so a "%1" inside a subject or body stays as it
// is. The placeholders follow the order of that call, not of the parameters. messageId goes in as
// given, angle brackets included.
QByteArray MailPeers::message(const QString& messageId, const QString& subject, const QString& body,
                              const QString& date) {
    return QStringLiteral("From: Bruno Lima <bruno@cliente.example>\r\n"
                          "To: Alice <alice@example.org>\r\n"
                          "Subject: %1\r\n"
                          "Date: %2\r\n"
                          "Message-ID: %3\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "%4\r\n")
        .arg(subject, date, messageId, body)
        .toUtf8();
}

} // namespace corvella::app::test
