// Newsletter subscriptions: the texts each record shows, the volume note, and the store's requests
// against the scripted engine.

#include "model/session/Subscription.h"
#include "organize/SubscriptionStore.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

// Builds a complete record, with the nullable fields present as null. Tests change single keys on
// the returned object before scripting it. Each record counts one message in the last 30 days,
// which the subtitle sums rely on.
Json subscription(const std::string& key, const std::string& account = "acc1") {
    return {{"accountId", account},
            {"key", key},
            {"listId", nullptr},
            {"listName", "Boletim"},
            {"sender", "Loja"},
            {"senderAddress", "news@loja.example"},
            {"total", 3},
            {"last30Days", 1},
            {"lastAt", "2025-03-04T18:00:00Z"},
            {"threads", Json::array()},
            {"oneClick", true},
            {"mailto", false},
            {"page", nullptr},
            {"organized", false},
            {"notNewsletter", false},
            {"unsubscribeState", nullptr},
            {"unsubscribeMethod", nullptr},
            {"unsubscribeAt", nullptr},
            {"unsubscribeDetail", nullptr}};
}

// Parentheses are deliberate in Json(items): with braces, nlohmann may read the vector as an
// initializer list and put the array inside another array.
std::string list(std::vector<Json> items) {
    return Json(items).dump();
}

// Sets just the two fields that the status rows vary; an empty optional means that the record
// carries no such value.
Subscription with(std::optional<QString> state, std::optional<QString> detail) {
    Subscription s;
    s.unsubscribeState = std::move(state);
    s.unsubscribeDetail = std::move(detail);
    return s;
}

} // namespace

// The first tests check texts and choices on plain values. The rest connect a SubscriptionStore to
// a started model with setAppModel, script a reply, load, and then act on the loaded items.
// Replies are scripted before the call that uses them, including those for reloads the store
// starts itself.
class SubscriptionsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and data row. The tests that count calls or expect none need the
    // record to start empty.
    void init() { scripted::reset(); }

    void statusTexts_data() {
        QTest::addColumn<QString>("state");  // "" none
        QTest::addColumn<QString>("detail"); // "" none
        QTest::addColumn<QString>("text");   // "" none
        // A detail without a state shows nothing: the state decides whether there is a text at
        // all.
        QTest::newRow("none") << ""
                              << "timeout"
                              << "";
        // The in_progress detail replaces the usual text for uncertain instead of being appended
        // to it.
        QTest::newRow("in progress") << "uncertain"
                                     << "in_progress"
                                     << "Pedindo descadastro…";
        QTest::newRow("requested never shows a detail") << "requested"
                                                        << "timeout"
                                                        << "Descadastro solicitado";
        // The status code is taken from the detail: "http_503" yields 503 in the text.
        QTest::newRow("refused by the site") << "failed"
                                             << "http_503"
                                             << "Descadastro recusado · o site respondeu 503";
        // Exactly three digits are accepted after "http_". Four digits, or a letter among them as
        // in the next row, fall back to the unknown reason.
        QTest::newRow("four digits") << "failed"
                                     << "http_5033"
                                     << "Descadastro recusado · motivo desconhecido";
        QTest::newRow("letters") << "failed"
                                 << "http_5x3"
                                 << "Descadastro recusado · motivo desconhecido";
        // Without a detail the separator is dropped too, so the text doesn't end in a dangling
        // dot.
        QTest::newRow("failed without detail") << "failed"
                                               << ""
                                               << "Descadastro recusado";
        QTest::newRow("uncertain") << "uncertain"
                                   << "network"
                                   << "Sem confirmação do descadastro · a conexão caiu no meio";
        QTest::newRow("rejected") << "failed"
                                  << "rejected"
                                  << "Descadastro recusado · o servidor recusou o e-mail";
        QTest::newRow("opened") << "opened"
                                << ""
                                << "Página de descadastro aberta";
        // A state with no wording of its own reads like "opened", and its detail isn't shown.
        QTest::newRow("another word") << "later"
                                      << "x"
                                      << "Página de descadastro aberta";
    }
    void statusTexts() {
        QFETCH(QString, state);
        QFETCH(QString, detail);
        QFETCH(QString, text);
        // Empty table cells become missing values here, so the rows can describe an absent state
        // or detail with "".
        const auto s = with(state.isEmpty() ? std::nullopt : std::optional(state),
                            detail.isEmpty() ? std::nullopt : std::optional(detail));
        QCOMPARE(s.statusText().value_or(QString()), text);
    }

    // The fields are filled from the weakest to the strongest: address, then sender, then list
    // name. Each new one must take over the display name.
    void names() {
        Subscription s;
        s.senderAddress = "a@b.c";
        // An empty list name must be passed over, or the row would show a blank title.
        s.listName = QString();
        QCOMPARE(s.displayName(), QStringLiteral("a@b.c"));
        s.sender = "Loja";
        QCOMPARE(s.displayName(), QStringLiteral("Loja"));
        s.listName = QStringLiteral("Boletim");
        QCOMPARE(s.displayName(), QStringLiteral("Boletim"));
    }

    // One-click comes first, then mail, then the page, and each row removes the stronger choices
    // to expose the next.
    void offers_data() {
        QTest::addColumn<bool>("oneClick");
        QTest::addColumn<bool>("mailto");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("offer");
        QTest::newRow("one-click before everything") << true << true << "https://x.example/u"
                                                     << "oneClick";
        QTest::newRow("mail") << false << true << "https://x.example/u"
                              << "mailto";
        QTest::newRow("page") << false << false << "https://x.example/u?a=1"
                              << "page";
        QTest::newRow("not an address") << false << false << "descadastre-se aqui"
                                        << "";
        // The scheme alone isn't enough: an address without a host gives no offer.
        QTest::newRow("no host") << false << false << "https://"
                                 << "";
        QTest::newRow("nothing") << false << false << ""
                                 << "";
    }
    void offers() {
        QFETCH(bool, oneClick);
        QFETCH(bool, mailto);
        QFETCH(QString, page);
        QFETCH(QString, offer);
        Subscription s;
        s.oneClick = oneClick;
        s.mailto = mailto;
        // An empty cell leaves page unset, so the last row tests a record without a page and not
        // one with an empty address.
        if (!page.isEmpty())
            s.page = page;
        QCOMPARE(s.offer().value_or(QString()), offer);
    }

    void volumeNotes() {
        // A fixed time in UTC keeps the day counts below independent of when the test runs.
        const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
        // Varies just the start of the history; the account and the two counts stay the same in
        // each case.
        auto coverage = [](std::optional<QString> since) {
            return std::optional(Coverage{"acc1", 10, 5, std::move(since)});
        };
        QCOMPARE(volumeNote(std::nullopt, now),
                 QStringLiteral("Ainda não há histórico suficiente para medir o volume."));
        // Coverage without a start date reads the same as no coverage at all.
        QCOMPARE(volumeNote(coverage(std::nullopt), now),
                 QStringLiteral("Ainda não há histórico suficiente para medir o volume."));
        // From 23 February to 5 March 2025 is ten days, less than the 30-day window, so the note
        // warns that the volume may be incomplete.
        const QString tenDays = volumeNote(coverage(QStringLiteral("2025-02-23T12:00:00Z")), now);
        QVERIFY2(tenDays.startsWith("O histórico neste computador começa em "), qPrintable(tenDays));
        // Only the day and the year are checked, which leaves the written form of the month and
        // the order of the parts free.
        QVERIFY2(tenDays.contains("23") && tenDays.contains("2025"), qPrintable(tenDays));
        QVERIFY(tenDays.endsWith("; o volume pode estar incompleto."));
        // From 24 January to 5 March is 40 days, so the whole window is covered.
        QCOMPARE(volumeNote(coverage(QStringLiteral("2025-01-24T12:00:00Z")), now),
                 QStringLiteral("O histórico neste computador cobre os últimos 30 dias."));
        // A start date that can't be read gets the covered text, not the one for missing history.
        QCOMPARE(volumeNote(coverage(QStringLiteral("ontem")), now),
                 QStringLiteral("O histórico neste computador cobre os últimos 30 dias."));
    }

    // The two nouns take their number independently, and zero takes the plural: two subscriptions
    // without messages read "2 inscrições · 0 mensagens". Before any list exists the subtitle is
    // empty.
    void subtitles() {
        QCOMPARE(subscriptionsSubtitle(std::nullopt), QString());
        Subscription one;
        one.last30Days = 1;
        QCOMPARE(subscriptionsSubtitle(std::vector{one}),
                 QStringLiteral("1 inscrição · 1 mensagem em 30 dias"));
        Subscription none;
        QCOMPARE(subscriptionsSubtitle(std::vector{none, none}),
                 QStringLiteral("2 inscrições · 0 mensagens em 30 dias"));
    }

    void loadsAndKeepsTheListOnFailure() {
        Harness h;
        startWith(h, twoConversations());
        SubscriptionStore store;
        store.setAppModel(h.model.get());
        QVERIFY(!store.loaded());
        scripted::script("mail_subscriptions", scripted::answer(list({subscription("list:a")})));
        Done loaded;
        store.load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        QVERIFY(store.loaded() && !store.failed());
        // The id joins account and key with a bar, so the same list under two accounts gives two
        // different ids. Other tests pass ids in this form.
        QCOMPARE(store.items()->front().id(), QStringLiteral("acc1|list:a"));
        scripted::script("mail_subscriptions", scripted::commandFailure("storage_failed"));
        Done failed;
        store.load(failed.callback());
        QTRY_VERIFY(failed.called);
        // A failed load sets the flag but leaves the earlier items in place, so both have to be
        // checked.
        QVERIFY(store.failed());
        QCOMPARE(store.items()->size(), size_t(1));
        // A list without an account in the model has no row; its counts still go into the subtitle.
        scripted::script("mail_subscriptions",
                         scripted::answer(list({subscription("list:a"), subscription("list:b", "gone")})));
        Done again;
        store.load(again.callback());
        QTRY_VERIFY(again.called);
        // The next good load clears the failure flag left by the previous one.
        QVERIFY(!store.failed());
        // items() holds both records, while itemsValue() has a row just for acc1. The subtitle
        // counts the full list, one message from each record.
        QCOMPARE(store.itemsValue().size(), 1);
        QCOMPARE(store.subtitle(), QStringLiteral("2 inscrições · 2 mensagens em 30 dias"));
    }

    void markingSendsTheOtherFlagAsNull() {
        Harness h;
        startWith(h, twoConversations());
        SubscriptionStore store;
        store.setAppModel(h.model.get());
        scripted::script("mail_subscriptions", scripted::answer(list({subscription("list:a")})));
        // The mark command answers with conversations, not subscriptions, so the store has to ask
        // for the list again to show the new flags. That is why a second list reply is scripted.
        scripted::script("mail_subscription_mark", scripted::answer(twoConversations().dump()));
        scripted::script("mail_subscriptions", scripted::answer(list({subscription("list:a")})));
        Done loaded;
        store.load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        Done marked;
        store.mark(store.items()->front(), true, std::nullopt, marked.callback());
        QTRY_VERIFY(marked.called);
        const QJsonObject sent = lastArgs("mail_subscription_mark");
        QCOMPARE(sent.value("organized").toBool(), true);
        // The flag that wasn't chosen is sent as an explicit null, so the key must be present and
        // not merely left out.
        QVERIFY(sent.contains("notNewsletter") && sent.value("notNewsletter").isNull());
        QCOMPARE(callsOf("mail_subscriptions").size(), size_t(2)); // reloaded
    }

    void aFailedUnsubscribeReloadsAndFreesTheSlot() {
        Harness h;
        startWith(h, twoConversations());
        SubscriptionStore store;
        store.setAppModel(h.model.get());
        scripted::script("mail_subscriptions", scripted::answer(list({subscription("list:a")})));
        Done loaded;
        store.load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        // Attached after the first load, so it counts just the changes caused by the unsubscribe
        // and its reload.
        QSignalSpy failedChanges(&store, &SubscriptionStore::failedChanged);
        // The reply is valid JSON but not a list, so it counts as a failure. Holding it back keeps
        // the request pending while working() is checked.
        scripted::script("mail_unsubscribe", scripted::held(scripted::answer("{\"not\":\"a list\"}")));
        auto reloaded = subscription("list:a");
        reloaded["unsubscribeState"] = "failed";
        scripted::script("mail_subscriptions", scripted::answer(list({reloaded})));
        Done done;
        store.unsubscribe(store.items()->front(), "oneClick", done.callback());
        // The slot is taken before unsubscribe returns, so a view can show the item as busy
        // without waiting for the engine.
        QCOMPARE(store.working(), std::optional<QString>("acc1|list:a"));
        // Wait until the request has reached the scripted engine; before that there is no held
        // reply to release.
        QTRY_COMPARE(scripted::heldCount("mail_unsubscribe"), 1);
        QVERIFY(scripted::release("mail_unsubscribe"));
        QTRY_VERIFY(done.called);
        QCOMPARE(failedChanges.count(), 2); // set, then cleared by the reload
        QVERIFY(!store.failed());
        QVERIFY(!store.working());
        // The failed state comes from the reloaded record, since the unsubscribe reply itself held
        // nothing usable.
        QCOMPARE(store.items()->front().unsubscribeState, std::optional<QString>("failed"));
        QCOMPARE(lastArgs("mail_unsubscribe").value("method").toString(), QStringLiteral("oneClick"));
    }

    // The store remembers one working id, not one per request. Both requests still go out and both
    // callbacks run, but working() can't tell that a second one is pending.
    void overlappingRequestsShareOneSlot() {
        Harness h;
        startWith(h, twoConversations());
        SubscriptionStore store;
        store.setAppModel(h.model.get());
        scripted::script("mail_subscriptions",
                         scripted::answer(list({subscription("list:a"), subscription("list:b")})));
        Done loaded;
        store.load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        // Both held replies carry the same list, so the result doesn't depend on which request is
        // released first.
        auto first = subscription("list:a");
        first["unsubscribeState"] = "requested";
        scripted::script("mail_unsubscribe",
                         scripted::held(scripted::answer(list({first, subscription("list:b")}))));
        scripted::script("mail_unsubscribe",
                         scripted::held(scripted::answer(list({first, subscription("list:b")}))));
        Done a, b;
        store.unsubscribe((*store.items())[0], "oneClick", a.callback());
        store.unsubscribe((*store.items())[1], "oneClick", b.callback());
        QCOMPARE(store.working(), std::optional<QString>("acc1|list:b")); // the second takes the slot
        QTRY_COMPARE(scripted::heldCount("mail_unsubscribe"), 2);
        QVERIFY(scripted::release("mail_unsubscribe"));
        // Which callback comes first isn't assumed; either one ends the wait.
        QTRY_VERIFY(a.called || b.called);
        QVERIFY(!store.working()); // whichever finishes first clears it
        // Release the second reply as well, so that both callbacks run while the store and the
        // Done objects still exist.
        QVERIFY(scripted::release("mail_unsubscribe"));
        QTRY_VERIFY(a.called && b.called);
    }

    // The confirmation passes an id, not a record, and the offer is looked up when it arrives.
    // With one-click and mail switched off and no page, there is nothing to send and the slot
    // stays free.
    void anOfferGoneByConfirmationSendsNothing() {
        Harness h;
        startWith(h, twoConversations());
        SubscriptionStore store;
        store.setAppModel(h.model.get());
        auto nothing = subscription("list:a");
        nothing["oneClick"] = false;
        nothing["mailto"] = false;
        scripted::script("mail_subscriptions", scripted::answer(list({nothing})));
        Done loaded;
        store.load(loaded.callback());
        QTRY_VERIFY(loaded.called);
        store.confirmUnsubscribe("acc1|list:a");
        // Nothing signals that a request was not sent, so this short wait gives a wrongly sent one
        // time to show up in the record.
        QTest::qWait(50);
        QVERIFY(callsOf("mail_unsubscribe").empty());
        QVERIFY(!store.working());
    }

    // The model is connected but never started. The callback runs before load returns, and the
    // store counts as neither loaded nor failed, because no request was made.
    void withoutAnEngineNothingIsSent() {
        Harness h;
        SubscriptionStore store;
        store.setAppModel(h.model.get());
        Done loaded;
        store.load(loaded.callback());
        QVERIFY(loaded.called);
        QVERIFY(!store.loaded() && !store.failed());
        QVERIFY(scripted::calls().empty());
    }
};

// Hands back the qExec result, zero when all tests passed, for use as an exit status.
int runSubscriptionsTests(int argc, char** argv) {
    SubscriptionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SubscriptionsTest.moc"
