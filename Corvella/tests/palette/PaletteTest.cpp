// The command palette without a window: its term and sections, its hits and snippets, the local
// search's pauses and late answers, the server search, the keys and the key monitor, and the
// address of Gmail's web search. A recording source stands in for the application model.
#include "model/session/MailRecords.h"
#include "palette/PaletteKeyMonitor.h"
#include "palette/PaletteModel.h"
#include "platform/Timers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

namespace corvella::app::test {

using namespace palette;

namespace {

MailAccount mailAccount(const QString& id, const QString& name, const QString& provider = "gmail") {
    MailAccount a;
    a.id = id;
    a.name = name;
    a.provider = provider;
    a.address = id + "@x.org";
    return a;
}

// The id joins account and thread as "acc1:t1", the same form the palette's hits carry, which is
// how a hit finds its loaded conversation. Title and subject differ on purpose, so a test can tell
// which of the two was used. The date is the same for every conversation built here, so it cannot
// decide their order.
Conversation conversation(const QString& account, const QString& thread, const QString& title,
                          const QString& body = "linha\nde texto") {
    Conversation c;
    c.accountId = account;
    c.threadId = thread;
    c.id = account + ":" + thread;
    c.title = title;
    c.subject = "Assunto " + title;
    ConversationMessage m;
    m.id = thread + "-m";
    m.body = body;
    m.date = QDateTime(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
    c.messages.push_back(m);
    return c;
}

// U+0002 and U+0003 open and close the matched part of a snippet: the default reads "abc" with "b"
// marked. The fields are filled by position, so a change in the order of SearchHit's members has
// to be followed here.
SearchHit searchHit(const QString& account, const QString& thread, const QString& snippet = "a\u0002b\u0003c",
                    bool inInbox = true) {
    return {account, thread, thread + "-m", "2025-03-04T12:30:00Z", "Assunto", "Remetente", snippet, inInbox};
}

// The time is part of the message id, so two messages of one thread stay distinct while sharing
// the conversation "account:thread".
MailMessage serverMessage(const QString& account, const QString& thread, const QString& at,
                          const QString& sender = "Remetente", const QString& body = "corpo") {
    MailMessage m;
    m.id = thread + "@" + at;
    m.accountId = account;
    m.threadId = thread;
    m.subject = "Achado";
    m.sender = sender;
    m.senderAddress = "quem@x.org";
    m.at = at;
    m.body = body;
    return m;
}

// The application model as the palette sees it, with its searches answered by hand.
struct RecordingSource : PaletteSource {
    // Handed out by reference, so a test that changes this vector changes what the palette reads
    // on its next call.
    std::vector<Conversation> loaded;
    std::vector<MailAccount> known;
    // When false, accounts() is empty whatever is in known, while mailAccount() still finds
    // accounts by id.
    bool snapshot = true;
    struct Search {
        QString term;
        std::optional<QString> accountId;
        // The callback is kept, not called, so a test can answer late, out of order, with a
        // failure or not at all.
        std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done;
    };
    struct ServerSearch {
        QString term;
        std::optional<QString> accountId;
        std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done;
    };
    // Requests are appended in the order they are made: index 0 is the oldest and back() the
    // latest. Their count shows how many searches were really sent.
    std::vector<Search> searches;
    std::vector<ServerSearch> serverSearches;
    std::vector<QUrl> opened;

    const std::vector<Conversation>& conversations() const override { return loaded; }
    std::vector<MailAccount> accounts() const override {
        return snapshot ? known : std::vector<MailAccount>{};
    }
    bool hasSnapshot() const override { return snapshot; }
    std::optional<MailAccount> mailAccount(const QString& id) const override {
        for (const auto& a : known)
            if (a.id == id)
                return a;
        return std::nullopt;
    }
    void search(const QString& term, std::optional<QString> accountId,
                std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) override {
        searches.push_back({term, accountId, std::move(done)});
    }
    void serverSearch(const QString& term, std::optional<QString> accountId,
                      std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done) override {
        serverSearches.push_back({term, accountId, std::move(done)});
    }
    // The same instant the fixture's clock starts at, but fixed: advancing the clock does not move
    // it.
    QDateTime now() const override { return QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC); }
    void openUrl(const QUrl& url) override { opened.push_back(url); }
};

PaletteAction action(const QString& id, const QString& title, bool needsConversation = false) {
    return {id, title, "gearshape", std::nullopt, needsConversation};
}

// Three actions need a conversation and three do not. That is why a bare ">" lists 3 without a
// conversation and 6 with one.
std::vector<PaletteAction> someActions() {
    return {action("mail-new", "Novo e-mail"),   action("archive", "Arquivar", true),
            action("settings", "Ajustes"),       action("shortcuts", "Atalhos de teclado"),
            action("star", "Pôr estrela", true), action("turn-mine", "Marcar como Sua vez", true)};
}

// Gives each section as "title(count)", so an empty section that is still listed shows as
// "Ações(0)" and differs from one that is absent.
QStringList titles(const std::vector<PaletteSection>& sections) {
    QStringList out;
    for (const auto& s : sections)
        out.append(s.title + "(" + QString::number(s.items.size()) + ")");
    return out;
}

// The order of the members matters: the timers take the clock's address, and the palette is built
// from the source and the timers. Members are destroyed in reverse, so the palette goes first,
// while the clock and timers it was given still exist.
struct Fixture {
    ManualClock clock{QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC)};
    ManualTimers timers{&clock};
    std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>();
    std::unique_ptr<PaletteModel> palette;

    Fixture() {
        source->known = {mailAccount("acc1", "Trabalho"), mailAccount("acc2", "Casa", "outlook")};
        // Even threads go to acc1 and odd ones to acc2, five each: more than the 8 recent ones
        // listed in total, and few enough that a filter on one account shows all of its own.
        for (int i = 0; i < 10; ++i)
            source->loaded.push_back(conversation(i % 2 ? "acc2" : "acc1", "t" + QString::number(i),
                                                  "Conversa " + QString::number(i)));
        palette = std::make_unique<PaletteModel>(source, timers);
        palette->setActions(someActions());
    }
    // Moves the manual clock, so the pauses in typing are tested without real waiting and with
    // exact limits.
    void pause(int ms) { clock.advanceMs(ms); }
};

} // namespace

class PaletteTest : public QObject {
    Q_OBJECT

private slots:
    // Only a ">" in the very first place means command mode: " >x" is an ordinary search for ">x".
    // The term loses spaces, tabs and the no-break space U+00A0 at both ends but keeps line
    // breaks, and in command mode the ">" goes before the trimming, so "> café " gives "café".
    void termAndCommandMode() {
        const struct {
            QString query;
            QString term;
            bool command;
        } rows[] = {
            {"   ", "", false},
            {">", "", true},
            {">zzz", "zzz", true},
            {" >x", ">x", false},
            {"\tfatura\u00A0", "fatura", false},
            {"a\nb\n", "a\nb\n", false},
            {"> caf\u00E9 ", "caf\u00E9", true},
        };
        for (const auto& row : rows) {
            QCOMPARE(paletteTerm(row.query), row.term);
            QCOMPARE(isCommandMode(row.query), row.command);
        }
    }

    // A mark that is never closed runs to the end, so "a", U+0002, "bc" gives "a" plain and "bc"
    // marked. Two marked parts side by side stay two runs, with no empty run between them.
    void snippetsBecomeEscapedRuns() {
        const struct {
            QString snippet;
            std::vector<SnippetRun> runs;
        } rows[] = {
            {"a\u0002b\u0003c", {{"a", false}, {"b", true}, {"c", false}}},
            {"a\u0002bc", {{"a", false}, {"bc", true}}},
            {"sem marcas", {{"sem marcas", false}}},
            {"\u0002x\u0003\u0002y\u0003", {{"x", true}, {"y", true}}},
        };
        for (const auto& row : rows)
            QCOMPARE(highlightedSnippet(row.snippet), row.runs);
        // Snippets are text from mail, so the markup in them has to be escaped run by run, before
        // the palette's own span is put around the marked part. Escaping afterwards would destroy
        // that span too.
        const QString html = snippetHtml(highlightedSnippet("<img src=x> & \u0002<b>\u0003"));
        QVERIFY(!html.contains("<img"));
        QVERIFY(html.contains("&lt;img src=x&gt; &amp; "));
        QVERIFY(html.contains("&lt;b&gt;</span>"));
        QVERIFY(html.contains("font-weight:600"));
    }

    // Four hits come in and two conversations come out. The first t1 hit wins, so the last one,
    // which is not in the inbox, cannot turn the conversation into an outside one. A loaded
    // conversation gives its own title and subject; t9 is not loaded and falls back to the
    // sender's name.
    void localHitsTakeTheLoadedConversation() {
        std::vector<Conversation> loaded{conversation("acc1", "t1", "Carregada")};
        const auto hits =
            hitsFromSearch({searchHit("acc1", "t1"), searchHit("acc1", "t9", "x", false),
                            searchHit("acc1", "t1", "segunda"), searchHit("acc1", "t1", "x", false)},
                           loaded);
        QCOMPARE(hits.size(), 2u); // two hits of one conversation: the first stays
        QCOMPARE(hits[0].title, "Carregada");
        QCOMPARE(hits[0].subject, std::optional<QString>("Assunto Carregada"));
        QVERIFY(!hits[0].outside);
        QCOMPARE(hits[1].title, "Remetente");
        QVERIFY(hits[1].outside); // archived and not loaded
        QCOMPARE(hits[1].messageId, std::optional<QString>("t9-m"));
        QCOMPARE(hits[1].date, std::optional(QDateTime(QDate(2025, 3, 4), QTime(12, 30), Qt::UTC)));
        // An empty subject becomes no subject at all, so callers need to test for a value and not
        // for an empty text.
        auto noSubject = searchHit("acc1", "t8");
        noSubject.subject.clear();
        QVERIFY(!hitsFromSearch({noSubject}, {})[0].subject);
    }

    // The 26 messages make 25 conversations, of which the newest 20 stay. The extra message moves
    // s0 from oldest to first; then come s24, s23 and so on, so place n holds s(25 - n) and place
    // 19 holds s6. Grouping therefore has to come before sorting and cutting, or s0 could be lost
    // or listed twice.
    void serverHitsKeepTheNewestOfEachConversation() {
        std::vector<MailMessage> messages;
        // 25 conversations, one of them with two messages.
        for (int i = 0; i < 25; ++i)
            messages.push_back(serverMessage(
                "acc1", "s" + QString::number(i),
                QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC).addDays(i).toString(Qt::ISODate)));
        // Has no sender name, so the address becomes the title, and its body of 200 letters is
        // longer than the 160 characters a snippet keeps.
        messages.push_back(serverMessage("acc1", "s0", "2026-01-01T00:00:00Z", "", QString(200, 'z') + "\n"));
        std::vector<Conversation> loaded{conversation("acc1", "s24", "Carregada")};
        const auto hits = serverPaletteHits(messages, loaded);
        QCOMPARE(hits.size(), 20u);
        QCOMPARE(hits[0].id, "acc1:s0");       // dated by its newer message
        QCOMPARE(hits[0].title, "quem@x.org"); // no sender name, no loaded conversation
        QCOMPARE(hits[0].snippet.front().text.size(), 160);
        QCOMPARE(hits[1].title, "Carregada");
        QCOMPARE(hits[19].id, "acc1:s6");
        QVERIFY(!hits[0].outside);
    }

    // The clock stands still during the rows, so no local search is sent and no "Conversas"
    // section appears. A blank query lists 8 of the 10 loaded conversations and only the actions
    // that need none, even when there is a conversation. Command mode keeps its section at 0
    // items, while an ordinary term drops sections without a match, except the row that offers the
    // server search.
    void sectionsFollowTheTerm() {
        Fixture f;
        auto& p = *f.palette;
        const struct {
            QString query;
            bool hasConversation;
            QStringList sections;
        } rows[] = {
            {"", false, {"Recentes(8)", "Ações(3)"}},
            {"   ", true, {"Recentes(8)", "Ações(3)"}},
            {">", false, {"Ações(3)"}},
            {">", true, {"Ações(6)"}},
            {">zzz", true, {"Ações(0)"}},
            {">acoes", true, {"Ações(0)"}},
            {">ajus", false, {"Ações(1)"}},
            {"estrela", false, {"No servidor(1)"}},
            {"estrela", true, {"No servidor(1)", "Ações(1)"}},
            {"MARCAR", true, {"No servidor(1)", "Ações(1)"}},
            {"e", true, {"No servidor(1)", "Ações(4)"}},
        };
        // For "e", five of the six titles contain the letter but four actions are expected, so the
        // number is not a plain count of the titles that contain the term.
        for (const auto& row : rows) {
            p.setQuery(row.query);
            QCOMPARE(titles(p.sections(someActions(), row.hasConversation)), row.sections);
        }
        // The engine's most, 30 hits of as many conversations, are all listed: no recent or server
        // limit cuts them.
        p.setQuery("e");
        // The last row left "e" as the query, and its pause is still pending; advancing by 120 ms
        // sends that search, which back() then answers.
        f.pause(120);
        std::vector<SearchHit> thirty;
        for (int i = 0; i < 30; ++i)
            thirty.push_back(searchHit(i % 2 ? "acc2" : "acc1", "h" + QString::number(i)));
        f.source->searches.back().done(thirty);
        QCOMPARE(titles(p.sections(someActions(), true)), (QStringList{"Conversas(30)", "No servidor(1)", "Ações(4)"}));
        // The last hit has i = 29, which is odd and so belongs to acc2.
        QCOMPARE(p.sections(someActions(), true).front().items.back().hit.id, "acc2:h29");
        p.setQuery("");
        p.setAccountId("acc2");
        const auto recent = p.sections(someActions(), false).front().items;
        // Odd threads only: t1, t3, t5, t7 and t9.
        QCOMPARE(recent.size(), 5u);
        QCOMPARE(recent.front().hit.accountId, "acc2");
        // An account the model does not know is left out.
        f.source->known = {mailAccount("acc1", "Trabalho")};
        // The filter is still acc2, which the source no longer knows, so the recent section has no
        // items left and disappears.
        QCOMPARE(titles(p.sections(someActions(), false)), (QStringList{"Ações(3)"}));
    }

    // Each change of the query starts the 120 ms pause again. The keys come at 0, 100 and 200 ms,
    // so nothing is sent until 320 ms, and then only "fat". An answer counts only if it belongs to
    // the latest request, which keeps a slow, older one from replacing newer results.
    void oneSearchPerPauseAndOnlyTheLatestAnswerLands() {
        Fixture f;
        auto& p = *f.palette;
        QSignalSpy active(&p, &PaletteModel::activeChanged);
        p.setQuery("f");
        QCOMPARE(p.active(), std::optional(0));
        // True from the first letter, before a request exists, so the list does not claim that
        // nothing was found during the pause.
        QVERIFY(p.searching());
        f.pause(100);
        p.setQuery("fa");
        f.pause(100);
        p.setQuery("fat");
        QCOMPARE(f.source->searches.size(), 0u);
        f.pause(120);
        QCOMPARE(f.source->searches.size(), 1u);
        QCOMPARE(f.source->searches[0].term, "fat");
        QCOMPARE(f.source->searches[0].accountId, std::nullopt);
        // Typing on: the older answer arrives after the newer query and is dropped.
        p.setQuery("fatu");
        f.pause(120);
        QCOMPARE(f.source->searches.size(), 2u);
        f.source->searches[0].done(std::vector<SearchHit>{searchHit("acc1", "old")});
        QVERIFY(p.hits().empty());
        // Dropping the old answer must not end the waiting either: the search for "fatu" is still
        // open.
        QVERIFY(p.searching());
        // Both hits are kept in hits(), but the sections leave out the one whose account, "ghost",
        // is unknown.
        f.source->searches[1].done(std::vector<SearchHit>{searchHit("acc1", "new"), searchHit("ghost", "x")});
        QVERIFY(!p.searching());
        QCOMPARE(p.hits().size(), 2u);
        QCOMPARE(titles(p.currentSections()), (QStringList{"Conversas(1)", "No servidor(1)"}));
        // The same value again neither resets the selection nor searches.
        p.setActive(1);
        p.setQuery("fatu");
        QCOMPARE(p.active(), std::optional(1));
        f.pause(500);
        QCOMPARE(f.source->searches.size(), 2u);
        // A failure: empty hits and the failure's text, until the next change.
        p.setAccountId("acc1");
        // A new filter counts as a change even with the same text: the selection goes back to the
        // start and a search is sent after the pause.
        QCOMPARE(p.active(), std::optional(0));
        f.pause(120);
        QCOMPARE(f.source->searches.back().accountId, std::optional<QString>("acc1"));
        f.source->searches.back().done(std::unexpected(OperationFailure::command("not_connected")));
        QVERIFY(p.failed());
        QVERIFY(p.hits().empty());
        QCOMPARE(p.emptyText(), "Não foi possível buscar agora. Tente de novo.");
        p.setQuery("");
        // With an empty query nothing is selected, although recent conversations are listed.
        // Clearing the field also removes the failure and leaves no search pending.
        QCOMPARE(p.active(), std::nullopt);
        QVERIFY(!p.failed());
        QVERIFY(!p.searching());
    }

    // An empty success and a failure both leave the list without hits; only the text tells them
    // apart. Here it quotes the term, where a failure asks the user to try again.
    void withoutAClientNoHitsAndNoFailure() {
        Fixture f;
        f.palette->setQuery("x");
        f.pause(120);
        f.source->searches.back().done(std::vector<SearchHit>{});
        QVERIFY(!f.palette->failed());
        QCOMPARE(f.palette->emptyText(), "Nada encontrado para “x”.");
    }

    // The server search runs only when asked for, without a pause, and its result belongs to the
    // term it was started with. The test walks through its states in order: running, answered,
    // kept, dropped and failed.
    void serverSearchStates() {
        Fixture f;
        auto& p = *f.palette;
        p.setQuery("contrato");
        f.pause(120);
        f.source->searches.back().done(std::vector<SearchHit>{searchHit("acc1", "t0")});
        p.searchServer();
        p.searchServer(); // a second opening while it runs does nothing
        QCOMPARE(f.source->serverSearches.size(), 1u);
        QVERIFY(p.serverSearching());
        // While the search runs the section still has one row, the one that started it. After the
        // answer it again shows a count of 1, which is why the hit's id is checked there as well.
        QCOMPARE(titles(p.currentSections()), (QStringList{"Conversas(1)", "No servidor(1)"}));
        ServerSearchReply reply;
        reply.messages = {serverMessage("acc1", "t0", "2025-03-01T00:00:00Z"),
                          serverMessage("acc1", "s1", "2025-03-02T00:00:00Z")};
        // Failed accounts are shown by name: acc2 becomes "Casa", and "gone", which no account
        // has, is skipped.
        reply.failed = {"acc2", "gone"};
        f.source->serverSearches[0].done(reply);
        QVERIFY(!p.serverSearching());
        QCOMPARE(p.serverFailed(), QStringList{"Casa"});
        // The conversation listed locally is not repeated.
        auto sections = p.currentSections();
        QCOMPARE(titles(sections), (QStringList{"Conversas(1)", "No servidor(1)"}));
        QCOMPARE(sections[1].items[0].hit.id, "acc1:s1");
        // Spaces around the same term keep the result; a filter change keeps it too.
        p.setQuery("  contrato ");
        p.setAccountId("acc1");
        QCOMPARE(p.serverTerm(), std::optional<QString>("contrato"));
        // A different term while a search runs: nothing reset, the answer dropped.
        p.setQuery("outro");
        // A different term forgets the finished result at once, before any new search is started.
        QVERIFY(!p.serverTerm());
        p.searchServer();
        p.setQuery("terceiro");
        // The answer for "outro" comes when the field already says "terceiro". It ends the running
        // state but leaves no hits, and the section offers the search again, now for the new term.
        f.source->serverSearches[1].done(reply);
        QVERIFY(!p.serverSearching());
        QCOMPARE(p.serverTerm(), std::optional<QString>("outro"));
        QCOMPARE(p.serverHits().size(), 0u);
        QCOMPARE(titles(p.currentSections()).last(), "No servidor(1)");
        QCOMPARE(p.currentSections().back().items[0].kind, PaletteItem::Kind::serverSearch);
        // A failure names every account, filter or not, and shows no section.
        p.searchServer();
        f.source->serverSearches[2].done(std::unexpected(OperationFailure::command("not_connected")));
        // Both accounts are named although the filter is still acc1.
        QCOMPARE(p.serverFailed(), (QStringList{"Trabalho", "Casa"}));
        for (const auto& s : p.currentSections())
            QVERIFY(s.title != serverTitle);
    }

    // The line of failed accounts travels on the header row of the server section. The one message
    // in the reply gives that section something to list; the failed search in the test above,
    // which had no hits, showed no section at all.
    void failedAccountsAreListedInOneLine() {
        Fixture f;
        auto& p = *f.palette;
        p.setQuery("x");
        p.searchServer();
        ServerSearchReply reply;
        reply.messages = {serverMessage("acc1", "s1", "2025-03-02T00:00:00Z")};
        reply.failed = {"acc1", "acc2"};
        f.source->serverSearches[0].done(reply);
        QString line;
        for (const auto& row : p.rows())
            if (row.toMap()["title"] == serverTitle)
                line = row.toMap()["failedLine"].toString();
        // If no header matched, the line would still be empty and this comparison would fail.
        QCOMPARE(line, "Sem resposta de Trabalho e Casa");
    }

    // Return right after typing runs what the typed words name: the selection starts on the first
    // conversation or action, and the server search only when nothing else is listed.
    void theSelectionStartsOnWhatOpens() {
        // Items are numbered across sections. For "novo e-mail" the server row is item 0 and the
        // action item 1, so the start is 1; once hits arrive their section comes first and the
        // start becomes 0. With "zzz" the server row is the only item, so it is taken.
        Fixture f;
        auto& p = *f.palette;
        QSignalSpy runs(&p, &PaletteModel::actionRun);
        QSignalSpy opened(&p, &PaletteModel::hitOpened);
        const struct {
            QString query;
            std::optional<std::vector<SearchHit>> hits; // the local answer, when it arrives
            int active;
            PaletteItem::Kind kind;
        } rows[] = {
            {"novo e-mail", std::nullopt, 1, PaletteItem::Kind::action},
            {"novo e-mail", std::vector<SearchHit>{}, 1, PaletteItem::Kind::action},
            // Hits that come after the typing take the start: the first of them.
            {"novo e-mail", std::vector<SearchHit>{searchHit("acc1", "t1"), searchHit("acc2", "t2")}, 0,
             PaletteItem::Kind::conversation},
            {"zzz", std::vector<SearchHit>{}, 0, PaletteItem::Kind::serverSearch},
            {">ajus", std::nullopt, 0, PaletteItem::Kind::action},
        };
        for (const auto& row : rows) {
            // Three rows in a row use the same text, and setting an unchanged query does nothing.
            // Clearing it first makes each row count as new typing, with a fresh selection and a
            // fresh search.
            p.setQuery("");
            p.setQuery(row.query);
            // Rows without an answer are checked as they stand right after the typing, with the
            // pause still pending.
            if (row.hits) {
                f.pause(120);
                f.source->searches.back().done(*row.hits);
            }
            QCOMPARE(p.active(), std::optional(row.active));
            QCOMPARE(p.items()[std::size_t(row.active)].kind, row.kind);
        }
        // One Return after typing runs the action.
        p.setQuery("");
        p.setQuery("novo e-mail");
        f.pause(120);
        f.source->searches.back().done(std::vector<SearchHit>{});
        p.handleKey(Qt::Key_Return);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.takeFirst().at(0).toString(), "mail-new");
        QVERIFY(f.source->serverSearches.empty());
        // A selection the keys moved stays where they put it when the answer comes.
        p.setQuery("novo");
        // "novo" starts on the action at 1 and Up moves to the server row at 0. An untouched
        // selection would be at 1 after the empty answer, so staying at 0 shows that the user's
        // move is respected.
        p.handleKey(Qt::Key_Up);
        QCOMPARE(p.active(), std::optional(0));
        f.pause(120);
        f.source->searches.back().done(std::vector<SearchHit>{});
        QCOMPARE(p.active(), std::optional(0));
        QCOMPARE(p.items()[0].kind, PaletteItem::Kind::serverSearch);
    }

    void keysMoveWrapAndOpen() {
        Fixture f;
        auto& p = *f.palette;
        QSignalSpy closes(&p, &PaletteModel::closeRequested);
        QSignalSpy runs(&p, &PaletteModel::actionRun);
        QSignalSpy opened(&p, &PaletteModel::hitOpened);
        // No items: nothing selected, Return does nothing, Escape closes.
        p.setQuery(">zzz");
        // The result tells whether the key was taken, not whether it did something: Down and
        // Return are taken even with an empty list, so they do not go on to the text field.
        QVERIFY(p.handleKey(Qt::Key_Down));
        QCOMPARE(p.active(), std::nullopt);
        QVERIFY(p.handleKey(Qt::Key_Return));
        QCOMPARE(closes.size(), 0);
        QVERIFY(p.handleKey(Qt::Key_Escape));
        QCOMPARE(closes.size(), 1);
        // Five items, nothing selected.
        p.setActions({action("a1", "Um"), action("a2", "Dois"), action("a3", "Tres"), action("a4", "Quatro"),
                      action("a5", "Cinco")});
        p.setQuery(">");
        p.setActive(std::nullopt);
        QCOMPARE(p.itemCount(), 5);
        // From no selection, Down goes to the first item and Up to the last. From the ends both
        // wrap: 4 goes down to 0, and 0 goes up to 4.
        p.handleKey(Qt::Key_Down);
        QCOMPARE(p.active(), std::optional(0));
        p.setActive(std::nullopt);
        QCOMPARE(p.rowOfActive(), -1);
        p.handleKey(Qt::Key_Up);
        QCOMPARE(p.active(), std::optional(4));
        p.handleKey(Qt::Key_Down);
        QCOMPARE(p.active(), std::optional(0));
        p.handleKey(Qt::Key_Up);
        QCOMPARE(p.active(), std::optional(4));
        // The pointer and the keys share one selection, so Down after hovering over item 2 gives
        // 3.
        p.hover(2);
        p.handleKey(Qt::Key_Down);
        QCOMPARE(p.active(), std::optional(3));
        // Rows count headers and items do not: item 3 lies after one header and is row 4. Without
        // a selection the row is -1.
        QCOMPARE(p.rowOfActive(), 4); // under the section's header
        p.handleKey(Qt::Key_Enter);   // keypad Enter
        QCOMPARE(closes.size(), 2);
        QCOMPARE(runs.takeFirst().at(0).toString(), "a4");
        // The list shrank below the selection: Return does nothing.
        p.setActive(4);
        p.setActions({action("a1", "Um")});
        // The selection may point past the end after the actions change, so opening has to check
        // the index against the current items.
        p.handleKey(Qt::Key_Return);
        QCOMPARE(runs.size(), 0);
        // A conversation: the palette closes, then the hit goes to the window.
        p.setQuery("");
        p.openAt(0);
        QCOMPARE(closes.size(), 3);
        // The loaded conversations all have the same date, and the first one loaded, t0, heads the
        // recent list.
        QCOMPARE(opened.takeFirst().at(0).toString(), "acc1:t0");
        // The server-search row keeps the palette open.
        p.setQuery("algo");
        // Taken before opening, since starting the search may change what the rows hold.
        const auto items = p.items();
        p.openAt(0);
        QCOMPARE(items[0].kind, PaletteItem::Kind::serverSearch);
        QCOMPARE(closes.size(), 3);
        QVERIFY(p.serverSearching());
        // Letters are not taken, so they can reach the field as typing.
        QVERIFY(!p.handleKey(Qt::Key_A));
    }

    void accountRowAndGmailButtons() {
        Fixture f;
        auto& p = *f.palette;
        // One chip for all accounts and one for each of the two. The first is the selected one
        // while there is no filter.
        QCOMPARE(p.accountChips().size(), 3);
        QVERIFY(p.accountChips()[0].toMap()["selected"].toBool());
        p.chooseAccount("acc1");
        QCOMPARE(p.accountId(), std::optional<QString>("acc1"));
        p.chooseAccount("acc1"); // the selected chip again: all accounts
        QCOMPARE(p.accountId(), std::nullopt);
        QSignalSpy changes(&p, &PaletteModel::accountIdChanged);
        // The empty id stands for all accounts, which is already the choice, so no change may be
        // announced.
        p.chooseAccount("");
        QCOMPARE(changes.size(), 0);
        p.setQuery(">");
        // Command mode lists only actions, so there is nothing for an account filter to act on.
        // With a single account there is nothing to choose between either.
        QVERIFY(p.accountChips().isEmpty());
        p.setQuery("");
        f.source->known = {mailAccount("acc1", "Trabalho")};
        QVERIFY(p.accountChips().isEmpty());
        f.source->snapshot = false;
        QVERIFY(p.accountChips().isEmpty());

        f.source->snapshot = true;
        // Both Gmail kinds, signed in either way, get a button and Outlook does not. The buttons
        // follow the filter: two for all accounts, none for o1 and one for g1.
        f.source->known = {mailAccount("g1", "Pessoal", "gmail"), mailAccount("o1", "Firma", "outlook"),
                           mailAccount("g2", "Senha", "gmail_password")};
        QVERIFY(p.gmailButtons().isEmpty()); // no term: the explanation only
        p.setQuery("fatura");
        QCOMPARE(p.gmailButtons().size(), 2);
        QCOMPARE(p.gmailButtons()[1].toMap()["label"].toString(), "Buscar no Gmail de Senha");
        p.setAccountId("o1");
        QVERIFY(p.gmailButtons().isEmpty());
        p.setAccountId("g1");
        QCOMPARE(p.gmailButtons().size(), 1);
        p.openGmailSearch("g1");
        QCOMPARE(f.source->opened.back().toString(QUrl::FullyEncoded),
                 "https://mail.google.com/mail/?authuser=g1@x.org#search/fatura");
    }

    // The list model behind the view: only what changed is removed, inserted or updated.
    void theRowModelChangesOnlyWhatChanged() {
        // A header is recognised by its title and an item by its id; the spinner and an item's
        // title are content. A change of content is therefore an update of the same row and not a
        // removal and an insertion.
        auto header = [](const QString& title, bool spinner = false) {
            return QVariant(QVariantMap{{"kind", "header"}, {"title", title}, {"spinner", spinner}});
        };
        auto item = [](const QString& id, const QString& title = "t") {
            return QVariant(QVariantMap{{"kind", "conversation"}, {"id", id}, {"title", title}});
        };
        const QVariantList start{header("Conversas"), item("c:a"), item("c:b"), header("Ações"), item("a:x")};
        const struct {
            const char* name;
            // The expected changes follow from the rows shared at both ends. Removing c:b keeps
            // two rows before it and two after it, so only row 2 goes. In "everything replaced"
            // the "Ações" header is in both lists but at neither end, so rows 0 to 4 go and rows 0
            // to 1 come.
            QVariantList next;
            QList<int> removed;  // first row of each removal, then its last
            QList<int> inserted; // likewise
            QList<int> updated;
        } rows[] = {
            {"the same rows", start, {}, {}, {}},
            {"a spinner on a header",
             {header("Conversas", true), item("c:a"), item("c:b"), header("Ações"), item("a:x")},
             {},
             {},
             {0}},
            {"a row's content",
             {header("Conversas"), item("c:a"), item("c:b", "novo"), header("Ações"), item("a:x")},
             {},
             {},
             {2}},
            {"a row inserted in the middle",
             {header("Conversas"), item("c:a"), item("c:n"), item("c:b"), header("Ações"), item("a:x")},
             {},
             {2, 2},
             {}},
            {"rows removed",
             {header("Conversas"), item("c:a"), header("Ações"), item("a:x")},
             {2, 2},
             {},
             {}},
            {"everything replaced", {header("Ações"), item("a:y")}, {0, 4}, {0, 1}, {}},
            {"emptied", {}, {0, 4}, {}, {}},
        };
        for (const auto& row : rows) {
            PaletteRowModel model;
            // Filled before the spies exist, so the first insertion is not counted.
            model.update(start);
            QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
            QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
            QSignalSpy updated(&model, &QAbstractItemModel::dataChanged);
            QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
            model.update(row.next);
            QCOMPARE(model.rows(), row.next);
            // Both signals carry the parent first and then the first and last row, so each change
            // adds two numbers to the list.
            auto spans = [](const QSignalSpy& spy) {
                QList<int> out;
                for (const auto& args : spy)
                    out << args.at(1).toInt() << args.at(2).toInt();
                return out;
            };
            QVERIFY2(spans(removed) == row.removed, row.name);
            QVERIFY2(spans(inserted) == row.inserted, row.name);
            QList<int> changed;
            for (const auto& args : updated)
                changed << args.at(0).toModelIndex().row();
            QVERIFY2(changed == row.updated, row.name);
            // A reset would give the right rows too, but views would have to rebuild everything,
            // losing what they keep for each row.
            QCOMPARE(reset.size(), 0);
            for (int i = 0; i < model.rowCount(); ++i)
                QCOMPARE(model.data(model.index(i), PaletteRowModel::RowRole), row.next[i]);
        }
    }

    // The chips and Gmail's buttons are announced only when they change, not with every row.
    void chipsAreAnnouncedOnlyWhenTheyChange() {
        Fixture f;
        auto& p = *f.palette;
        QSignalSpy chips(&p, &PaletteModel::chipsChanged);
        QSignalSpy buttons(&p, &PaletteModel::gmailButtonsChanged);
        p.setQuery("f");
        QCOMPARE(int(chips.size()), 0);            // a term leaves the chips as they were
        // The count is remembered instead of fixed, since what matters is that further letters add
        // nothing to it: the buttons depend on there being a term, not on its text.
        const int afterTerm = int(buttons.size()); // the Gmail buttons came with the term
        p.setQuery("fa");
        p.setQuery("fat");
        QCOMPARE(int(chips.size()), 0);
        QCOMPARE(int(buttons.size()), afterTerm);
        p.chooseAccount("acc1");
        // The chips now differ in which one is selected; clearing the query afterwards leaves them
        // alone.
        QCOMPARE(int(chips.size()), 1);
        p.setQuery("");
        QCOMPARE(int(chips.size()), 1);
    }

    // The term is encoded as UTF-8, so "é" becomes %C3%A9 and a space %20. In the account's
    // address "+" has to become %2B, because a bare plus in a query can be read as a space.
    void gmailAddresses() {
        const struct {
            QString term;
            QString address;
            QString url;
        } rows[] = {
            {"café com leite", "a@x.org",
             "https://mail.google.com/mail/?authuser=a@x.org#search/caf%C3%A9%20com%20leite"},
            {"-.@", "a@x.org", "https://mail.google.com/mail/?authuser=a@x.org#search/-.%40"},
            {"", "a@x.org", "https://mail.google.com/mail/?authuser=a@x.org#search/"},
            {"x", "a+b@x.org", "https://mail.google.com/mail/?authuser=a%2Bb@x.org#search/x"},
        };
        for (const auto& row : rows)
            QCOMPARE(gmailSearchUrl(row.term, row.address).toString(QUrl::FullyEncoded), row.url);
        // The fragment as written, before QUrl decodes the unreserved escapes.
        QCOMPARE(gmailSearchFragment("-.@"), "search/%2D%2E%40");
        QCOMPARE(gmailSearchFragment("café com leite"), "search/caf%C3%A9%20com%20leite");
        QCOMPARE(gmailSearchFragment(""), "search/");
    }

    void theMonitorTakesTheFiveKeysFromAnyWindowWhileActive() {
        Fixture f;
        auto& p = *f.palette;
        p.setQuery(">zzz"); // no items: Return opens nothing, only Escape closes
        QSignalSpy closes(&p, &PaletteModel::closeRequested);
        QWindow main, other;
        // Records the key presses that get through to a window. A press the monitor takes never
        // arrives here, so the list is the proof of what was let pass.
        struct Seen : QObject {
            QList<int> keys;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress)
                    keys.append(static_cast<QKeyEvent*>(e)->key());
                return false;
            }
        } seen;
        main.installEventFilter(&seen);
        other.installEventFilter(&seen);
        PaletteKeyMonitor monitor;
        monitor.setPalette(&p);
        monitor.setActive(true);
        auto press = [](QWindow& w, int key, Qt::KeyboardModifiers mods = {}, bool repeat = false) {
            QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
            // sendEvent delivers before it returns, so results can be checked on the next line and
            // the event may live on the stack.
            QCoreApplication::sendEvent(&w, &e);
        };
        const int taken[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_Enter};
        // Four keys with three sets of modifiers, all as auto-repeat, make 12 presses, and neither
        // modifiers nor repetition may let one through.
        for (int key : taken)
            for (auto mods : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier),
                              Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier)})
                press(main, key, mods, true);
        QVERIFY(seen.keys.isEmpty());
        for (int key : {Qt::Key_A, Qt::Key_1, Qt::Key_Left, Qt::Key_Right, Qt::Key_Tab, Qt::Key_Delete,
                        Qt::Key_Backspace})
            press(main, key);
        QCOMPARE(seen.keys.size(), 7);
        // Sent to the second window and with Shift held: the monitor is not bound to one window.
        // The close request comes once and the list stays at 7.
        press(other, Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(closes.size(), 1);
        QCOMPARE(seen.keys.size(), 7);
        // Switched off, the monitor lets even its own keys pass: the two presses raise the list
        // from 7 to 9 and the palette is not asked to close.
        monitor.setActive(false);
        press(main, Qt::Key_Escape);
        press(main, Qt::Key_Down);
        QCOMPARE(closes.size(), 1);
        QCOMPARE(seen.keys.size(), 9);
    }
};

} // namespace corvella::app::test

// The platform has to be in the environment before the application object is made, because Qt
// picks its platform plugin then; "offscreen" lets the windows of the monitor test exist without a
// display. The time zone and locale are fixed so that results do not depend on the machine.
int runPaletteTests(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "America/Sao_Paulo");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    corvella::app::test::PaletteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PaletteTest.moc"
