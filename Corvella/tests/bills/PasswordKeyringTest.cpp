// The PDF passwords in a real gnome-keyring of a private session bus (tests/peers/gnome-keyring.sh):
// one item per domain, read back as UTF-8, listed in order, apart from other services' items, and a
// locked collection read as no password without asking to unlock it.

#include "model/bills/PDFPasswords.h"
#include "platform/Keychain.h"
#include "tests/support/TestClasses.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace corvella::app;

namespace password_keyring {

class PasswordKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void passwordsLiveInTheKeyring() {
        if (qEnvironmentVariableIsEmpty("CORVELLA_PRIVATE_KEYRING"))
            QSKIP("not inside tests/peers/gnome-keyring.sh");
        SecretServiceKeychain keyring;
        QCOMPARE(savedPDFPasswordKeys(&keyring), QStringList());
        QVERIFY(keyring.write("com.corvella.gmail", "acc1", "conta"));
        savePDFPassword(&keyring, "primeira", "banco.example");
        savePDFPassword(&keyring, "çãõ-2025", "banco.example");
        savePDFPassword(&keyring, "123", "a.example");
        QCOMPARE(savedPDFPasswordKeys(&keyring), QStringList({"a.example", "banco.example"}));
        QCOMPARE(readPDFPassword(&keyring, "banco.example"), std::optional<QString>("çãõ-2025"));
        QCOMPARE(readPDFPassword(&keyring, "nada.example"), std::nullopt);
        // One item per key: the replaced password is gone.
        const QString secretTool = QStandardPaths::findExecutable("secret-tool");
        QVERIFY2(!secretTool.isEmpty(), "secret-tool is not installed (Debian: libsecret-tools)");
        QProcess search;
        // The service's name is not ASCII: in the C locale (a bare login) secret-tool refuses it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C.UTF-8");
        search.setProcessEnvironment(environment);
        search.start(secretTool,
                     {"search", "--all", "service", "Corvella · senha de PDF", "account", "banco.example"});
        QVERIFY(search.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError())
                     .count("secret = "),
                 1);
        deletePDFPassword(&keyring, "banco.example");
        deletePDFPassword(&keyring, "banco.example"); // nothing to delete: silent
        QCOMPARE(savedPDFPasswordKeys(&keyring), QStringList({"a.example"}));
        QCOMPARE(keyring.read("com.corvella.gmail", "acc1"), std::optional<QString>("conta"));

        // A locked keyring: the listing still works, the read answers none and nothing prompts
        // (a prompt would hang the test until its time-out).
        QProcess lock;
        lock.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.secrets",
                                 "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                                 "array:objpath:/org/freedesktop/secrets/collection/login"});
        QVERIFY(lock.waitForFinished(10000));
        QCOMPARE(readPDFPassword(&keyring, "a.example"), std::nullopt);
        QCOMPARE(savedPDFPasswordKeys(&keyring), QStringList({"a.example"}));
    }
};

} // namespace password_keyring

CORVELLA_QTEST_GUILESS_MAIN(runPasswordKeyringTests, password_keyring::PasswordKeyringTest)
#include "PasswordKeyringTest.moc"
