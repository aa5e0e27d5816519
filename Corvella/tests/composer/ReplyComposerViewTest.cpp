// The reply composer under a virtual display, over the scripted engine: typing opens it, the
// chevron shows the grid, "," and ";" make tokens, a disabled send button ignores clicks and
// Ctrl+Return, and with two composers only the focused one sends; the rich editor formats, takes a
// pasted picture and keeps both in the draft, and the plain one takes over when the setting is off.
// Each state is grabbed to a PNG under the build folder's screens/.

#include "bindings/Callbacks.h"
#include "bindings/scripted/ScriptedEngine.h"
#include "components/Appearance.h"
#include "components/DateChoice.h"
#include "composer/ReplyComposerState.h"
#include "model/text/SendTexts.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "tests/support/QuietHost.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

using namespace corvella;
using namespace corvella::app;

namespace reply_composer_view {

namespace {

// The texts of a menu's shown items, top to bottom (hidden ones and separators left out).
QStringList menuTexts(QObject* menu) {
    QStringList out;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (item && item->isVisible() && item->inherits("QQuickMenuItem"))
            out << item->property("text").toString();
    }
    return out;
}

using test::QuietHost;

QObject* findIn(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QObject* o = findIn(child, name))
            return o;
    return nullptr;
}

int commandCount(const std::string& command) {
    const auto commands = scripted::commands();
    return int(std::count(commands.begin(), commands.end(), command));
}

QQuickItem* itemIn(QQuickWindow* window, const char* name) {
    return qobject_cast<QQuickItem*>(findIn(window->contentItem(), QString::fromLatin1(name)));
}

// A menu's item by its objectName, among the menu's children or in the list it shows.
QObject* menuItem(QObject* menu, const char* name) {
    if (QObject* found = menu->findChild<QObject*>(QString::fromLatin1(name)))
        return found;
    return findIn(menu->property("contentItem").value<QQuickItem*>(), QString::fromLatin1(name));
}

// The first object of this name among the QObject children of the window's items (dialogs and
// popups are children of the item that declares them, drawn in the window's overlay).
QObject* objectIn(QQuickItem* item, const QString& name) {
    if (!item)
        return nullptr;
    if (QObject* o = item->findChild<QObject*>(name))
        return o;
    for (QQuickItem* child : item->childItems())
        if (QObject* o = objectIn(child, name))
            return o;
    return nullptr;
}

QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile file(dir.filePath(QString::fromLatin1(name)));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

int countIn(QQuickItem* item, const QString& name) {
    if (!item)
        return 0;
    int n = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += countIn(child, name);
    return n;
}

void typeInto(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(window, &press);
        QCoreApplication::sendEvent(window, &release);
    }
}

const QString pictureKey = QStringLiteral("corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png");

QImage picture() {
    QImage image(240, 140, QImage::Format_RGB32);
    image.fill(QColor("#3a7bd5"));
    for (int x = 0; x < 240; ++x)
        for (int y = 90; y < 140; ++y)
            if (y > 140 - (x % 80))
                image.setPixelColor(x, y, QColor("#2e8b57"));
    return image;
}

// A text as the engine answers it: one JSON string.
std::string jsonString(const QString& text) {
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

// The "draft" argument of the newest "gmail_draft_save", as its JSON text.
QByteArray lastSavedDraft() {
    QByteArray out;
    for (const auto& c : scripted::calls())
        if (c.command == "gmail_draft_save")
            out = QJsonDocument(QJsonDocument::fromJson(QByteArray::fromStdString(c.args))
                                    .object()
                                    .value("draft")
                                    .toObject())
                      .toJson(QJsonDocument::Compact);
    return out;
}

MailMessage received() {
    MailMessage m;
    m.id = "m1";
    m.sender = "Carla Dias";
    m.senderAddress = "carla@cliente.example";
    m.to = {{"Eu", "eu@trabalho.example"}, {"Caio Reis", "caio@trabalho.example"}};
    return m;
}

} // namespace

class ReplyComposerView : public QObject {
    Q_OBJECT

    std::shared_ptr<ffi::Engine> engine_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ManualTimers> timers_;
    std::unique_ptr<QQmlEngine> qml_;
    QTemporaryDir dir_;
    std::unique_ptr<UserDefaults> defaults_;
    std::optional<QString> blocked_;
    std::vector<ReplyRequest> sent_;

    std::unique_ptr<ReplyComposerState> state(const std::function<void(ReplyServices&)>& tweak = {}) {
        MailAccount account;
        account.id = "acc";
        account.name = "Trabalho";
        account.address = "eu@trabalho.example";
        Conversation conversation;
        conversation.accountId = "acc";
        conversation.threadId = "t1";
        conversation.subject = "Documentos para o contrato";
        ReplyServices s;
        s.messages = [] {
            return std::vector<MailMessage>{received()};
        };
        s.blockedReason = [this] {
            return blocked_;
        };
        s.retrying = [] {
            return false;
        };
        s.send = [this](const ReplyRequest& r, std::function<void(std::expected<void, OperationFailure>)>) {
            sent_.push_back(r);
        };
        s.now = [this] {
            return clock_->now();
        };
        s.defaults = defaults_.get();
        if (tweak)
            tweak(s);
        return std::make_unique<ReplyComposerState>(EngineClient(engine_), *clock_, *timers_, account,
                                                    conversation, s);
    }

    // A window holding `count` composers, one under the other.
    QQuickWindow* window(const std::vector<ReplyComposerState*>& states) {
        QQmlComponent component(qml_.get());
        component.setData(R"(
            import QtQuick
            import QtQuick.Layouts
            import Corvella
            Window {
                width: 600; height: 560; visible: true
                color: Appearance.background
                property var composers: []
                ColumnLayout {
                    anchors.fill: parent
                    anchors.topMargin: 12
                    Repeater {
                        model: composers
                        ReplyComposer {
                            required property var modelData
                            objectName: "composer" + index
                            required property int index
                            Layout.fillWidth: true
                            composer: modelData
                            deepColor: "#1f5fbf"
                            lightColor: "#7fb0ff"
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
            })",
                          QUrl("qrc:/test/ReplyWindow.qml"));
        QVariantList list;
        for (auto* s : states)
            list.append(QVariant::fromValue(static_cast<QObject*>(s)));
        auto* w = qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{"composers", list}}));
        if (!w)
            qWarning() << component.errorString();
        return w;
    }

    void save(QQuickWindow* w, const QString& name) {
        QDir().mkpath(QStringLiteral(CORVELLA_SCREENS));
        QTest::qWait(120);
        QVERIFY(w->grabWindow().save(QStringLiteral(CORVELLA_SCREENS "/") + name + ".png"));
    }

    void setDark(bool dark) {
        defaults_->setValue("appearance", dark ? "dark" : "light");
        Appearance::instance()->applyAppearance();
    }

private slots:
    void initTestCase() {
        auto started = ffi::Engine::start("/data", "/cache", "/downloads", std::make_shared<QuietHost>());
        QVERIFY(started.has_value());
        engine_ = *started;
        defaults_ = std::make_unique<UserDefaults>(dir_.filePath("defaults.ini"));
        Appearance::setDefaults(defaults_.get());
        Appearance::setSystemDark(false);
        qml_ = std::make_unique<QQmlEngine>();
        qml_->addImportPath(QStringLiteral("qrc:/"));
    }

    void init() {
        scripted::reset();
        scripted::always("gmail_draft_save", scripted::answer("null"));
        clock_ = std::make_unique<ManualClock>(QDateTime(QDate(2026, 3, 4), QTime(13, 0), Qt::UTC));
        timers_ = std::make_unique<ManualTimers>(clock_.get());
        DateChoice::setDefaultClock(clock_.get());
        blocked_.reset();
        sent_.clear();
        setDark(false);
        // The plain editor, unless a case turns the rich one on.
        defaults_->setValue("compose.visual", false);
    }

    void typingOpensTheComposerAndTheChevronShowsTheGrid() {
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* header = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "replyHeader"));
        QVERIFY(header && !header->isVisible());
        save(w.get(), "reply-closed");

        auto* area = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "growingEditorArea"));
        area->forceActiveFocus();
        typeInto(w.get(), "Oi Carla");
        QCOMPARE(s->body(), QString("Oi Carla"));
        QTRY_VERIFY(header->isVisible());
        clock_->advanceMs(500);
        QTRY_COMPARE(s->draft().status(), ReplyDraft::Status::saved);
        save(w.get(), "reply-open-saved-light");
        setDark(true);
        save(w.get(), "reply-open-saved-dark");
        setDark(false);

        auto* chevron = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "recipientsChevron"));
        QMetaObject::invokeMethod(chevron, "clicked");
        QVERIFY(s->expanded());
        auto* grid = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "recipientsGrid"));
        QTRY_VERIFY(grid->isVisible());

        // "," and ";" cut tokens in the Cc field.
        auto* cc = qobject_cast<QQuickItem*>(
            findIn(findIn(grid, "ccField") ? qobject_cast<QQuickItem*>(findIn(grid, "ccField")) : grid,
                   "recipientInput"));
        QVERIFY(cc);
        cc->forceActiveFocus();
        typeInto(w.get(), "ana@x.example, Bia <bia@x.example>;");
        QTRY_COMPARE(s->ccList(), (QStringList{"ana@x.example", "bia@x.example"}));
        s->attachments().append(
            {{"s1", "proposta-comercial-revisada-final.pdf", "application/pdf", 9'437'185}});
        QTRY_COMPARE(countIn(w->contentItem(), "attachmentChip"), 1);
        auto* space = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "spaceLine"));
        QTRY_VERIFY(space->isVisible());
        // Both later chips: a send time and a reminder.
        s->laterControls()->chooseSendAt(QDateTime(QDate(2026, 3, 5), QTime(11, 0), Qt::UTC));
        s->laterControls()->chooseReminderPreset(
            s->laterControls()->remindPresets().at(1).toMap().value("date").toDateTime());
        QCOMPARE(s->sendLabel(), QString("Agendar via Trabalho"));
        QTRY_VERIFY(qobject_cast<QQuickItem*>(findIn(w->contentItem(), "remindChip"))->isVisible());
        save(w.get(), "reply-grid-tokens-chip-light");
        setDark(true);
        save(w.get(), "reply-grid-tokens-chip-dark");
    }

    void aDisabledSendIgnoresClickAndCtrlReturnAndShowsWhy() {
        blocked_ = QString("Entre de novo em Trabalho para enviar.");
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* area = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "growingEditorArea"));
        area->forceActiveFocus();
        typeInto(w.get(), "Texto");
        QVERIFY(!s->canSend());
        auto* send = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "sendButton"));
        QMetaObject::invokeMethod(send, "clicked");
        QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(50);
        QVERIFY(sent_.empty());
        auto* status = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "statusLine"));
        QTRY_VERIFY(status->isVisible());
        QCOMPARE(status->property("text").toString(), QString("Entre de novo em Trabalho para enviar."));
        QVERIFY(!findIn(w->contentItem(), "attachButton")->property("enabled").toBool());
        save(w.get(), "reply-blocked-light");
        setDark(true);
        save(w.get(), "reply-blocked-dark");
    }

    void theLaterMenusOfferTheirPresets() {
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        s->setBody("Mais tarde");
        auto* clock = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "sendLaterButton"));
        QMetaObject::invokeMethod(clock, "clicked");
        QObject* sendMenu = clock->findChild<QObject*>("sendLaterMenu");
        QVERIFY(sendMenu);
        QTRY_VERIFY(sendMenu->property("visible").toBool());
        QCOMPARE(s->laterControls()->sendPresets().size(), 3); // a Wednesday: tomorrow twice and Monday
        // The presets first, then the choice of a date; the same again when the menu opens anew.
        auto titles = [](const QVariantList& presets) {
            QStringList out;
            for (const QVariant& p : presets)
                out << p.toMap().value("title").toString();
            return out;
        };
        const QStringList sendOrder = titles(s->laterControls()->sendPresets()) << "Escolher data e hora…";
        QCOMPARE(menuTexts(sendMenu), sendOrder);
        save(w.get(), "reply-send-later-menu");
        QMetaObject::invokeMethod(sendMenu, "close");
        QTRY_VERIFY(!sendMenu->property("visible").toBool());
        QMetaObject::invokeMethod(clock, "clicked");
        QTRY_VERIFY(sendMenu->property("visible").toBool());
        QCOMPARE(menuTexts(sendMenu), sendOrder);
        QMetaObject::invokeMethod(sendMenu, "close");
        auto* bell = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "remindButton"));
        QMetaObject::invokeMethod(bell, "clicked");
        QObject* remindMenu = bell->findChild<QObject*>("remindMenu");
        QTRY_VERIFY(remindMenu->property("visible").toBool());
        QCOMPARE(menuTexts(remindMenu), titles(s->laterControls()->remindPresets())
                                            << "Escolher data e hora…");
        save(w.get(), "reply-remind-menu");
    }

    // A composer sits under every open conversation: its closed menus and popups are made the first
    // time their button opens them, and the same one opens again afterwards.
    void theClosedMenusAreMadeWhenFirstOpened_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("popup");
        QTest::newRow("send later") << "sendLaterButton" << "sendLaterMenu";
        QTest::newRow("remind") << "remindButton" << "remindMenu";
        QTest::newRow("templates") << "templatesMenu" << "templatesMenuPopup";
        QTest::newRow("rewrite") << "rewriteButton" << "rewriteStyles";
        QTest::newRow("markup preview") << "previewButton" << "previewPopup";
    }
    void theClosedMenusAreMadeWhenFirstOpened() {
        QFETCH(QString, button);
        QFETCH(QString, popup);
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        s->setBody("Mais tarde");
        s->setFormatting(true);
        auto* composer = itemIn(w.get(), "composer0");
        QVERIFY(!objectIn(composer, popup));
        auto* opener = qobject_cast<QQuickItem*>(objectIn(composer, button));
        QVERIFY(opener);
        QMetaObject::invokeMethod(opener, "clicked");
        QObject* made = objectIn(composer, popup);
        QVERIFY(made);
        QTRY_VERIFY(made->property("opened").toBool());
        QMetaObject::invokeMethod(made, "close");
        QTRY_VERIFY(!made->property("visible").toBool());
        QMetaObject::invokeMethod(opener, "clicked");
        QTRY_VERIFY(made->property("opened").toBool());
        QCOMPARE(objectIn(composer, popup), made);
    }

    void ctrlReturnSendsOnlyTheFocusedComposer() {
        auto first = state();
        auto second = state();
        std::unique_ptr<QQuickWindow> w(window({first.get(), second.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        first->setBody("Primeiro");
        second->setBody("Segundo");
        auto* secondItem = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "composer1"));
        QVERIFY(secondItem);
        qobject_cast<QQuickItem*>(findIn(secondItem, "growingEditorArea"))->forceActiveFocus();
        QTest::keyClick(w.get(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(sent_.size(), 1u);
        QCOMPARE(sent_.at(0).body, QString("Segundo"));
    }

    // The banner of a draft begun elsewhere over the quick replies; the writing help at work, its
    // undo/keep row and a rewrite's failure; a send under way and a red send failure.
    void theBannerTheWritingHelpAndTheSendStates() {
        std::optional<RemoteDraft> offered = RemoteDraft{"acc",
                                                         "<r1@x>",
                                                         "t1",
                                                         true,
                                                         "Re: Documentos",
                                                         {},
                                                         {},
                                                         "Combinado, mando amanhã.\n\nAbraços\nAna",
                                                         "2026-03-04T09:15:00Z"};
        std::function<void(TextResult)> ai;
        std::function<void(std::expected<void, OperationFailure>)> sending;
        auto s = state([&](ReplyServices& x) {
            x.remoteDraft = [&] {
                return offered;
            };
            x.markDraftUsed = [&](const RemoteDraft&) {
                offered.reset();
            };
            x.textModel = [] {
                return QString("available");
            };
            x.quickReplyKey = [] {
                return QString("acc:t1|m1");
            };
            x.shouldSuggest = [] {
                return true;
            };
            x.quickReplies = [](std::function<void(QStringList)> done) {
                done({"Combinado, obrigado!", "Posso responder amanhã?", "Recebido."});
            };
            x.draftReply = [&](const QString&, std::function<void(TextResult)> done) {
                ai = std::move(done);
            };
            x.rewrite = [&](const QString&, RewriteStyle, std::function<void(TextResult)> done) {
                ai = std::move(done);
            };
            x.send = [&](const ReplyRequest&,
                         std::function<void(std::expected<void, OperationFailure>)> done) {
                sending = std::move(done);
            };
        });
        s->loadQuickReplies();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto shown = [&](const char* name) {
            auto* item = qobject_cast<QQuickItem*>(findIn(w->contentItem(), name));
            return item && item->isVisible();
        };
        QTRY_VERIFY(shown("remoteDraftBanner"));
        QVERIFY(shown("quickReplies"));
        QCOMPARE(countIn(w->contentItem(), "quickReply"), 3);
        QCOMPARE(findIn(w->contentItem(), "remoteDraftPreview")->property("text").toString(),
                 QString("Combinado, mando amanhã. Abraços Ana"));
        save(w.get(), "reply-banner-quick-light");
        setDark(true);
        save(w.get(), "reply-banner-quick-dark");
        setDark(false);

        QMetaObject::invokeMethod(findIn(w->contentItem(), "remoteDraftContinue"), "clicked");
        QTRY_VERIFY(!shown("remoteDraftBanner"));
        QCOMPARE(s->body(), QString("Combinado, mando amanhã.\n\nAbraços\nAna"));
        QVERIFY(!shown("quickReplies"));

        QVERIFY(shown("suggestButton"));
        QMetaObject::invokeMethod(findIn(w->contentItem(), "suggestButton"), "clicked");
        QTRY_VERIFY(shown("aiWorking"));
        save(w.get(), "reply-ai-working");
        ai(QString("Olá Carla, combinado: envio os documentos amanhã cedo."));
        QTRY_VERIFY(shown("aiChoice"));
        save(w.get(), "reply-ai-undo-keep-light");
        setDark(true);
        save(w.get(), "reply-ai-undo-keep-dark");
        setDark(false);
        auto* undo = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "aiUndo"));
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
        QTRY_VERIFY(!shown("aiChoice"));
        QCOMPARE(s->body(), QString("Combinado, mando amanhã.\n\nAbraços\nAna"));

        // The rewrite menu itself, on a model whose text model is available, is shown by the
        // new-mail views' test; here its failure reaches the note.
        s->rewrite("formal");
        ai(std::unexpected(AITextError{"text_failed"}));
        QTRY_VERIFY(shown("aiError"));
        QCOMPARE(findIn(w->contentItem(), "aiError")->property("text").toString(),
                 textErrorMessage("text_failed"));
        save(w.get(), "reply-ai-error-light");
        setDark(true);
        save(w.get(), "reply-ai-error-dark");
        setDark(false);

        s->send();
        QTRY_VERIFY(s->sending());
        QVERIFY(findIn(w->contentItem(), "sendButton")->property("busy").toBool());
        save(w.get(), "reply-sending");
        QTRY_VERIFY(bool(sending));
        sending(std::unexpected(OperationFailure::command("invalid_recipient")));
        QTRY_VERIFY(shown("statusLine"));
        QCOMPARE(findIn(w->contentItem(), "statusLine")->property("text").toString(),
                 sendErrorMessage("invalid_recipient"));
        save(w.get(), "reply-send-failure-light");
        setDark(true);
        save(w.get(), "reply-send-failure-dark");
    }

    // Typing in a recipient field lists the known people whose name or address holds the text,
    // after the short pause, with nothing preselected.
    void theRecipientFieldsCompleteFromTheContacts() {
        int asked = 0;
        auto s = state([&](ReplyServices& x) {
            x.contacts = [&](std::function<void(std::vector<Contact>)> done) {
                ++asked;
                done({{"Ana Lima", "ana.lima@cliente.example"},
                      {"Mariana Souza", "mariana@fornecedor.example"},
                      {"Bruno Dias", "bruno@cliente.example"}});
            };
        });
        s->loadContacts();
        QCOMPARE(asked, 1);
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        s->setBody("Segue a proposta.");
        s->setExpanded(true);
        auto* to = itemIn(w.get(), "toField");
        QTRY_VERIFY(to && to->isVisible());
        QCOMPARE(to->property("contacts").toList().size(), 3);
        auto* input = qobject_cast<QQuickItem*>(findIn(to, "recipientInput"));
        input->forceActiveFocus();
        typeInto(w.get(), "ana");
        QObject* list = nullptr;
        QTRY_VERIFY((list = to->findChild<QObject*>("recipientCompletions")));
        QTRY_VERIFY(list->property("opened").toBool());
        const QStringList entries = list->property("entries").toStringList();
        QCOMPARE(entries.size(), 2); // Ana Lima and Mariana
        QVERIFY2(entries.at(0).contains("ana.lima@cliente.example"), qPrintable(entries.join(" | ")));
        // Each row spans the list and shows "Name <address>" as plain text.
        auto* rows = list->property("contentItem").value<QQuickItem*>();
        QTRY_COMPARE(countIn(rows, "recipientCompletion"), 2);
        auto* first = qobject_cast<QQuickItem*>(findIn(rows, "recipientCompletion"));
        QVERIFY(first->width() >= 240);
        auto* label = first->property("contentItem").value<QQuickItem*>();
        QCOMPARE(label->property("text").toString(), entries.at(0));
        QCOMPARE(label->property("textFormat").toInt(), 0); // Text.PlainText
        QVERIFY(label->property("contentWidth").toReal() > 100);
        save(w.get(), "reply-completion-light");
        setDark(true);
        save(w.get(), "reply-completion-dark");
    }

    // Dropped on the composer, local files are staged and web links left out; a web link alone is
    // refused and stages nothing.
    void droppedFilesStageAndAWebLinkAloneIsRefused() {
        scripted::always("mail_attachment_stage",
                         scripted::answer(R"({"id":"d1","name":"nota.txt","mime":"text/plain","size":5})"));
        const QString note = writeFile(dir_, "nota.txt", "nota\n");
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* frame = itemIn(w.get(), "replyFrame");
        // Inside the frame, outside the editor: only the drop area takes drops there.
        const QPoint at = frame->mapToScene(QPointF(frame->width() - 5, frame->height() - 4)).toPoint();
        auto drop = [&](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.get(), &enter);
            QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w.get(), &dropped);
        };
        const QUrl web("https://arquivos.example/contrato.pdf");
        drop({web, QUrl::fromLocalFile(note)});
        QTRY_COMPARE(s->attachments().files().size(), 1u);
        QCOMPARE(commandCount("mail_attachment_stage"), 1);
        const auto stage = scripted::calls();
        const auto staged = std::find_if(stage.begin(), stage.end(), [](const scripted::Call& c) {
            return c.command == "mail_attachment_stage";
        });
        QVERIFY(QByteArray::fromStdString(staged->args).contains("\"name\":\"nota.txt\""));
        QTRY_COMPARE(countIn(w->contentItem(), "attachmentChip"), 1);

        drop({web});
        QTest::qWait(150);
        QCOMPARE(commandCount("mail_attachment_stage"), 1);
        QCOMPARE(s->attachments().files().size(), 1u);
        QVERIFY(s->attachments().errorText().isEmpty());
    }

    // While a file is read and staged the chips row shows "Anexando…"; a refusal shows its sentence
    // in red under the chips.
    void theChipsShowTheFileBeingAddedAndTheLastFailure() {
        scripted::script("mail_attachment_stage", scripted::held(scripted::answer(
                                                      R"({"id":"a1","name":"relatorio-trimestral.pdf",
                                                          "mime":"application/pdf","size":204800})")));
        scripted::script("mail_attachment_stage", scripted::commandFailure("attachment_blocked"));
        const QString report = writeFile(dir_, "relatorio-trimestral.pdf", QByteArray(2048, 'r'));
        const QString program = writeFile(dir_, "instalador.exe", "MZ");
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        s->setBody("Segue o relatório.");
        s->attachments().add({QUrl::fromLocalFile(report)});
        auto* attaching = itemIn(w.get(), "attachingLabel");
        QTRY_VERIFY(attaching && attaching->isVisible());
        QCOMPARE(attaching->property("text").toString(), QString("Anexando…"));
        QTRY_COMPARE(scripted::heldCount("mail_attachment_stage"), 1);
        save(w.get(), "reply-chips-attaching");
        QVERIFY(scripted::release("mail_attachment_stage"));
        QTRY_COMPARE(countIn(w->contentItem(), "attachmentChip"), 1);
        QTRY_VERIFY(!attaching->isVisible());

        s->attachments().add({QUrl::fromLocalFile(program)});
        auto* error = itemIn(w.get(), "attachmentError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(), attachmentErrorMessage("attachment_blocked"));
        QCOMPARE(error->property("color").value<QColor>(), QColor("#d70015"));
        QCOMPARE(countIn(w->contentItem(), "attachmentChip"), 1);
        save(w.get(), "reply-chips-error-light");
        setDark(true);
        save(w.get(), "reply-chips-error-dark");
    }

    // "Escolher data e hora…" in the clock menu opens the date sheet for the send time, in the bell
    // menu the one for the reminder; each starts an hour from now and its date lands in the choice.
    void theDateSheetsChooseTheSendTimeAndTheReminder() {
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        s->setBody("Mais tarde");
        const QDateTime inAnHour = clock_->now().addSecs(3600);
        QObject* choosing = objectIn(w->contentItem(), "laterChoosing");
        QVERIFY(choosing);
        // The sheet is made the first time it is asked for, and the same one serves every later ask.
        QVERIFY(!objectIn(w->contentItem(), "laterDateSheet"));
        QObject* sheet = nullptr;

        auto* clock = itemIn(w.get(), "sendLaterButton");
        QMetaObject::invokeMethod(clock, "clicked");
        QObject* sendMenu = clock->findChild<QObject*>("sendLaterMenu");
        QTRY_VERIFY(sendMenu->property("opened").toBool());
        QObject* chooseSend = menuItem(sendMenu, "sendLaterChooseDate");
        QVERIFY(chooseSend);
        QCOMPARE(chooseSend->property("text").toString(), QString("Escolher data e hora…"));
        QMetaObject::invokeMethod(chooseSend, "triggered");
        QVERIFY((sheet = objectIn(w->contentItem(), "laterDateSheet")));
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("title").toString(), QString("Enviar em"));
        QCOMPARE(sheet->property("action").toString(), QString("Agendar"));
        QMetaObject::invokeMethod(sendMenu, "close");
        save(w.get(), "reply-send-later-sheet");
        QMetaObject::invokeMethod(sheet, "confirm");
        QTRY_VERIFY(s->later().sendAt.has_value());
        QVERIFY(qAbs(s->later().sendAt->secsTo(inAnHour)) < 60);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(choosing->property("choosing").toString(), QString());

        // A preset first, then a moment from the sheet: only the absolute reminder is left.
        s->laterControls()->chooseReminderPreset(
            s->laterControls()->remindPresets().at(0).toMap().value("date").toDateTime());
        QVERIFY(s->later().remindAfter.has_value());
        auto* bell = itemIn(w.get(), "remindButton");
        QMetaObject::invokeMethod(bell, "clicked");
        QObject* remindMenu = bell->findChild<QObject*>("remindMenu");
        QTRY_VERIFY(remindMenu->property("opened").toBool());
        QObject* chooseRemind = menuItem(remindMenu, "remindChooseDate");
        QVERIFY(chooseRemind);
        QMetaObject::invokeMethod(chooseRemind, "triggered");
        QCOMPARE(objectIn(w->contentItem(), "laterDateSheet"), sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("title").toString(), QString("Lembrar se não responderem até"));
        QCOMPARE(sheet->property("action").toString(), QString("Lembrar"));
        QMetaObject::invokeMethod(remindMenu, "close");
        save(w.get(), "reply-remind-sheet");
        QMetaObject::invokeMethod(sheet, "confirm");
        QTRY_VERIFY(s->later().remindAt.has_value());
        QVERIFY(!s->later().remindAfter.has_value());
        QVERIFY(qAbs(s->later().remindAt->secsTo(inAnHour)) < 60);
        QTRY_VERIFY(!sheet->property("visible").toBool());

        // Cancelling chooses nothing.
        QMetaObject::invokeMethod(clock, "clicked");
        QTRY_VERIFY(sendMenu->property("opened").toBool());
        QMetaObject::invokeMethod(chooseSend, "triggered");
        QTRY_VERIFY(sheet->property("opened").toBool());
        const ComposeLater before = s->later();
        QMetaObject::invokeMethod(sheet, "close");
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QCOMPARE(choosing->property("choosing").toString(), QString());
        QVERIFY(s->later() == before);
        save(w.get(), "reply-later-chips");
    }

    void aClickedQuickReplyBecomesTheReply() {
        auto s = state([](ReplyServices& x) {
            x.textModel = [] {
                return QString("available");
            };
            x.quickReplyKey = [] {
                return QString("acc:t1|m1");
            };
            x.shouldSuggest = [] {
                return true;
            };
            x.quickReplies = [](std::function<void(QStringList)> done) {
                done({"Combinado, obrigado!", "Posso responder amanhã?", "Recebido."});
            };
        });
        s->loadQuickReplies();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* row = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "quickReplies"));
        QTRY_VERIFY(row && row->isVisible());
        QTRY_COMPARE(countIn(w->contentItem(), "quickReply"), 3);
        QQuickItem* second = nullptr;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName() == "quickReply" &&
                    child->property("text").toString() == QString("Posso responder amanhã?"))
                    second = child;
                find(child);
            }
        };
        find(w->contentItem());
        QVERIFY(second);
        QTest::mouseClick(w.get(), Qt::LeftButton, {},
                          second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint());
        QTRY_COMPARE(s->body(), QString("Posso responder amanhã?"));
        // A written reply leaves no room for suggestions.
        QTRY_VERIFY(!row->isVisible());
        QVERIFY(sent_.empty());
        save(w.get(), "reply-quick-reply-picked");
    }

    // With "compose.visual" on: the rich editor, its format bar behind the formatting button, Ctrl+B
    // and a pasted picture; the draft keeps the markup with the picture's reference, and a composer
    // that loads that draft shows the same text and fetches the picture.
    void theRichEditorFormatsTakesAPictureAndKeepsThemInTheDraft() {
        defaults_->setValue("compose.visual", true);
        scripted::script("mail_inline_image_stage", scripted::held(scripted::answer(jsonString(pictureKey))));
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(s->visualEditor());
        QTRY_VERIFY(itemIn(w.get(), "richEditor") && itemIn(w.get(), "richEditor")->isVisible());
        QVERIFY(!itemIn(w.get(), "replyEditor")->isVisible());
        QVERIFY(!itemIn(w.get(), "richFormatBar"));
        QMetaObject::invokeMethod(itemIn(w.get(), "formattingButton"), "clicked");
        QTRY_VERIFY(itemIn(w.get(), "richFormatBar") && itemIn(w.get(), "richFormatBar")->isVisible());
        QVERIFY(!itemIn(w.get(), "plainFormatBar")->isVisible());

        itemIn(w.get(), "richArea")->forceActiveFocus();
        QTRY_VERIFY(s->focused());
        typeInto(w.get(), "Oi ");
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        typeInto(w.get(), "Carla");
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        typeInto(w.get(), ", veja:");
        QTRY_COMPARE(s->body(), QString("Oi **Carla**, veja:"));
        QVERIFY(s->isOpen());

        QGuiApplication::clipboard()->setImage(picture());
        QTest::keyClick(w.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(itemIn(w.get(), "imageBusyRow")->isVisible());
        QVERIFY(!s->canSend());
        save(w.get(), "reply-rich-inserting-picture");
        QVERIFY(scripted::release("mail_inline_image_stage"));
        const QString withPicture = "Oi **Carla**, veja:![Imagem](cid:" + pictureKey + ")";
        QTRY_COMPARE(s->body(), withPicture);
        QTRY_VERIFY(!itemIn(w.get(), "imageBusyRow")->isVisible());
        QVERIFY(s->canSend());
        save(w.get(), "reply-rich-format-bar-light");
        setDark(true);
        save(w.get(), "reply-rich-format-bar-dark");
        setDark(false);

        clock_->advanceMs(500);
        QTRY_COMPARE(s->draft().status(), ReplyDraft::Status::saved);
        const QByteArray saved = lastSavedDraft();
        QCOMPARE(QJsonDocument::fromJson(saved).object().value("body").toString(), withPicture);

        // Another composer of the same conversation loads that draft.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture().save(&buffer, "PNG");
        scripted::script("gmail_draft_load", scripted::answer(saved.toStdString()));
        scripted::always("mail_inline_image_load", scripted::answer(jsonString(QString::fromLatin1(png.toBase64()))));
        w.reset();
        s.reset();
        auto again = state();
        std::unique_ptr<QQuickWindow> w2(window({again.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w2.get()));
        again->draft().load();
        QTRY_COMPARE(again->body(), withPicture);
        QTRY_VERIFY(again->rich()->hasImage(pictureKey));
        QCOMPARE(again->rich()->documentMarkup(), withPicture);
        QCOMPARE(commandCount("mail_inline_image_load"), 1);
        save(w2.get(), "reply-rich-draft-restored");
    }

    // With the setting off: the plain editor and, behind the formatting button, its markup bar with
    // Ctrl+B. Switching the setting while the composer is open changes the editor at once, and the
    // text goes along both ways, also keys typed just before the switch.
    void thePlainEditorWhenTheSettingIsOffAndTheSwitchKeepsTheText() {
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(!s->visualEditor());
        QVERIFY(itemIn(w.get(), "replyEditor")->isVisible());
        QVERIFY(!itemIn(w.get(), "richEditor"));
        QVERIFY(!itemIn(w.get(), "plainFormatBar")->isVisible());
        QMetaObject::invokeMethod(itemIn(w.get(), "formattingButton"), "clicked");
        QVERIFY(s->formatting());
        QTRY_VERIFY(itemIn(w.get(), "plainFormatBar")->isVisible());
        QVERIFY(!itemIn(w.get(), "richFormatBar"));
        itemIn(w.get(), "growingEditorArea")->forceActiveFocus();
        typeInto(w.get(), "ola");
        QTest::keyClick(w.get(), Qt::Key_B, Qt::ControlModifier);
        QTRY_COMPARE(s->body(), QString("ola****"));
        typeInto(w.get(), "x");
        QTRY_COMPARE(s->body(), QString("ola**x**"));
        save(w.get(), "reply-plain-format-bar");
        // A body set from outside reaches the editor after the bar wrote its text.
        s->setBody("Texto novo");
        QTRY_COMPARE(itemIn(w.get(), "growingEditorArea")->property("text").toString(), QString("Texto novo"));
        s->setBody("ola**x**");

        defaults_->setValue("compose.visual", true);
        QVERIFY(s->visualEditor());
        QTRY_VERIFY(itemIn(w.get(), "richEditor") && itemIn(w.get(), "richEditor")->isVisible());
        QTRY_VERIFY(itemIn(w.get(), "richFormatBar") && itemIn(w.get(), "richFormatBar")->isVisible());
        QVERIFY(!itemIn(w.get(), "replyEditor")->isVisible());
        QCOMPARE(s->body(), QString("ola**x**"));
        QCOMPARE(s->rich()->documentMarkup(), QString("ola**x**"));
        auto* area = itemIn(w.get(), "richArea");
        area->forceActiveFocus();
        QMetaObject::invokeMethod(area, "select", Q_ARG(int, 0), Q_ARG(int, 0));
        // Typed, then the setting switched before the event loop turns.
        typeInto(w.get(), "Oi, ");
        defaults_->setValue("compose.visual", false);
        QCOMPARE(s->body(), QString("Oi, ola**x**"));
        QTRY_VERIFY(itemIn(w.get(), "replyEditor")->isVisible());
        QTRY_VERIFY(!itemIn(w.get(), "richEditor"));
        QCOMPARE(itemIn(w.get(), "growingEditorArea")->property("text").toString(), QString("Oi, ola**x**"));
        defaults_->setValue("compose.visual", true);
        QTRY_VERIFY(itemIn(w.get(), "richEditor"));
        QCOMPARE(s->body(), QString("Oi, ola**x**"));
    }

    void editorHeightStaysWithinItsBounds() {
        auto s = state();
        std::unique_ptr<QQuickWindow> w(window({s.get()}));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* editor = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "replyEditor"));
        QVERIFY(editor->height() >= 22);
        const qreal one = editor->height();
        s->setBody("linha\n");
        QTRY_VERIFY(editor->height() > one); // a trailing line feed already adds a line
        QString many;
        for (int i = 0; i < 60; ++i)
            many += "linha\n";
        s->setBody(many);
        QTRY_COMPARE(editor->height(), 260.0);
    }
};

} // namespace reply_composer_view

int runReplyComposerViewTests(int argc, char** argv) {
    qputenv("LANG", "pt_BR.UTF-8");
    QGuiApplication app(argc, argv);
    reply_composer_view::ReplyComposerView test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReplyComposerViewTest.moc"
