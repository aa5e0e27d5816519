// Tags from the popover and the sidebar: the same name in another case or with accents puts the
// existing tag on, a new name is created trimmed, and renames refuse another tag's name.

#include "components/OrganizeChoices.h"
#include "tests/model/OperationsTestSupport.h"

using namespace corvella::app;
using namespace corvella::app::test;
using Json = nlohmann::json;

namespace {

// One message in thread t1 of acc1 gives the conversation the tests call "acc1:t1". The second tag
// is there so that a name can clash with a tag other than the one under test. The link made by
// onT1 names account and thread separately, and both match the message's.
Json tagged(bool onT1) {
    auto s = snapshotJson({account("acc1")}, {message("m1", "t1")});
    s["tags"] = Json::array({{{"id", "tg1"}, {"name", "Viagem"}}, {{"id", "tg2"}, {"name", "Trabalho"}}});
    if (onT1)
        s["conversationTags"] = Json::array({{{"tagId", "tg1"}, {"accountId", "acc1"}, {"threadId", "t1"}}});
    return s;
}

} // namespace

class TagsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each row of its data, so commands
    // sent in one row are not counted in the next: the "already on" row expects 0 calls right
    // after rows that expect 1.
    void init() { scripted::reset(); }

    void sameNames_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found"); // "" none
        QTest::newRow("lower case") << "viagem"
                                    << "tg1";
        QTest::newRow("upper case") << "VIAGEM"
                                    << "tg1";
        QTest::newRow("accent added") << "Viágem"
                                      << "tg1";
        // Shares only its beginning with "Viagem": the whole name has to match, not a prefix.
        QTest::newRow("another") << "Viagens"
                                 << "";
    }
    void sameNames() {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        const std::vector<TagInfo> tags{{"tg1", "Viagem"}, {"tg2", "Trabalho"}};
        const auto tag = sameTag(tags, typed);
        // No match gives a null QString, which Qt compares equal to the row's empty text.
        QCOMPARE(tag ? tag->id : QString(), found);
    }

    void typingAnExistingNamePutsItOn_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("alreadyOn");
        QTest::addColumn<int>("sent"); // "tag_conversation" commands
        QTest::newRow("viagem") << "viagem" << false << 1;
        QTest::newRow("VIAGEM") << "VIAGEM" << false << 1;
        QTest::newRow("Viágem") << "Viágem" << false << 1;
        QTest::newRow("already on: only empties the field") << "viagem" << true << 0;
    }
    void typingAnExistingNamePutsItOn() {
        QFETCH(QString, typed);
        QFETCH(bool, alreadyOn);
        QFETCH(int, sent);
        Harness h;
        startWith(h, tagged(alreadyOn));
        scripted::always("tag_conversation", scripted::answer(tagged(true).dump()));
        TagChoices choices;
        choices.setAppModel(h.model.get());
        choices.setConversationId("acc1:t1");
        QSignalSpy submitted(&choices, &TagChoices::submitted);
        choices.submit(typed);
        QTRY_COMPARE(submitted.count(), 1);
        // True even when no command was needed: a tag that is already on also ends as a success.
        QCOMPARE(submitted.front().front().toBool(), true);
        QCOMPARE(int(callsOf("tag_conversation").size()), sent);
        QVERIFY(callsOf("tag_create").empty());
        if (sent)
            QCOMPARE(lastArgs("tag_conversation").value("tagId").toString(), QStringLiteral("tg1"));
    }

    // A new name takes two commands: tag_create with an id and the trimmed name, then
    // tag_conversation with that same id. Both scripted answers list only tg1 and tg2, so the id
    // compared at the end cannot have come from an answer; it is made on this side.
    void aNewNameIsCreatedTrimmed() {
        Harness h;
        startWith(h, tagged(false));
        scripted::always("tag_create", scripted::answer(tagged(false).dump()));
        scripted::always("tag_conversation", scripted::answer(tagged(false).dump()));
        TagChoices choices;
        choices.setAppModel(h.model.get());
        choices.setConversationId("acc1:t1");
        QSignalSpy submitted(&choices, &TagChoices::submitted);
        choices.submit(" \t ");
        // A signal that must not come cannot be waited for, so events run for 20 ms before the
        // count is checked.
        QTest::qWait(20);
        QCOMPARE(submitted.count(), 0); // nothing but spaces: nothing happens
        choices.submit("  Férias ");
        QTRY_COMPARE(submitted.count(), 1);
        QVERIFY(submitted.front().front().toBool());
        const QJsonObject created = lastArgs("tag_create");
        QCOMPARE(created.value("name").toString(), QStringLiteral("Férias"));
        // Lower-case hex without braces; the default text of a QUuid, which has them, would not
        // match.
        static const QRegularExpression uuid(
            "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
        QVERIFY(uuid.match(created.value("id").toString()).hasMatch());
        QCOMPARE(lastArgs("tag_conversation").value("tagId").toString(), created.value("id").toString());
    }

    // The failure scripted for tag_create is what refuses the name here. The submission still ends
    // in one signal, this time carrying false.
    void aRefusedNameKeepsTheText() {
        Harness h;
        startWith(h, tagged(false));
        scripted::script("tag_create", scripted::commandFailure("invalid_tag"));
        TagChoices choices;
        choices.setAppModel(h.model.get());
        choices.setConversationId("acc1:t1");
        QSignalSpy submitted(&choices, &TagChoices::submitted);
        choices.submit(QString(41, QLatin1Char('x')));
        QTRY_COMPARE(submitted.count(), 1);
        QVERIFY(!submitted.front().front().toBool());
    }

    void renames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        // A tag may take another spelling of its own name, so the check for duplicates has to
        // leave out the tag being renamed; otherwise a mere change of case would be refused.
        QTest::newRow("own name in another case") << "viagem" << true;
        QTest::newRow("own name with an accent") << "Viágem" << true;
        QTest::newRow("another tag's name") << "TRABALHO" << false;
        QTest::newRow("another tag's name, accented") << "Trabálho" << false;
        QTest::newRow("spaces") << "   " << false;
    }
    void renames() {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        Harness h;
        startWith(h, tagged(false));
        scripted::always("tag_rename", scripted::answer(tagged(false).dump()));
        TagChoices choices;
        choices.setAppModel(h.model.get());
        choices.rename("tg1", name);
        if (sent) {
            QTRY_COMPARE(callsOf("tag_rename").size(), size_t(1));
            QCOMPARE(lastArgs("tag_rename").value("id").toString(), QStringLiteral("tg1"));
            QVERIFY(!h.model->notice());
        } else {
            // The refusal is decided without sending tag_rename and shows as an error notice on
            // the model. The row of spaces takes this branch too and expects the same text.
            QTRY_VERIFY(h.model->notice());
            QCOMPARE(h.model->notice()->text, QStringLiteral("Já existe uma etiqueta com esse nome."));
            QVERIFY(h.model->notice()->isError);
            QVERIFY(callsOf("tag_rename").empty());
        }
    }
};

int runTagsTests(int argc, char** argv) {
    TagsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TagsTest.moc"
