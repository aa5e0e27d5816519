// The inbox's list, sidebar and actions on the model over the real engine (its test variant) and a
// Dovecot mailbox on loopback: the rows and folders after the first sync, an archive from the open
// row, a move from the row menu, and the archive view read from the server, also with the server
// gone. What the tests check is what the views' models show and what the server holds.

#include "inbox/InboxList.h"
#include "inbox/InboxSidebar.h"
#include "model/mail/InboxState.h"
#include "shell/MailOperations.h"
#include "tests/support/EngineSession.h"

#include <QGuiApplication>
#include <algorithm>

using namespace corvella::app;
using namespace corvella::app::test;

namespace inbox_end_to_end {

namespace {

QString mailDate(const QDateTime& at) {
    return QLocale::c().toString(at.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss +0000"));
}

// A message with a PDF beside its text.
QByteArray withFile(const QString& messageId, const QString& subject, const QString& date) {
    return QStringLiteral("From: Bruno Lima <bruno@cliente.example>\r\n"
                          "To: Alice <alice@example.org>\r\n"
                          "Subject: %1\r\n"
                          "Date: %2\r\n"
                          "Message-ID: %3\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
                          "\r\n"
                          "--b1\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "Segue a proposta.\r\n"
                          "--b1\r\n"
                          "Content-Type: application/pdf; name=\"proposta.pdf\"\r\n"
                          "Content-Disposition: attachment; filename=\"proposta.pdf\"\r\n"
                          "Content-Transfer-Encoding: base64\r\n"
                          "\r\n"
                          "JVBERi0xLjQKJSBwcm9wb3N0YQo=\r\n"
                          "--b1--\r\n")
        .arg(subject, date, messageId)
        .toUtf8();
}

struct Inbox {
    MailPeers peers;
    EngineSession session;
    InboxState state;
    InboxList list;
    InboxSidebar sidebar;
    QString failure;

    // Three threads in the inbox (a new unread one today, one with a file yesterday, one from last week)
    // and one in the user's folder "Projetos"; the account connected with its password.
    Inbox() {
        if (!peers.start()) {
            failure = peers.error();
            return;
        }
        const QDateTime now = session.clock.now();
        // Ten minutes ago, but never before midnight: the first thread belongs under "Hoje".
        const QDateTime earlierToday = std::max(now.addSecs(-600), now.toLocalTime().date().startOfDay());
        const bool seeded =
            peers.createFolder(QStringLiteral("Projetos")) &&
            peers.append(QStringLiteral("INBOX"),
                         MailPeers::message(QStringLiteral("<i-contrato@cliente.example>"),
                                            QStringLiteral("Contrato novo"),
                                            QStringLiteral("Leia, por favor."), mailDate(earlierToday)),
                         {QStringLiteral("dated")}) &&
            peers.append(QStringLiteral("INBOX"),
                         withFile(QStringLiteral("<i-proposta@cliente.example>"),
                                  QStringLiteral("Proposta anexa"), mailDate(now.addDays(-1))),
                         {QStringLiteral("dated"), QStringLiteral("seen")}) &&
            peers.append(QStringLiteral("INBOX"),
                         MailPeers::message(QStringLiteral("<i-viagem@cliente.example>"),
                                            QStringLiteral("Viagem de março"), QStringLiteral("Roteiro."),
                                            mailDate(now.addDays(-9))),
                         {QStringLiteral("dated"), QStringLiteral("seen")}) &&
            peers.append(QStringLiteral("Projetos"),
                         MailPeers::message(QStringLiteral("<i-obra@cliente.example>"),
                                            QStringLiteral("Obra da sede"), QStringLiteral("Cronograma."),
                                            mailDate(now.addDays(-2))));
        if (!seeded) {
            failure = peers.error();
            return;
        }
        // Wired before the account connects, as the window's views are.
        list.setModelObject(session.model.get());
        list.setInboxObject(&state);
        sidebar.setModelObject(session.model.get());
        sidebar.setInboxObject(&state);
        failure = session.connect(peers);
    }

    QStringList subjects() {
        list.rebuild();
        QStringList out;
        for (const auto& r : list.rows())
            out << r.subject;
        return out;
    }
    QString idOf(const QString& subject) {
        list.rebuild();
        for (const auto& r : list.rows())
            if (r.subject == subject)
                return r.id;
        return {};
    }
};

// The path of a button in the menu's entries, by the titles leading to it.
QString pathOf(const QVariantList& entries, const QStringList& titles) {
    for (const QVariant& v : entries) {
        const QVariantMap e = v.toMap();
        if (e.value("title").toString() != titles.front())
            continue;
        if (titles.size() == 1)
            return e.value("path").toString();
        return pathOf(e.value("children").toList(), titles.mid(1));
    }
    return {};
}

} // namespace

class InboxEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void listSidebarArchiveAndMove() {
        Inbox in;
        QVERIFY2(in.failure.isEmpty(), qPrintable(in.failure));
        // After the first sync: the three inbox threads in their day sections, newest first, and the
        // user's folder under the account's "Pastas".
        const QStringList three{"Contrato novo", "Proposta anexa", "Viagem de março"};
        QTRY_COMPARE_WITH_TIMEOUT(in.subjects(), three, 30000);
        QStringList sections;
        for (const auto& r : in.list.rows())
            sections << r.section;
        QCOMPARE(sections, (QStringList{"Hoje", "Ontem", "Antes"}));
        QCOMPARE(in.list.rows().at(0).unread, 1);
        QCOMPARE(in.list.rows().at(1).unread, 0);
        bool fileChip = false;
        for (const QVariant& chip : in.list.rows().at(1).chips)
            fileChip = fileChip || chip.toMap().value("text").toString() == QLatin1String("proposta.pdf");
        QVERIFY(fileChip);
        auto foldersListed = [&] {
            in.sidebar.rebuild();
            for (const QVariant& section : in.sidebar.folderSections())
                for (const QVariant& folder : section.toMap().value("folders").toList())
                    if (folder.toMap().value("title").toString() == QLatin1String("Projetos"))
                        return section.toMap().value("title").toString() == QLatin1String("Pastas");
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(foldersListed(), 20000);

        // E on the open row: the next row opens at once, and the message lands in Archive.
        ModelMailOperations operations(*in.session.model, nullptr, nullptr);
        const QString contract = in.idOf("Contrato novo");
        in.state.setSelectedId(contract);
        operations.archiveSelection(in.state);
        QCOMPARE(in.state.selectedIdValue(), in.idOf("Proposta anexa"));
        QVERIFY(MailPeers::serverShows(
            [&] { return in.peers.foldersOf("<i-contrato@cliente.example>") == QStringList{"Archive"}; },
            30000));

        // "Mover para › Projetos" from the row menu of the trip.
        const QVariantList menu = in.list.menuFor(in.idOf("Viagem de março"));
        const QString path = pathOf(menu, {"Mover para", "Projetos"});
        QVERIFY2(!path.isEmpty(), "no Mover para › Projetos in the row menu");
        in.list.runMenu(path);
        QVERIFY(MailPeers::serverShows(
            [&] { return in.peers.foldersOf("<i-viagem@cliente.example>") == QStringList{"Projetos"}; },
            30000));

        // The archive view reads the folder from the server: "Atualizando…" first, then the thread.
        in.state.setFilter(InboxFilter::of(InboxView::archive));
        in.list.rebuild();
        QCOMPARE(in.list.folderStatusValue().value("text").toString(), QStringLiteral("Atualizando…"));
        QTRY_VERIFY_WITH_TIMEOUT(in.subjects().contains("Contrato novo"), 30000);
    }

    void theArchiveViewWithTheServerGone() {
        Inbox in;
        QVERIFY2(in.failure.isEmpty(), qPrintable(in.failure));
        QTRY_VERIFY_WITH_TIMEOUT(in.subjects().size() == 3, 30000);
        const QString name = in.session.model->snapshotValue()->accounts.front().name;
        QVERIFY(in.peers.stopImap());
        in.state.setFilter(InboxFilter::of(InboxView::archive));
        in.list.rebuild();
        const QString gone = QStringLiteral("Sem conexão com ") + name + QStringLiteral(".");
        auto status = [&] {
            in.list.rebuild();
            return in.list.folderStatusValue().value("text").toString();
        };
        // The first read fails; the reload button reads again and says the same.
        QTRY_COMPARE_WITH_TIMEOUT(status(), gone, 30000);
        in.list.reloadFolder();
        QCOMPARE(status(), QStringLiteral("Atualizando…"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), gone, 30000);
    }
};

} // namespace inbox_end_to_end

int runInboxEndToEndTests(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    inbox_end_to_end::InboxEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "InboxEndToEndTest.moc"
