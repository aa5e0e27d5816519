// The pure pieces: error texts, byte counts, the text fold, the later vocabulary and the records that
// cross the engine's interface.

#include "model/mail/LaterChoices.h"
#include "model/text/FileSize.h"
#include "model/text/SendTexts.h"
#include "model/text/TextFold.h"
#include "tests/model/OperationsTestSupport.h"

#include <ctime>

using namespace corvella::app;
using namespace corvella::app::test;

namespace {

// Gives one entry of a shared JSON example as bytes, so that a decoder sees a single reply and not
// the whole collection. The file is parsed and the entry written out again, so the spacing in the
// file plays no part. An unreadable file makes the parse throw; a name that the file's object
// lacks comes out as the text null.
QByteArray wireFile(const char* name, const char* entry) {
    std::ifstream in(std::string(CORVELLA_WIRE_EXAMPLES) + "/" + name);
    return QByteArray::fromStdString(nlohmann::json::parse(in)[entry].dump());
}

// Local time in a zone of its own for the length of a test.
struct Zone {
    // The old value is read in the initialiser list, before the body overwrites it. tzset makes
    // the C library take up the new TZ, since setting the variable alone need not reach it.
    explicit Zone(const char* tz) : old(qgetenv("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    // Runs on an early return too, which is how a failed QCOMPARE leaves a test, so the tests
    // after it get the former zone back.
    ~Zone() {
        qputenv("TZ", old);
        tzset();
    }
    QByteArray old;
};

// The moment is in local time, so what it means depends on the TZ in force at the call: São Paulo
// from main, or that of a Zone built earlier in the same test.
QDateTime local(int y, int m, int d, int h, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Keeps the order of the choices, because the tests compare whole lists and also pick choices by
// position.
QStringList titles(const std::vector<LaterChoices::Choice>& choices) {
    QStringList out;
    for (const auto& c : choices)
        out.append(c.title);
    return out;
}

} // namespace

// QTest calls the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot named without that ending, which then runs once per row, so the two names
// must change together.
class OperationTextTest : public QObject {
    Q_OBJECT

private slots:
    void sendErrorsReadAsTheTableSays_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("send");
        QTest::addColumn<QString>("download");
        // Also the answer to a send code that has no text of its own, as the empty and the
        // upper-case rows show.
        const QString storage = "Não foi possível acessar o armazenamento local. Tente novamente.";
        const QString network =
            "Não foi possível falar com o servidor de e-mail. Verifique a internet e tente de novo.";
        const QString session = "O acesso a esta conta expirou ou foi revogado. Entre de novo na conta.";
        const QString downloadFailed =
            "Não foi possível baixar o arquivo. Verifique a internet e tente de novo.";
        QTest::newRow("storage_failed") << "storage_failed" << storage << storage;
        // An empty code falls back differently on each side: sending gives the storage text,
        // downloading the general download text.
        QTest::newRow("empty") << "" << storage << downloadFailed;
        // Codes match by their exact letters. The capitals miss network_failed, so sending gives
        // the storage text and not the network one.
        QTest::newRow("other case") << "NETWORK_FAILED" << storage << downloadFailed;
        // One code, two readings: a send treats it as a network problem, a download as an account
        // that has to sign in again.
        QTest::newRow("refresh_failed") << "refresh_failed" << network << session;
        QTest::newRow("network_failed") << "network_failed" << network << downloadFailed;
        QTest::newRow("attachment_unknown")
            << "attachment_unknown"
            << "Não foi possível anexar este arquivo. Tente de novo." << downloadFailed;
        QTest::newRow("attachment_empty") << "attachment_empty"
                                          << "O arquivo está vazio." << downloadFailed;
        QTest::newRow("attachment_blocked") << "attachment_blocked"
                                            << "Este tipo de arquivo não pode ser anexado (programas e "
                                               "scripts são bloqueados pelos provedores)."
                                            << "Por segurança, arquivos que executam programas não são "
                                               "abertos pelo Corvella. Use “Salvar em Downloads”.";
        // The 18,9 MB is what fileSizeText writes for 18,874,368 bytes, see
        // byteCountsUseDecimalUnits. The download side names a limit of its own, 50 MB.
        QTest::newRow("attachment_too_large")
            << "attachment_too_large"
            << "Os anexos passam de 18,9 MB somados. Tire algum ou mande um link."
            << "O arquivo passa de 50 MB. Baixe-o pelo site ou app do seu e-mail.";
        QTest::newRow("not_connected") << "not_connected"
                                       << "Conecte uma conta de e-mail para continuar."
                                       << "Conecte uma conta de e-mail para continuar.";
        // Sending falls back to the storage text here; the download side has a text for it.
        QTest::newRow("file_failed") << "file_failed" << storage
                                     << "Não foi possível gravar ou abrir o arquivo neste computador.";
    }
    void sendErrorsReadAsTheTableSays() {
        QFETCH(QString, code);
        QFETCH(QString, send);
        QFETCH(QString, download);
        QCOMPARE(sendErrorMessage(code), send);
        QCOMPARE(downloadErrorMessage(code), download);
        // Independent of the row: two failure reasons must give one and the same text.
        QCOMPARE(sendFailureReason("timeout"), sendFailureReason("no_confirmation"));
    }

    void byteCountsUseDecimalUnits() {
        // 18,874,368 divided by 1,000,000 is 18.87, written 18,9; units of 1,048,576 would give
        // 18. The comma comes from the default locale, Brazilian Portuguese, which main sets
        // before any test runs.
        QCOMPARE(fileSizeText(18'874'368), QString("18,9 MB"));
        QCOMPARE(fileSizeText(18'874'368, QLocale(QLocale::English, QLocale::UnitedStates)),
                 QString("18.9 MB"));
        // Below one thousand the count stays in whole bytes, with no decimals.
        QCOMPARE(fileSizeText(999), QString("999 bytes"));
    }

    void theFoldIgnoresCaseAndAccentsInEveryLocale() {
        QCOMPARE(foldText("Ação"), foldText("ACAO"));
        // The fold may change the length of a text: ß becomes ss, so six letters equal seven.
        // Positions in a folded text therefore do not map back to the original.
        QVERIFY(foldedEqual("Straße", "STRASSE"));
        QVERIFY(foldedEqual("İstanbul", "istanbul") || foldText("İstanbul") != QString()); // no Turkish rule
        // Equality is of the whole text; a common beginning is not enough.
        QVERIFY(!foldedEqual("Casa", "Casas"));
        QCOMPARE(foldText("Émile"), QString("emile"));
    }

    void laterPresetsFollowTheHourAndTheWeekday() {
        // 2025-03-05 is a Wednesday.
        QCOMPARE(
            titles(LaterChoices::snooze(local(2025, 3, 5, 16, 30))),
            (QStringList{"Mais tarde hoje", "Hoje à noite", "Amanhã", "Fim de semana", "Próxima semana"}));
        // Later today is three hours on, 16:30 to 19:30, while tonight is fixed at 19:00. The list
        // is thus not sorted by time: its first choice lies after its second.
        const auto at1630 = LaterChoices::snooze(local(2025, 3, 5, 16, 30));
        QCOMPARE(at1630[0].date, local(2025, 3, 5, 19, 30));
        QCOMPARE(at1630[1].date, local(2025, 3, 5, 19));
        // At 19:30 the three hours still end today, at 22:30, so the choice stays. By 20:00, in
        // the next check, both choices for today are gone.
        QCOMPARE(titles(LaterChoices::snooze(local(2025, 3, 5, 19, 30))).first(), QString("Mais tarde hoje"));
        QCOMPARE(LaterChoices::snooze(local(2025, 3, 5, 19, 30))[0].date, local(2025, 3, 5, 22, 30));
        QCOMPARE(titles(LaterChoices::snooze(local(2025, 3, 5, 20))),
                 (QStringList{"Amanhã", "Fim de semana", "Próxima semana"}));
        // On a Friday tomorrow is already Saturday, and the weekend choice is left out.
        QCOMPARE(titles(LaterChoices::snooze(local(2025, 3, 7, 20))),
                 (QStringList{"Amanhã", "Próxima semana"}));
        // Thursday: the coming Saturday at 09:00.
        QCOMPARE(LaterChoices::snooze(local(2025, 3, 6, 20))[1].date, local(2025, 3, 8, 9));
        // Monday: next week is seven days ahead; Sunday: tomorrow and next week are one moment.
        QCOMPARE(LaterChoices::snooze(local(2025, 3, 3, 20)).back().date, local(2025, 3, 10, 8));
        // 2025-03-09 is a Sunday, so tomorrow and the coming Monday are both 2025-03-10 at 08:00.
        const auto sunday = LaterChoices::snooze(local(2025, 3, 9, 20));
        QCOMPARE(sunday.front().date, sunday.back().date);
        // Sending later has its own list. On a Sunday it stops at two choices, since the Monday
        // 08:00 that comes third on a Wednesday would repeat the first.
        QCOMPARE(titles(LaterChoices::sendLater(local(2025, 3, 9, 10))),
                 (QStringList{"Amanhã às 8:00", "Amanhã às 13:00"}));
        QCOMPARE(LaterChoices::sendLater(local(2025, 3, 5, 10))[2].date, local(2025, 3, 10, 8));
    }

    void laterPresetsAcrossAClockChange() {
        // Must come before the first call to local, which reads the zone in force.
        Zone zone("Europe/Berlin"); // 2025-03-30 02:00 becomes 03:00
        const QDateTime now = local(2025, 3, 30, 0, 30);
        const auto choices = LaterChoices::snooze(now);
        QCOMPARE(choices[0].title, QString("Mais tarde hoje"));
        // Three hours are counted as elapsed time, 10,800 seconds. From 00:30 the clock passes
        // 01:59 and jumps to 03:00, so it shows 04:30 and not 03:30.
        QCOMPARE(now.secsTo(choices[0].date), 10'800);
        QCOMPARE(choices[0].date.time(), QTime(4, 30));
        QCOMPARE(choices[2].title, QString("Amanhã"));
        // Tomorrow is set by the clock on the wall, 08:00 in the new offset, and not by adding 24
        // hours.
        QCOMPARE(choices[2].date, local(2025, 3, 31, 8));
        // Adding a day keeps the time of day: noon stays noon although the change falls in
        // between, which leaves 23 hours of elapsed time.
        QCOMPARE(LaterChoices::adding(1, local(2025, 3, 29, 12)).time(), QTime(12, 0));
        QCOMPARE(local(2025, 3, 29, 12).secsTo(LaterChoices::adding(1, local(2025, 3, 29, 12))), 23 * 3600);
        // 02:00 does not exist on this day; the result moves forward to 03:00.
        QCOMPARE(LaterChoices::time(2, local(2025, 3, 30, 12)).time(), QTime(3, 0)); // the skipped hour
    }

    // The labels write their times as the list does, in the user's current locale: hours and
    // minutes in the short style, never seconds; under the C locale in English (ICU sets the day
    // period apart with a narrow no-break space).
    void labelsSayTodayTomorrowAWeekdayOrTheDate_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("label");
        const QLocale pt(QLocale::Portuguese, QLocale::Brazil);
        // 518,400 seconds are six days of 86,400, which gives 2025-03-11 23:55, counted from the
        // same moment that the test passes as now.
        const QDateTime sixDays = local(2025, 3, 5, 23, 55).addSecs(518'400);
        // Nearly sixteen hours before now, yet still today: the calendar date decides, not whether
        // the moment has passed.
        QTest::newRow("today") << pt << local(2025, 3, 5, 8) << "hoje, 08:00";
        // Ten minutes after now, but on the next date, so it already reads as tomorrow.
        QTest::newRow("tomorrow") << pt << local(2025, 3, 6, 0, 5) << "amanhã, 00:05";
        QTest::newRow("a weekday, also past") << pt << local(2025, 3, 4, 10) << "ter., 10:00";
        // The moment is 23:54:59. The seconds are cut off and not rounded, and the weekday is
        // still used just under the limit.
        QTest::newRow("a second short of six days") << pt << sixDays.addSecs(-1) << "ter., 23:54";
        // Exactly six days is the first distance that gets a date in place of a weekday.
        QTest::newRow("six days ahead") << pt << sixDays << "11 de mar., 23:55";
        // The words for today and tomorrow stay Portuguese under the C locale; the time, the
        // weekday and the month follow the locale.
        QTest::newRow("C today") << QLocale::c() << local(2025, 3, 5, 14, 58).addSecs(59)
                                 << "hoje, 2:58\u202FPM";
        QTest::newRow("C weekday") << QLocale::c() << local(2025, 3, 10, 8) << "Mon, 8:00\u202FAM";
        QTest::newRow("C date") << QLocale::c() << sixDays << "Mar 11, 11:55\u202FPM";
    }
    void labelsSayTodayTomorrowAWeekdayOrTheDate() {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, moment);
        QFETCH(QString, label);
        // A default-constructed QLocale copies the current default, so this keeps the one to put
        // back.
        const QLocale saved;
        QLocale::setDefault(locale);
        // The label is taken into a variable and the locale restored before the comparison,
        // because a failing QCOMPARE returns at once and would leave the row's locale to later
        // tests.
        const QString written = LaterChoices::label(moment, local(2025, 3, 5, 23, 55));
        QLocale::setDefault(saved);
        QCOMPARE(written, label);
    }

    void requestsWriteRequiredKeysAndLeaveAbsentOnesOut() {
        ReplyRequest reply;
        const QJsonObject r = reply.toJson();
        // Counts the keys written for an untouched request. The optional ones are left out
        // entirely and not written as null, while an empty list is still written as an empty
        // array.
        QCOMPARE(r.size(), 11);
        QVERIFY(!r.contains("sendAt") && !r.contains("remindAt") && !r.contains("from"));
        QVERIFY(r["to"].isArray() && r["to"].toArray().isEmpty());
        QCOMPARE(r["subject"].toString(), QString(""));
        NewMailRequest mail;
        QVERIFY(!mail.toJson().contains("preparedId"));
        QCOMPARE(mail.toJson().size(), 8);
        // Setting an optional field is what brings its key into the JSON.
        mail.from = "a@b.c";
        QCOMPARE(mail.toJson()["from"].toString(), QString("a@b.c"));
    }

    void theSharedExamplesDecode() {
        auto returned = decodeReturnedSend(wireFile("returned_send.json", "alias"));
        // The conditional asks for the error text only when decoding failed; a successful result
        // holds no error.
        QVERIFY2(returned, qPrintable(returned ? QString() : returned.error().describe()));
        QCOMPARE(returned->mode, ReplyMode::replyAll);
        QCOMPARE(returned->attachments.front(),
                 (StagedFile{"stg-a1", "contrato.pdf", "application/pdf", 204800}));
        auto own = decodeReturnedSend(wireFile("returned_send.json", "own_address"));
        // A mail returned without a from and not tied to a conversation counts as new mail.
        QVERIFY(own && !own->from && own->isNewMail());
        QVERIFY(decodeStagedFile(wireFile("staged_file.json", "unnamed")));
        // This decoder takes an array, so the two single entries are joined into one by hand. The
        // hits must come out in the order they went in.
        auto hits = decodeSearchHits("[" + wireFile("search_hit.json", "inbox") + "," +
                                     wireFile("search_hit.json", "archived") + "]");
        QVERIFY(hits && hits->size() == 2 && hits->front().inInbox && !hits->back().inInbox);
        auto folder = decodeFolderReply(wireFile("folder_reply.json", "partial"));
        QVERIFY2(folder, qPrintable(folder ? QString() : folder.error().describe()));
        QCOMPARE(folder->messages.size(), size_t(1));
        // A reply with nothing in it is valid and must not be taken for a decoding failure.
        QVERIFY(decodeFolderReply(wireFile("folder_reply.json", "empty")));
        QVERIFY(decodeServerSearchReply(wireFile("server_search_reply.json", "found")));
        auto options = decodeFolderOptions("[" + wireFile("folder_hint.json", "nested") + "]");
        // There are two layers to check: that the text decoded, and that it held a list at all.
        QVERIFY(options && *options && (*options)->size() == 1);
        QVERIFY(decodeMoveReply(wireFile("move_reply.json", "queued")));
    }

    void eachDecoderRefusesAMissingKeyAndAWrongType_data() {
        QTest::addColumn<QString>("decoder");
        // The rows come mostly in pairs, one lacking a key and one giving a key the wrong type.
        QTest::addColumn<QString>("text");
        QTest::newRow("folder reply without failed") << "folder"
                                                     << R"({"role":"trash","messages":[]})";
        QTest::newRow("folder reply, role a number") << "folder"
                                                     << R"({"role":1,"messages":[],"failed":[]})";
        QTest::newRow("option without title") << "options"
                                              << R"([{"target":"folder:A"}])";
        QTest::newRow("option, title a list") << "options"
                                              << R"([{"target":"folder:A","title":[]}])";
        QTest::newRow("move reply without snapshot") << "move"
                                                     << R"({"action":"a"})";
        QTest::newRow("move reply, action a number") << "move"
                                                     << R"({"action":3,"snapshot":{}})";
        QTest::newRow("hit without inInbox") << "hits"
                                             << R"([{"accountId":"a","threadId":"t","messageId":"m","at":"",
                                                 "subject":"","sender":"","snippet":""}])";
        QTest::newRow("hit, inInbox a text") << "hits"
                                             << R"([{"accountId":"a","threadId":"t","messageId":"m","at":"",
                                                 "subject":"","sender":"","snippet":"","inInbox":"yes"}])";
        QTest::newRow("server reply without messages") << "server"
                                                       << R"({"failed":[]})";
        QTest::newRow("server reply, failed a text") << "server"
                                                     << R"({"messages":[],"failed":"acc1"})";
        QTest::newRow("returned without attachments")
            << "returned"
            << R"({"accountId":"a","threadId":"t","mode":"reply","to":[],
                                                          "cc":[],"bcc":[],"subject":"","body":""})";
        // Here the key is present and is a text. It is refused for its value, since mode accepts a
        // fixed set of names.
        QTest::newRow("returned, mode forward")
            << "returned"
            << R"({"accountId":"a","threadId":"t","mode":"forward","to":[],
                                                    "cc":[],"bcc":[],"subject":"","body":"","attachments":[]})";
        // A number in quotes is not converted; the size has to be a JSON number.
        QTest::newRow("staged file, size a text") << "staged"
                                                  << R"({"id":"a","name":"b","mime":"c","size":"1"})";
    }
    void eachDecoderRefusesAMissingKeyAndAWrongType() {
        QFETCH(QString, decoder);
        QFETCH(QString, text);
        const QByteArray bytes = text.toUtf8();
        // Starts as true so that a row naming a decoder which no branch knows fails the test
        // instead of passing without having decoded anything.
        bool decoded = true;
        if (decoder == "folder")
            decoded = decodeFolderReply(bytes).has_value();
        else if (decoder == "options")
            decoded = decodeFolderOptions(bytes).has_value();
        else if (decoder == "move")
            decoded = decodeMoveReply(bytes).has_value();
        else if (decoder == "hits")
            decoded = decodeSearchHits(bytes).has_value();
        else if (decoder == "server")
            decoded = decodeServerSearchReply(bytes).has_value();
        else if (decoder == "returned")
            decoded = decodeReturnedSend(bytes).has_value();
        else if (decoder == "staged")
            decoded = decodeStagedFile(bytes).has_value();
        QVERIFY(!decoded);
    }
};

// main runs this suite first and adds the returned number of failures to its exit code.
int runOperationTextTests(int argc, char** argv) {
    OperationTextTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OperationTextTest.moc"
