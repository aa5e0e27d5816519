// The designed-mail card without a window or web engine: the privacy row's texts, the hover status,
// the provider logo names, and the card's load states over the scripted engine (what is asked of the
// engine, what is cached, what the card shows after a failure).

#include "conversation/PrivacyRowRules.h"
#include "conversation/RichCardState.h"
#include "model/accounts/ProviderLogoName.h"
#include "model/mail/LinkGate.h"
#include "platform/UserDefaults.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/TestClasses.h"

#include <QFile>

using namespace corvella::app;
using namespace corvella::app::test;
namespace s = corvella::scripted;

namespace rich_card {

namespace {

// The engine's answer for a cleaned newsletter, as the shared wire example has it.
std::string cleanedAnswer() {
    // Only the "cleaned" member goes back to text, because the scripted engine answers with
    // exactly the value the card parses.
    QFile file(QStringLiteral(CORVELLA_WIRE_EXAMPLES "/mail_rich.json"));
    // An unreadable file gives the engine's "no HTML" answer, so a test that waits for "ready"
    // fails on its state comparison and does not stop in the parser.
    if (!file.open(QIODevice::ReadOnly))
        return "null";
    return nlohmann::json::parse(file.readAll().toStdString())["cleaned"].dump();
}

// Matches the whole command name and counts repeats separately. The tests compare absolute
// numbers, which works because each Rig starts with s::reset().
int count(const std::string& command) {
    const auto all = s::commands();
    return int(std::count(all.begin(), all.end(), command));
}

// The body is a fixed placeholder; the privacy row tests vary only the trackers and the number of
// cleaned links.
MailRich rich(std::vector<QString> trackers, qint64 links) {
    return MailRich{QStringLiteral("<p>x</p>"), std::move(trackers), links};
}

// A started model over the scripted engine, and cards on it.
struct Rig {
    Harness h;
    Rig() {
        // The script and the cache are shared by the whole process, so both are cleared before the
        // model starts. An entry for acc1/m1 left by an earlier test would make the next card
        // ready without any command.
        s::reset();
        RichCache::shared().clear();
        h.scriptStart();
        h.startAndWait();
    }
    // Returns a card that has not appeared yet, so it has asked for nothing and a test can still
    // change its settings. The defaults give two cards of one test the same cache key. The card
    // gets a raw pointer to the model of the Rig, so it must be destroyed before the Rig.
    std::unique_ptr<RichCardState> card(const QString& account = "acc1", const QString& id = "m1") {
        auto c = std::make_unique<RichCardState>();
        c->setAppModel(h.model.get());
        c->setWebAvailable(true);
        c->setAccountId(account);
        c->setMessageId(id);
        return c;
    }
};

} // namespace

class RichCardTest : public QObject {
    Q_OBJECT

private slots:
    void trackersChip_data() {
        QTest::addColumn<QStringList>("trackers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        const QString tip = "Pixels que avisariam o remetente quando você abre a mensagem foram removidos: ";
        // The number counts every entry, repeats included, while the names are listed once in the
        // order first seen. The chip names two at most and the tooltip names them all: a, b, a, c
        // gives 4, "a, b" and "a, b, c."
        QTest::newRow("a b a c") << QStringList{"a", "b", "a", "c"} << "4 rastreadores bloqueados · a, b"
                                 << tip + "a, b, c.";
        QTest::newRow("a") << QStringList{"a"} << "1 rastreador bloqueado · a" << tip + "a.";
        QTest::newRow("a a") << QStringList{"a", "a"} << "2 rastreadores bloqueados · a" << tip + "a.";
        // Names that differ only in case stay two names, so "A" and "a" are both listed.
        QTest::newRow("exact comparison")
            << QStringList{"A", "a"} << "2 rastreadores bloqueados · A, a" << tip + "A, a.";
        // An empty expected text stands for no chip at all, not for a chip with an empty text.
        QTest::newRow("none") << QStringList{} << QString() << QString();
    }
    void trackersChip() {
        QFETCH(QStringList, trackers);
        const auto row = privacyRow(rich({trackers.begin(), trackers.end()}, 0), 0, false);
        QFETCH(QString, text);
        // Presence is checked first; the texts are read only when the optional holds a chip.
        QCOMPARE(row.trackers.has_value(), !text.isEmpty());
        if (row.trackers) {
            QCOMPARE(row.trackers->text, text);
            QTEST(row.trackers->tooltip, "tooltip");
            QCOMPARE(row.trackers->symbol, QStringLiteral("checkmark.shield"));
            QCOMPARE(row.trackers->tone, QStringLiteral("accent"));
        }
    }

    void countedChips_data() {
        QTest::addColumn<int>("links");
        QTest::addColumn<int>("blocked");
        QTest::addColumn<QString>("linksText");
        QTest::addColumn<QString>("imagesText");
        // A count of zero gives no chip, one takes the singular wording and larger counts the
        // plural. Links come from the engine's answer, blocked images from the second argument of
        // privacyRow.
        QTest::newRow("0 and 0") << 0 << 0 << QString() << QString();
        QTest::newRow("1 and 1") << 1 << 1 << "1 link limpo"
                                 << "1 imagem bloqueada";
        QTest::newRow("12 and 5") << 12 << 5 << "12 links limpos"
                                  << "5 imagens bloqueadas";
    }
    void countedChips() {
        QFETCH(int, links);
        QFETCH(int, blocked);
        QFETCH(QString, linksText);
        QFETCH(QString, imagesText);
        const auto row = privacyRow(rich({}, links), blocked, false);
        // A missing chip is compared as an empty string, so one column covers both absence and
        // wording.
        QCOMPARE(row.cleanedLinks ? row.cleanedLinks->text : QString(), linksText);
        QCOMPARE(row.blockedImages ? row.blockedImages->text : QString(), imagesText);
        if (row.cleanedLinks) {
            QCOMPARE(row.cleanedLinks->tooltip,
                     QStringLiteral("Parâmetros de campanha (utm e parecidos) saíram dos links."));
            QCOMPARE(row.cleanedLinks->symbol, QString());
        }
        if (row.blockedImages)
            QCOMPARE(row.blockedImages->symbol, QStringLiteral("photo.badge.exclamationmark"));
    }

    void toggleAndEmptyRow() {
        // The last argument tells whether the text is showing. The toggle names the view it leads
        // to, not the current one: with false it offers the text, with true the mail as sent.
        const auto html = privacyRow(rich({"a"}, 2), 0, false);
        QCOMPARE(*html.toggle, QStringLiteral("Ver como texto"));
        const auto text = privacyRow(rich({"a"}, 2), 0, true);
        QCOMPARE(*text.toggle, QStringLiteral("Ver como foi enviado"));
        QVERIFY(text.trackers && text.cleanedLinks); // still shown over the text
        // Without an answer there are no trackers, links or toggle, and with zero images held back
        // the row is empty.
        const auto none = privacyRow(std::nullopt, 0, false);
        QVERIFY(none.empty());
        // Held-back images show even while the HTML is unknown; the toggle does not.
        const auto loading = privacyRow(std::nullopt, 3, false);
        QVERIFY(loading.blockedImages && !loading.toggle);
    }

    void hoverStatusSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("text");
        // The expectation is built with linkDisplayText, so this row checks the "Abre " prefix and
        // leaves the shortening of addresses to that function.
        QTest::newRow("https") << "https://www.loja.com.br/oferta?id=1"
                               << "Abre " + linkDisplayText(QUrl("https://www.loja.com.br/oferta?id=1"));
        // QUrl lower-cases the scheme while parsing, so "HTTP" must be accepted like "http".
        QTest::newRow("http upper case") << "HTTP://a.com/x"
                                         << "Abre " + linkDisplayText(QUrl("HTTP://a.com/x"));
        QTest::newRow("mailto") << "mailto:ana@exemplo.com"
                                << "Abre ana@exemplo.com";
        // Schemes other than http, https and mailto give no status, and neither does an empty
        // address.
        QTest::newRow("ftp") << "ftp://a.com/f" << QString();
        QTest::newRow("javascript") << "javascript:alert(1)" << QString();
        QTest::newRow("data") << "data:text/html,x" << QString();
        QTest::newRow("none") << "" << QString();
    }
    void hoverStatusSchemes() {
        QFETCH(QString, url);
        QTEST(hoverStatusText(QUrl(url)).value_or(QString()), "text");
    }

    void providerLogoNames() {
        // Both Gmail providers share one logo. Plain IMAP has no brand, so its nullptr is turned
        // into an expected nullopt.
        const std::pair<Provider, const char*> table[] = {
            {Provider::gmailPassword, "BrandGmail"}, {Provider::gmail, "BrandGmail"},
            {Provider::outlook, "BrandOutlook"},     {Provider::icloud, "BrandICloud"},
            {Provider::yahoo, "BrandYahoo"},         {Provider::fastmail, "BrandFastmail"},
            {Provider::zoho, "BrandZoho"},           {Provider::imap, nullptr},
        };
        for (const auto& [provider, name] : table)
            QCOMPARE(providerLogoName(provider), name ? std::optional<QString>(name) : std::nullopt);
    }

    void aCachedMessageSendsNoCommand() {
        Rig rig;
        // Answers every request, since the card of the second account has to ask again.
        s::always("gmail_mail_rich", s::answer(cleanedAnswer()));
        auto first = rig.card();
        QCOMPARE(first->stateName(), QStringLiteral("loading"));
        first->appear();
        QTRY_COMPARE(first->stateName(), QStringLiteral("ready"));
        QCOMPARE(count("gmail_mail_rich"), 1);
        QVERIFY(first->html().contains("Ver fatura"));
        QCOMPARE(first->trackersChip().value("text").toString(),
                 QStringLiteral("2 rastreadores bloqueados · pixel.1oja.example, t.mailer.example"));
        QCOMPARE(first->linksChip().value("text").toString(), QStringLiteral("3 links limpos"));
        QCOMPARE(first->toggleTitle(), QStringLiteral("Ver como texto"));
        // The answer has to outlive the card that fetched it, so the first card is destroyed
        // before the second is made.
        first.reset();
        auto again = rig.card();
        again->appear();
        // A plain compare without retry: a cached message must be ready by the time appear()
        // returns.
        QCOMPARE(again->stateName(), QStringLiteral("ready")); // at once
        // Runs the event loop for a moment, so that a command sent late would still be counted
        // below.
        QTest::qWait(20);
        QCOMPARE(count("gmail_mail_rich"), 1);
        // The same id in another account is another message.
        auto other = rig.card("acc2");
        other->appear();
        QTRY_COMPARE(other->stateName(), QStringLiteral("ready"));
        QCOMPARE(count("gmail_mail_rich"), 2);
    }

    void noAnswerOrAFailureShowsTheTextAndAsksAgainNextTime() {
        Rig rig;
        // The three answers are used up in order, one for each appear(): no HTML, a failure, then
        // the newsletter. Reaching the third shows that neither of the first two was cached.
        s::script("gmail_mail_rich", s::answer("null"));
        s::script("gmail_mail_rich", s::commandFailure("not_found"));
        s::script("gmail_mail_rich", s::answer(cleanedAnswer()));
        auto card = rig.card();
        card->appear();
        QTRY_COMPARE(card->stateName(), QStringLiteral("missing"));
        QVERIFY(!card->showsWeb());
        QCOMPARE(card->toggleTitle(), QString()); // no toggle without the HTML
        QVERIFY(card->trackersChip().isEmpty());
        card->appear();
        // The state is already "missing" from the first try, so the test waits for the second
        // command instead. The short wait after it lets the failure arrive before the state is
        // compared.
        QTRY_COMPARE(count("gmail_mail_rich"), 2);
        QTest::qWait(20);
        QCOMPARE(card->stateName(), QStringLiteral("missing"));
        card->appear();
        QTRY_COMPARE(card->stateName(), QStringLiteral("ready"));
        QCOMPARE(count("gmail_mail_rich"), 3);
    }

    void aLateAnswerIsStillCached() {
        Rig rig;
        // The answer stays back until release(), which lets the card be destroyed between request
        // and answer.
        s::script("gmail_mail_rich", s::held(s::answer(cleanedAnswer())));
        auto card = rig.card();
        card->appear();
        // The command must have reached the engine before the card goes, otherwise there would be
        // no answer to release.
        QTRY_COMPARE(s::heldCount("gmail_mail_rich"), 1);
        card.reset(); // the card left the screen before the answer
        QVERIFY(s::release("gmail_mail_rich"));
        // The entry appears although the card that asked is gone, so storing it must not depend on
        // that card being alive.
        QTRY_VERIFY(RichCache::shared().find("acc1", "m1").has_value());
        auto back = rig.card();
        back->appear();
        QCOMPARE(back->stateName(), QStringLiteral("ready"));
        QCOMPARE(count("gmail_mail_rich"), 1);
    }

    void aFailedPageShowsTextAndTheToggleBuildsAFreshPage() {
        Rig rig;
        // A prepared cache entry makes the card ready inside appear(), without a scripted answer.
        RichCache::shared().insert("acc1", "m1", rich({"a"}, 0));
        auto card = rig.card();
        card->appear();
        QVERIFY(card->showsWeb());
        card->setHeight(640);
        // The generation tells one page from the next. After a failure the card shows the text,
        // and toggling back must raise it by exactly one, so that the failed page is not shown
        // again.
        const int generation = card->webGeneration();
        card->pageFailed();
        QVERIFY(!card->showsWeb());
        QCOMPARE(card->toggleTitle(), QStringLiteral("Ver como foi enviado"));
        card->toggleText();
        QVERIFY(card->showsWeb());
        QCOMPARE(card->webGeneration(), generation + 1);
        QCOMPARE(card->height(), 640); // kept across the switch
    }

    void blockedImagesFollowThePreferenceTheCardAndTheText() {
        Rig rig;
        RichCache::shared().insert("acc1", "m1", rich({}, 0));
        auto card = rig.card();
        card->appear();
        card->setRemoteImages(3);
        // Three images are remote, but none counts as blocked while the preference lets them load.
        QCOMPARE(card->blocked(), 0); // "mail.images" unset: on
        QSignalSpy changed(card.get(), &RichCardState::changed);
        rig.h.defaults->setValue("mail.images", false);
        // At least one signal is asked for, not exactly one; what matters is that it arrives while
        // setValue() runs, since nothing here waits.
        QVERIFY(changed.count() >= 1); // cards on screen follow the change
        QCOMPARE(card->blocked(), 3);
        QVERIFY(!card->webImages());
        QCOMPARE(card->imagesChip().value("text").toString(), QStringLiteral("3 imagens bloqueadas"));
        card->toggleText();
        QCOMPARE(card->blocked(), 0); // nothing is held back in the text
        card->toggleText();
        QCOMPARE(card->blocked(), 3); // the count is kept while the text shows
        // Overrides the preference for this card: "mail.images" is still false, yet images load
        // and the chip goes.
        card->showImages();
        QCOMPARE(card->blocked(), 0);
        QVERIFY(card->webImages());
        QVERIFY(card->imagesChip().isEmpty());
        // A stored value that cannot be read as a flag counts as on, the same as an unset one.
        rig.h.defaults->setValue("mail.images", QStringLiteral("não"));
        QVERIFY(card->imagesPreference()); // not a flag: on
    }

    void theHoverStatusHidesWithTheText() {
        Rig rig;
        RichCache::shared().insert("acc1", "m1", rich({}, 0));
        auto card = rig.card();
        card->appear();
        card->setHover(QUrl("mailto:ana@exemplo.com"));
        QCOMPARE(card->hoverText(), QStringLiteral("Abre ana@exemplo.com"));
        card->setHover(QUrl("ftp://a.com"));
        QCOMPARE(card->hoverText(), QString());
        // A link that does have a status is set first, so the empty text after toggleText() can
        // only come from the switch.
        card->setHover(QUrl("https://a.com"));
        card->toggleText();
        QCOMPARE(card->hoverText(), QString());
    }

    void withoutTheWebEngineNothingIsAsked() {
        Rig rig;
        auto card = rig.card();
        // Overrides what card() set, before appear() decides whether to ask. The card then goes
        // straight to "missing" without passing through a request.
        card->setWebAvailable(false);
        card->appear();
        QCOMPARE(card->stateName(), QStringLiteral("missing"));
        QTest::qWait(20);
        QCOMPARE(count("gmail_mail_rich"), 0);
    }
};

} // namespace rich_card

CORVELLA_QTEST_GUILESS_MAIN(runRichCardTests, rich_card::RichCardTest)
#include "RichCardTest.moc"
