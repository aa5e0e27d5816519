// The settings tabs' behaviour without a window, over the scripted engine: stored preferences read
// and written, the photo caches and the turn alerts following the stored values, the sign-in code
// preferences, the send delay without an engine, opening at login refused by the desktop, the
// version and diagnostics texts, and the sidebar row's help text.

#include "accounts/SettingsPanesState.h"
#include "inbox/AccountStatus.h"
#include "model/metrics/Diagnostics.h"
#include "model/turns/TurnAlertController.h"
#include "shell/ShellBridge.h"
#include "tests/support/AppCoreTestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

using namespace corvella::app;
using namespace corvella::app::test;
namespace s = corvella::scripted;

namespace settings_panes {

// Drives the state objects behind the settings tabs and checks what a changed preference does to
// the model, the photo stores, the alerts, the badge and the clipboard. Usually start() brings up
// a model over the scripted engine, a state object is bound to it with setModel(), and a value is
// then written through the object or straight into the defaults. Writes to the defaults take
// effect before the call returns, while engine answers come later and are awaited with the QTRY
// macros. Tests on a bare Harness pin what is shown before any engine has started. Environment
// variables and the clipboard belong to the whole process, so tests that set variables restore or
// unset them at their end.
class SettingsPanesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;

    // The scripted engine lives outside the harness, so it is reset first to keep one test's
    // answers from reaching the next. The answers for starting must be scripted before
    // startAndWait(), which needs them.
    void start(const nlohmann::json& snapshot = wireExample("snapshot.json")) {
        s::reset();
        h = std::make_unique<Harness>();
        h->scriptStart(snapshot);
        h->startAndWait();
    }

private slots:
    // Qt Test calls this after each test and after each table row, failed ones included. State
    // objects are locals of the test and are gone by then, so none outlives the model it points
    // to.
    void cleanup() { h.reset(); }

    // Covers both directions: a write to the defaults shows in the object, and a write through the
    // object lands in the defaults.
    void storedPreferenceReadsItsFallbackThenWhatIsStored() {
        start();
        SettingValue flag;
        flag.setModel(h->model.get());
        flag.setKey("photos.senders.gravatar");
        // The fallback is what value() gives while nothing is stored under the key. It is not a
        // stored value itself.
        flag.setFallback(false);
        QCOMPARE(flag.value(), QVariant(false));
        // Attached after model, key and fallback are set, so signals from the setup are not
        // counted and one write must give exactly one.
        QSignalSpy spy(&flag, &SettingValue::changed);
        // Written elsewhere, shown here.
        h->defaults->setValue("photos.senders.gravatar", true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(flag.value(), QVariant(true));
        // A second object with another key and a text value shows that the type follows the stored
        // value and is not fixed to a switch.
        SettingValue text;
        text.setModel(h->model.get());
        text.setKey("notify");
        text.setFallback(QStringLiteral("yourTurn"));
        QCOMPARE(text.value(), QVariant("yourTurn"));
        text.setValue(QStringLiteral("off"));
        QCOMPARE(h->defaults->value("notify").toString(), QString("off"));
        QCOMPARE(text.value(), QVariant("off"));
    }

    // The list names the caches to drop, in the order in which they are announced. Preferences
    // that have nothing to do with photos give an empty list.
    void photoCachesFollowThePhotoPreferences_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("resets");
        // This preference affects the accounts' own pictures only, so the senders' cache must be
        // kept.
        QTest::newRow("provider avatars") << "accounts.avatars.provider" << QStringList{"accounts"};
        for (const char* key : {"photos.accounts.automatic", "photos.accounts.gravatar", "photos.contacts",
                                "photos.brands", "photos.senders.gravatar"})
            QTest::newRow(key) << key << QStringList{"senders", "accounts"};
        QTest::newRow("images") << "mail.images" << QStringList{};
        QTest::newRow("editor") << "compose.visual" << QStringList{};
    }
    void photoCachesFollowThePhotoPreferences() {
        QFETCH(QString, key);
        QFETCH(QStringList, resets);
        // The rule is static and needs no model, so it is checked before the harness starts. The
        // signals below must then agree with it.
        QCOMPARE(MailSettingsState::resetsFor(key), resets);
        start();
        MailSettingsState mail;
        mail.setModel(h->model.get());
        QStringList seen;
        // The connection is direct, so the lambda runs inside setValue() and the list can be
        // compared without an event loop.
        connect(&mail, &MailSettingsState::cacheReset, this, [&](const QString& which) { seen << which; });
        // A change of value reacts; writing the same value again does not.
        h->defaults->setValue(key, false);
        QCOMPARE(seen, resets);
        // Emptied so that the next comparison sees only what the repeated write announces.
        seen.clear();
        h->defaults->setValue(key, false);
        QCOMPARE(seen, QStringList());
    }

    // Lists what each preference sets off, by name. The effects themselves are checked in
    // notificationPreferencesReachTheAlerts, so a new reaction needs a row in both tables.
    void turnAlertsFollowTheNotificationPreferences_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("reactions");
        // Two reactions, and their order is part of the comparison: pruning is named before the
        // removal of stale cards.
        QTest::newRow("notify") << "notify" << QStringList{"prune", "removeStale"};
        QTest::newRow("turn presentation") << "yourTurn.presentation" << QStringList{"removeStale"};
        QTest::newRow("code presentation") << "signin.presentation" << QStringList{"removeStale"};
        QTest::newRow("card duration") << "yourTurn.cardDuration" << QStringList{"restartExpiry"};
        QTest::newRow("count") << "dock.badge" << QStringList{"dockBadge"};
        QTest::newRow("other") << "mail.images" << QStringList{};
    }
    void turnAlertsFollowTheNotificationPreferences() {
        QFETCH(QString, key);
        QFETCH(QStringList, reactions);
        QCOMPARE(NotifySettingsState::reactionsTo(key), reactions);
    }

    // What the stores hold is forgotten, not only announced: each reset starts a new generation of
    // the automatic pictures, which the next read resolves afresh.
    void photoStoresAreResetByThePhotoPreferences_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("senderResets");
        QTest::addColumn<int>("accountResets");
        // Expected resets are counted per store: none for the senders and one for the accounts.
        QTest::newRow("provider avatars") << "accounts.avatars.provider" << 0 << 1;
        for (const char* key : {"photos.accounts.automatic", "photos.accounts.gravatar", "photos.contacts",
                                "photos.brands", "photos.senders.gravatar"})
            QTest::newRow(key) << key << 1 << 1;
        QTest::newRow("images") << "mail.images" << 0 << 0;
    }
    // Replaces both lookups with counting ones, fills both stores once, then writes the preference
    // and compares how far each generation moved.
    void photoStoresAreResetByThePhotoPreferences() {
        QFETCH(QString, key);
        QFETCH(int, senderResets);
        QFETCH(int, accountResets);
        start();
        SenderPhotos& senders = h->model->photos();
        AccountPhotos& accounts = h->model->accountPhotos();
        int senderAsks = 0;
        int accountAsks = 0;
        // An 8 × 8 image encoded in memory gives the stores real picture bytes without a file or a
        // network.
        const QByteArray png = [] {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return out;
        }();
        // The reply is given inside the request, so image() can return the picture on the first
        // call and the counter is exact straight away.
        senders.setResolve([&](const QString&, const PhotoOptions&, std::shared_ptr<PhotoTask>,
                               PhotoReply done) {
            ++senderAsks;
            done(png);
        });
        accounts.setResolve([&](const QString&, const PhotoOptions&, std::shared_ptr<PhotoTask>,
                                PhotoReply done) {
            ++accountAsks;
            done(png);
        });
        // One read per store fills it and costs one lookup each. The later counts build on this 1.
        QVERIFY(senders.image("bia@cliente.example"));
        QVERIFY(accounts.image("acc1", "eu@exemplo.com.br"));
        QCOMPARE(senderAsks, 1);
        QCOMPARE(accountAsks, 1);
        // Binding the pane is what ties the stored preferences to the stores. The generations are
        // read after it, so the differences measure the write alone.
        MailSettingsState mail;
        mail.setModel(h->model.get());
        const qint64 senderGeneration = senders.automatic().generation();
        const qint64 accountGeneration = accounts.automatic().generation();
        // Written by another view: the pane follows the stored value.
        h->defaults->setValue(key, false);
        // Differences are compared, not absolute numbers, because the generation a store has
        // reached by now does not matter.
        QCOMPARE(senders.automatic().generation() - senderGeneration, qint64(senderResets));
        QCOMPARE(accounts.automatic().generation() - accountGeneration, qint64(accountResets));
        if (key == QLatin1String("accounts.avatars.provider")) {
            // Only the account's picture is looked up again.
            QVERIFY(accounts.image("acc1", "eu@exemplo.com.br"));
            QVERIFY(senders.image("bia@cliente.example"));
            // The reset account store had to ask again, 1 + 1 = 2, while the untouched sender
            // store answered from what it held and stays at 1.
            QCOMPARE(accountAsks, 2);
            QCOMPARE(senderAsks, 1);
        }
        // The same value again is no change.
        h->defaults->setValue(key, false);
        // Still the same difference from the first reading: a second reset would have made it 2
        // where 1 is expected.
        QCOMPARE(senders.automatic().generation() - senderGeneration, qint64(senderResets));
        QCOMPARE(accounts.automatic().generation() - accountGeneration, qint64(accountResets));
    }

    // Each change of a notification preference reaches what it governs: the pending turn reminders,
    // the cards no conversation backs any more, the card's countdown, the launcher's count.
    void notificationPreferencesReachTheAlerts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("pruned");
        QTest::addColumn<bool>("cardRemoved");
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<bool>("count");
        // This row and the next expect the same effects from opposite values: the change itself
        // triggers the clean-up, whichever value is chosen.
        QTest::newRow("notify all") << "notify" << QVariant("all") << true << true << false << false;
        QTest::newRow("notify off") << "notify" << QVariant("off") << true << true << false << false;
        QTest::newRow("turns as system notifications")
            << "yourTurn.presentation" << QVariant("system") << false << true << false << false;
        QTest::newRow("codes as system notifications")
            << "signin.presentation" << QVariant("system") << false << true << false << false;
        // A new duration removes nothing. It only starts the countdown, which the test then
        // follows to its end.
        QTest::newRow("card for 30 seconds")
            << "yourTurn.cardDuration" << QVariant("seconds30") << false << false << true << false;
        QTest::newRow("no count") << "dock.badge" << QVariant(false) << false << false << false << true;
        QTest::newRow("other") << "mail.images" << QVariant(false) << false << false << false << false;
    }
    // Sets up one thing for each possible effect, writes a single preference and checks all four
    // effects. An effect a row does not expect fails it just as a missing one does.
    void notificationPreferencesReachTheAlerts() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, pruned);
        QFETCH(bool, cardRemoved);
        QFETCH(bool, countdown);
        QFETCH(bool, count);
        start();
        // A reminder for a conversation the model does not hold, due in a day and thus still
        // pending. It is what pruning has to take away.
        NotificationRequest reminder;
        reminder.identifier = "your-turn.reminder.acc1:t9";
        reminder.userInfo = {{"conversation", "acc1:t9"}, {"message", "m9"}};
        reminder.at = h->clock.now().addDays(1);
        // A snooze is no turn reminder. It must survive in each row, which shows that pruning does
        // not simply empty the list.
        NotificationRequest other;
        other.identifier = "later.snooze.acc1:t1.1";
        other.at = h->clock.now().addDays(1);
        // Drops whatever starting the model left behind, so that the pending list holds exactly
        // these two.
        h->notifications.kept.clear();
        h->notifications.add(reminder);
        h->notifications.add(other);
        // A card of a conversation the model does not hold: stale for any preference that looks.
        TurnAlertController& alerts = h->model->turnAlerts();
        alerts.show(TurnAlert{"acc1:t9:m9", "acc1:t9", "m9", "Bia · Cliente", "Pode ver isto?", std::nullopt});
        QCOMPARE(alerts.count(), 1);
        // No countdown may be running yet. Otherwise the check after the write could not tell
        // whether the preference had started it.
        QVERIFY(!alerts.expiryPending());
        // Taken before the pane is bound, so a badge update caused by the binding alone would fail
        // the rows that expect none.
        const qsizetype badgeUpdates = h->badge.labels.size();
        NotifySettingsState notify;
        notify.setModel(h->model.get());

        h->defaults->setValue(key, value);
        QStringList pending;
        for (const auto& request : h->notifications.pending())
            pending << request.identifier;
        // The order counts too: pending() gives the requests as they were added, the reminder
        // first.
        const QStringList expected =
            pruned ? QStringList{other.identifier} : QStringList{reminder.identifier, other.identifier};
        QCOMPARE(pending, expected);
        QCOMPARE(alerts.count(), cardRemoved ? 0 : 1);
        QCOMPARE(alerts.expiryPending(), countdown);
        // Compares two truth values, so an unexpected badge update fails as surely as a missing
        // one.
        QCOMPARE(h->badge.labels.size() > badgeUpdates, count);
        if (countdown) {
            // The countdown started over under the new duration: the card leaves 30 s later.
            h->clock.advance(29);
            // At 29 s the card must still be there, which rules out a countdown that ends early.
            QCOMPARE(alerts.count(), 1);
            h->clock.advance(1);
            // The clock now stands at 29 + 1 = 30 s. The check is retried while events run, so the
            // removal may take a turn of the event loop.
            QTRY_COMPARE(alerts.count(), 0);
        }
    }

    // The sample card goes through the same controller as real ones and gets no exemption from the
    // stale check.
    void stalePreviewCardGoesWhenNotificationsChange() {
        start();
        NotifySettingsState notify;
        notify.setModel(h->model.get());
        notify.preview();
        TurnAlertController& alerts = h->model->turnAlerts();
        // Exactly one card, equal in all compared fields to the static sample, so the preview adds
        // nothing else.
        QCOMPARE(alerts.items().size(), size_t(1));
        QCOMPARE(alerts.items().front(), NotifySettingsState::previewCard());
        // No conversation backs the sample card: the next change of the preference takes it away.
        h->defaults->setValue("notify", "off");
        QVERIFY(alerts.items().empty());
    }

    // The sidebar row's help text: the name, the provider's label and the address.
    void rowHelpNamesTheProvider_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("label");
        QTest::newRow("imap") << "imap"
                              << "Outro e-mail";
        // A provider text that is not known gets the label of imap, so the row still has a help
        // text instead of a gap.
        QTest::newRow("no such provider") << "pombo-correio"
                                          << "Outro e-mail";
        QTest::newRow("empty") << ""
                               << "Outro e-mail";
        // Follows the strict matching of raw values: the capital alone makes it unknown, unlike
        // the row after it.
        QTest::newRow("capitals are no provider") << "Gmail"
                                                  << "Outro e-mail";
        QTest::newRow("gmail") << "gmail"
                               << "Gmail";
        QTest::newRow("gmail password") << "gmail_password"
                                        << "Gmail";
        QTest::newRow("outlook") << "outlook"
                                 << "Outlook";
        QTest::newRow("zoho") << "zoho"
                              << "Zoho Mail";
    }
    // Puts the provider into the account's JSON before the start, so the text travels through the
    // snapshot into the model and is not handed to the row directly.
    void rowHelpNamesTheProvider() {
        QFETCH(QString, provider);
        QFETCH(QString, label);
        auto a = account("acc1");
        a["provider"] = provider.toStdString();
        start(snapshotJson({a}, {}));
        AccountRowState row;
        row.setModel(h->model.get());
        row.setAccountId("acc1");
        // The first line joins name and label with a middle dot and the address stands on the
        // second. Name and address come from the support code's sample account.
        QCOMPARE(row.help(), "Trabalho · " + label + "\neu@exemplo.com.br");
    }

    // Turning the count off must send a new label at once; merely stopping later updates would
    // leave the old number standing.
    void countFollowsTheLauncherPreference() {
        start();
        NotifySettingsState notify;
        notify.setModel(h->model.get());
        const qsizetype before = h->badge.labels.size();
        h->defaults->setValue("dock.badge", false);
        QVERIFY(h->badge.labels.size() > before);
        // An empty label is what clears the count. A null and an empty QString compare equal, so
        // either passes.
        QCOMPARE(h->badge.labels.last(), QString());
    }

    // Follows the section through its whole life: hidden, shown, changed, left alone, hidden
    // again. Each step starts from the state the one before left, so their order matters.
    void signInPreferencesShowTheEnginesAnswer() {
        start();
        NotifySettingsState notify;
        notify.setModel(h->model.get());
        // The two answers differ in both fields, so a value left over from the first cannot pass
        // for one of the second.
        const nlohmann::json prefs = {{"defaults", {{"copy", false}, {"archive", true}}},
                                      {"changed", {{"copy", true}, {"archive", false}}}};
        // Null hides the section; an answer shows it.
        s::script("mail_signin_prefs", s::answer("null"));
        // The section is hidden before and after a null answer, so the signal is the only sign
        // that the answer has been handled.
        QSignalSpy loaded(&notify, &NotifySettingsState::changed);
        notify.loadSignIn();
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(!notify.hasSignIn());
        s::script("mail_signin_prefs", s::answer(prefs["defaults"].dump()));
        notify.loadSignIn();
        QTRY_VERIFY(notify.hasSignIn());
        QCOMPARE(notify.copyCode(), false);
        QCOMPARE(notify.archiveCode(), true);
        // A switch shows only what the engine stored.
        s::script("mail_set_signin_pref", s::answer(prefs["changed"].dump()));
        // Only "copy" is requested, but the scripted answer also turns "archive" off. Both
        // switches follow it, so the display comes from the answer and not from the request.
        notify.setSignIn("copy", true);
        QTRY_VERIFY(notify.copyCode());
        QCOMPARE(notify.archiveCode(), false);
        // Read once the answer has arrived and before another request is made, so the last
        // recorded call is the one that set the preference.
        const auto args = QJsonDocument::fromJson(QByteArray::fromStdString(s::calls().back().args)).object();
        QCOMPARE(args.value("key").toString(), QString("copy"));
        QCOMPARE(args.value("on").toBool(), true);
        // Null and a refusal keep what was shown.
        for (auto reply : {s::answer("null"), s::commandFailure("invalid_pref")}) {
            s::script("mail_set_signin_pref", reply);
            // A new spy per pass counts that pass alone. The signal comes although no value
            // changed, and waiting for it keeps the checks below from running ahead of the reply.
            QSignalSpy spy(&notify, &NotifySettingsState::changed);
            notify.setSignIn("archive", true);
            QTRY_COMPARE(spy.count(), 1);
            QVERIFY(notify.copyCode());
            // The request asked for true. Staying false shows that the switch was not moved ahead
            // of the engine's answer.
            QVERIFY(!notify.archiveCode());
        }
        // A failed load hides the section again.
        s::script("mail_signin_prefs", s::commandFailure("storage_failed"));
        // A refusal to load is treated like null, so values shown earlier do not linger as if they
        // were current.
        notify.loadSignIn();
        QTRY_VERIFY(!notify.hasSignIn());
    }

    // Without a started engine there is nothing to store a choice, so choosing changes nothing and
    // the fallbacks, 10 seconds and off, remain.
    void sendDelayWithoutAnEngineStaysAsItWas() {
        Harness bare;
        MailSettingsState mail;
        mail.setModel(bare.model.get());
        QCOMPARE(mail.sendDelay(), 10);
        QCOMPARE(mail.snoozeSync(), false);
        mail.chooseSendDelay(30);
        mail.chooseSnoozeSync(true);
        QCOMPARE(mail.sendDelay(), 10);
        QCOMPARE(mail.snoozeSync(), false);
        // The options are static and can be listed without an engine. Their order is the order of
        // the choices, with off first.
        QStringList labels;
        for (const auto& option : MailSettingsState::delayOptions())
            labels << option.toMap().value("label").toString();
        QCOMPARE(labels,
                 QStringList({"Desligado", "5 segundos", "10 segundos", "20 segundos", "30 segundos"}));
    }

    // Runs through accepted, withdrawn and refused requests, then an entry made from outside, all
    // against real files in a temporary folder.
    void openingAtLoginRefusedSnapsBack() {
        QTemporaryDir config;
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        // Redirects the configuration folder before the state object reads it, so the test neither
        // sees nor changes the user's own autostart entries.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        WindowSettingsState login;
        login.setLoginItem(ShellBridge::instance());
        QVERIFY(!login.autostart());
        login.request(true);
        QVERIFY(login.autostart());
        QVERIFY(!login.failed());
        login.request(false);
        // Turning it off takes the entry away again, so the refused request below starts from the
        // off state.
        QVERIFY(!login.autostart());
        // A desktop that cannot take the entry (its folder is a file here: the tests run as a user
        // who may write anywhere): the switch snaps back and the red footer shows.
        QVERIFY(QDir(config.path() + "/autostart").removeRecursively());
        QFile blocker(config.path() + "/autostart");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        login.request(true);
        QVERIFY(!login.autostart());
        // The failure is flagged apart from the switch, because off alone could not be told from a
        // request never made.
        QVERIFY(login.failed());
        // An entry made meanwhile by the desktop shows when the pane is shown again.
        QFile::remove(blocker.fileName());
        // The file that blocked the path is gone, so the real folder can be made in its place.
        QDir(config.path()).mkpath("autostart");
        QFile entry(config.path() + "/autostart/corvella.desktop");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        // The entry stays empty: its presence under the expected name is enough to count as on.
        entry.close();
        login.refresh();
        QVERIFY(login.autostart());
        // Restored as text: had the variable been unset, it is now empty, which the XDG rules
        // treat the same way.
        qputenv("XDG_CONFIG_HOME", before);
    }

    // A missing version or build becomes a question mark in its own place, so the shape stays the
    // same. The local part is added only when there is one.
    void versionText_data() {
        QTest::addColumn<QString>("shortVersion");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("text");
        QTest::newRow("release") << "0.1.0"
                                 << "1"
                                 << ""
                                 << "0.1.0 (1)";
        QTest::newRow("no build") << "0.1.0"
                                  << ""
                                  << ""
                                  << "0.1.0 (?)";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "? (?)";
        QTest::newRow("local") << "0.1.0"
                               << "1"
                               << "ramo-x"
                               << "0.1.0 (1) · local ramo-x";
    }
    void versionText() {
        QFETCH(QString, shortVersion);
        QFETCH(QString, build);
        QFETCH(QString, local);
        QFETCH(QString, text);
        // An empty cell in the table stands for no local name and is turned into an empty optional
        // before the call.
        QCOMPARE(appVersionText(shortVersion, build, local.isEmpty() ? std::nullopt : std::optional(local)),
                 text);
        // The tab's own text must come out of the same format, here without a local part.
        QCOMPARE(SupportSettingsState::versionText(), QString("0.1.0 (1)"));
    }

    // Builds three accounts from one sample, with states and counts chosen so that sorting and
    // summing show, then searches the text for personal data.
    void diagnosticsHoldCountsAndStatesOnly() {
        auto snapshot = wireExample("snapshot.json");
        auto gmail = snapshot["accounts"][0];
        auto second = gmail;
        second["id"] = "acc2";
        auto imap = gmail;
        imap["id"] = "acc3";
        imap["provider"] = "imap";
        gmail["provider"] = "gmail";
        second["provider"] = "gmail";
        // The imap account is put first on purpose for the third line, where gmail must
        // nevertheless come first.
        snapshot["accounts"] = {imap, gmail, second};
        snapshot["sync"] = {{{"accountId", "acc1"}, {"state", "syncing"}, {"lastSyncedAt", nullptr}},
                            {{"accountId", "acc2"}, {"state", "live"}, {"lastSyncedAt", nullptr}},
                            {{"accountId", "acc3"}, {"state", "live"}, {"lastSyncedAt", nullptr}}};
        // The third account has no entry here. It must add nothing to the total and must not spoil
        // it.
        snapshot["coverage"] = {
            {{"accountId", "acc1"}, {"messages", 120}, {"conversations", 80}, {"inboxSince", nullptr}},
            {{"accountId", "acc2"}, {"messages", 3}, {"conversations", 2}, {"inboxSince", nullptr}}};
        start(snapshot);
        const QString text = diagnosticsText(*h->model, "0.1.0 (1)");
        const QStringList lines = text.split('\n');
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], QString("Corvella 0.1.0 (1) (app nativo)"));
        QCOMPARE(lines[1], QSysInfo::prettyProductName() + " · " + QSysInfo::buildCpuArchitecture());
        QCOMPARE(lines[2], QString("Contas: 3 (gmail 2, imap 1)"));
        // The snapshot lists syncing first, so this order shows that the states are sorted and not
        // tied to the accounts' positions.
        QCOMPARE(lines[3], QString("Sincronização: live, live, syncing"));
        // 120 + 3 = 123 messages come from the coverage. The conversations are the model's own
        // count, not the 80 + 2 = 82 given there.
        QCOMPARE(
            lines[4],
            QString("Mensagens guardadas: 123 · conversas na caixa: %1").arg(h->model->conversationCount()));
        QCOMPARE(lines[5], QString("Tarefas: 0 (0 abertas)"));
        QVERIFY(!text.endsWith('\n'));
        // The text is meant for passing on, so no account address may appear in it, and the loop
        // below rules out subjects and senders as well.
        for (const auto& account : snapshot["accounts"])
            QVERIFY(!text.contains(QString::fromStdString(account["address"])));
        for (const auto& message : snapshot["messages"]) {
            QVERIFY(!text.contains(QString::fromStdString(message["subject"])));
            QVERIFY(!text.contains(QString::fromStdString(message["senderAddress"])));
        }
    }

    // Before a snapshot the same lines appear with zeros and empty lists, so the text keeps its
    // layout and needs no running engine.
    void diagnosticsWithoutASnapshot() {
        Harness bare;
        const QStringList lines = diagnosticsText(*bare.model, "0.1.0 (1)").split('\n');
        QCOMPARE(lines[2], QString("Contas: 0 ()"));
        QCOMPARE(lines[3], QString("Sincronização: "));
        QCOMPARE(lines[4], QString("Mensagens guardadas: 0 · conversas na caixa: 0"));
    }

    // Known text is put on the clipboard first, so the last check proves a replacement and not a
    // leftover. The flag starts off and must be on after the copy.
    void copyingReplacesTheClipboardAndStaysCopied() {
        start();
        QGuiApplication::clipboard()->setText("antes");
        SupportSettingsState support;
        support.setModel(h->model.get());
        QVERIFY(!support.copied());
        support.copyDiagnostics();
        QVERIFY(support.copied());
        QVERIFY(QGuiApplication::clipboard()->text().startsWith("Corvella 0.1.0 (1) (app nativo)\n"));
    }

    // The keys with this desktop's names; two spaces around each middle dot, an en dash between
    // the first and last view keys, the erase-left sign and the return arrow.
    void shortcutRowsByteForByte() {
        // Compared position by position, so the order of the rows is pinned along with the texts.
        const QList<QPair<QString, QString>> expected{
            {"Ctrl+K", "Buscar e comandos"},
            {"J / K", "Próxima e anterior conversa"},
            {"E", "Arquivar ou voltar para a Caixa"},
            {QString::fromUtf8("\u232B"), "Mover para a Lixeira"},
            {"V", "Mover para outra pasta"},
            {"S", "Pôr ou tirar a estrela"},
            {QString::fromUtf8("F  \u00B7  Ctrl+Shift+F"), "Encaminhar a última mensagem"},
            {"B", "Adiar a conversa"},
            {"Ctrl ou Shift + clique", "Selecionar várias conversas"},
            {"Ctrl+P", "Imprimir a conversa (ou salvar em PDF)"},
            {"L", "Etiquetas da conversa"},
            {"T", "Nova tarefa"},
            {QString::fromUtf8("N  \u00B7  Ctrl+N"), "Novo e-mail"},
            {QString::fromUtf8("Ctrl+\u21A9"), "Enviar"},
            {QString::fromUtf8("Ctrl+1\u2013Ctrl+9"),
             "Caixa, Sua vez, Vez deles, Com estrela, Adiadas, Tarefas, Assinaturas, Arquivo e Lixeira"},
            {"Ctrl+F", "Buscar na lista"},
            {"Ctrl+Z", "Desfazer a última organização"},
            {"Ctrl+/", "Esta lista"}};
        const QVariantList rows = ShellBridge::shortcutRows();
        // Equal sizes are required before the loop, which uses one index for both lists.
        QCOMPARE(rows.size(), expected.size());
        QSet<QString> descriptions;
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantMap row = rows[i].toMap();
            QCOMPARE(row.value("keys").toString(), expected[i].first);
            QCOMPARE(row.value("description").toString(), expected[i].second);
            descriptions.insert(expected[i].second);
        }
        // A set drops duplicates, so 18 entries mean that no two rows share a description.
        QCOMPARE(descriptions.size(), 18);
    }

    // One rule says whether each help link can be offered, and the help menu and the support tab
    // both read it.
    void helpLinksAreOfferedByOneRule_data() {
        QTest::addColumn<QByteArray>("help");
        QTest::addColumn<QByteArray>("support");
        QTest::addColumn<bool>("helpAvailable");
        QTest::addColumn<bool>("supportAvailable");
        QTest::newRow("both set") << QByteArray("https://corvella.example/pt-BR/support")
                                  << QByteArray("ajuda@corvella.example") << true << true;
        // An empty byte array leaves the variable present but empty, which counts as nothing
        // offered.
        QTest::newRow("neither set") << QByteArray() << QByteArray() << false << false;
        // Blanks alone count as empty for both values.
        QTest::newRow("blank") << QByteArray("  ") << QByteArray("  ") << false << false;
        // The help link needs a scheme, and the support address is judged on its own: one can be
        // offered without the other.
        QTest::newRow("no scheme") << QByteArray("corvella.example/ajuda") << QByteArray("ajuda@corvella.example")
                                   << false << true;
        // A scheme without a host is not enough to offer the link.
        QTest::newRow("no host") << QByteArray("https://") << QByteArray() << false << false;
    }
    // Sets both variables, then asks the bridge and the settings state for each answer. The
    // environment is read at the time of the call, so no object has to be made anew per row.
    void helpLinksAreOfferedByOneRule() {
        QFETCH(QByteArray, help);
        QFETCH(QByteArray, support);
        QFETCH(bool, helpAvailable);
        QFETCH(bool, supportAvailable);
        qputenv("CORVELLA_HELP_URL", help);
        qputenv("CORVELLA_SUPPORT_ADDRESS", support);
        QCOMPARE(ShellBridge::helpAvailable(), helpAvailable);
        QCOMPARE(SupportSettingsState::helpAvailable(), helpAvailable);
        QCOMPARE(ShellBridge::supportAvailable(), supportAvailable);
        QCOMPARE(SupportSettingsState::contactAvailable(), supportAvailable);
        qunsetenv("CORVELLA_HELP_URL");
        qunsetenv("CORVELLA_SUPPORT_ADDRESS");
    }

    // The space in the subject is written as %20, since mail programs may show a plus sign in a
    // mailto link literally.
    void contactLinkCarriesTheSubject() {
        qputenv("CORVELLA_SUPPORT_ADDRESS", "ajuda@corvella.example");
        QCOMPARE(supportContactAddress(),
                 QString("mailto:ajuda@corvella.example?subject=Suporte%20Corvella"));
        // The bridge hands out the same link, so both places open the same message.
        QCOMPARE(ShellBridge::supportAddress(), supportContactAddress());
        // With no address the result is an empty text and not a mailto link without a recipient.
        qputenv("CORVELLA_SUPPORT_ADDRESS", "");
        QCOMPARE(supportContactAddress(), QString());
        qunsetenv("CORVELLA_SUPPORT_ADDRESS");
    }
};

} // namespace settings_panes

// The clipboard and the images need a QGuiApplication, and it must exist before the tests run. It
// is made here, so this function must not be called where an application object already exists.
// The result is the number of failed tests.
int runSettingsPanesTests(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    settings_panes::SettingsPanesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsPanesTest.moc"
