// The reading view under a virtual display, over the scripted engine: a mixed conversation in both
// appearances, the warnings, the folder bars, notices and the link gate's prompts, each grabbed to a
// PNG under the build folder's screens/; the prompt's buttons and Escape; the notice's close; folding
// a quote; and hostile markup in a plain body, a tool tip and a menu staying text, with a recorder on
// loopback that must see no request.

#include "components/Appearance.h"
#include "conversation/ConversationDetailModel.h"
#include "conversation/MessageRules.h"
#include "conversation/ReadingOperations.h"
#include "model/mail/InboxState.h"
#include "shell/MainWindow.h"
#include "shell/ModelTypes.h"
#include "tests/support/AppCoreTestSupport.h"
#include "tests/support/RecordingOperations.h"
#include "tests/support/ViewTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace corvella::app;
using namespace corvella::app::test;
namespace scripted = corvella::scripted;
using Json = nlohmann::json;

namespace reading_view {

namespace {

// Stands in for the operations behind the reading view. Each override appends one line of text to
// calls and does nothing else, so a click on archive or trash in a test leaves the conversation
// where it was. Tests compare the whole list, which makes order, count and exact wording part of
// each check; changing a string here means changing the expectations that quote it.
class RecordingReading : public reading::ReadingOperations {
public:
    // One object serves the whole run and the list grows across test slots, so a slot that
    // compares the full list clears it just before the action it checks.
    QStringList calls;
    void conversationOpened(const Conversation& c) override { calls << "opened " + c.id; }
    // Account and domain are written apart from the conversation id because the view has to take
    // them from the message: the phishing conversation gives "trust acc1:t2 acc1 paypa1.com".
    void trustSender(const Conversation& c, const QString& account, const QString& domain) override {
        calls << "trust " + c.id + " " + account + " " + domain;
    }
    // The destination's kind is recorded but not its target, so moving to a folder named Projetos
    // reads "move acc1:t1 folder" and the folder's name goes unchecked.
    void move(const Conversation& c, const reading::MoveDestination& to) override {
        calls << "move " + c.id + " " + to.kind;
    }
    void archive(const Conversation& c) override { calls << "archive " + c.id; }
    void toggleStar(const Conversation& c) override { calls << "star " + c.id; }
    void blockSender(const Conversation& c) override { calls << "block " + c.id; }
    // A bool handed to arg() is formatted as a number, so muting records a final 1 and unmuting a
    // final 0. The paid flag of a bill is recorded in the same way.
    void mute(const Conversation& c, bool on) override {
        calls << QStringLiteral("mute %1 %2").arg(c.id).arg(on);
    }
    void print(const Conversation& c) override { calls << "print " + c.id; }
    void createRule(const Conversation& c) override { calls << "rule " + c.id; }
    void forward(const Conversation& c) override { calls << "forward " + c.id; }
    // The conversation is left out of the record: the message id is enough to tell which card was
    // pressed.
    void forwardMessage(const Conversation&, const ConversationMessage& m) override {
        calls << "forward message " + m.id;
    }
    // A null message stands for a task about the whole conversation and leaves the line ending in
    // a space after the conversation id. With a message, the footer link of m1 gives "task acc1:t1
    // m1".
    void newTask(const Conversation& c, const ConversationMessage* m) override {
        calls << "task " + c.id + " " + (m ? m->id : QString());
    }
    // Passing the two strings in one arg() call replaces both markers at once, so a percent sign
    // inside an id or a section is not taken for a marker. The first PDF of m1 gives "attachment
    // m1 2 open".
    void openAttachment(const ConversationMessage& m, const MailAttachment& a, bool save) override {
        calls << QStringLiteral("attachment %1 %2 %3").arg(m.id, a.section).arg(save ? "save" : "open");
    }
    void previewAttachment(const ConversationMessage& m, const MailAttachment& a) override {
        calls << "preview " + m.id + " " + a.section;
    }
    void saveOriginal(const ConversationMessage& m) override { calls << "original " + m.id; }
    // The action is recorded as its number: the send-state test expects 0 for retry, 1 for verify
    // and 2 for discard. Undoing a held send does not come here but through undoSend.
    void resolveSend(int action, const QString& id) override {
        calls << QStringLiteral("resolve %1 %2").arg(action).arg(id);
    }
    void undoSend(const QString& id) override { calls << "undo send " + id; }
    void dismissFolderSuggestion(const Conversation& c) override { calls << "dismiss suggestion " + c.id; }
    void acceptFolderSuggestion(const Conversation& c) override { calls << "accept suggestion " + c.id; }
    void setBillPaid(const Conversation& c, bool paid) override {
        calls << QStringLiteral("paid %1 %2").arg(c.id).arg(paid);
    }
    void readBillFromPDF(const Conversation& c, const QString& messageId) override {
        calls << "read pdf " + c.id + " " + messageId;
    }
    void editBill(const Conversation& c) override { calls << "edit bill " + c.id; }
    // Just the title is kept. Tests that need the target's due date or source message read it from
    // the detail model's editTaskRequested signal instead.
    void editTask(const TaskEditorTarget& t) override { calls << "edit task " + t.title; }
};

// Builds one run of body text. The href key is left out altogether for plain text instead of being
// set to an empty string, so a segment with that key is a link.
Json seg(const std::string& text, const std::string& href = {}) {
    Json s{{"text", text}};
    if (!href.empty())
        s["href"] = href;
    return s;
}

// Builds a received or sent mail on top of the shared message() fixture. The own flag swaps sender
// and recipient together, so the two sides of the conversation stay consistent; callers then
// overwrite the fields their case needs. The sender counts as verified unless a caller changes
// senderAuth, so no warning shows by accident.
Json mail(const std::string& id, const std::string& thread, const std::string& at, bool own,
          const std::string& body, Json segments = Json::array()) {
    Json m = message(id, thread, false);
    m["at"] = at;
    m["authorSelf"] = own;
    m["sender"] = own ? "Eu" : "Ana Souza";
    m["senderAddress"] = own ? "eu@exemplo.com.br" : "ana@cliente.com";
    m["to"] = own ? Json::array({{{"name", "Ana Souza"}, {"address", "ana@cliente.com"}}})
                  : Json::array({{{"name", "Eu"}, {"address", "eu@exemplo.com.br"}}});
    m["body"] = body;
    // An empty segments argument means "one segment holding the body". A message that must have no
    // segments at all therefore has to be emptied after this call, as x1 is further down.
    m["segments"] = segments.empty() ? Json::array({seg(body)}) : segments;
    m["senderAuth"] = "verified";
    m["subject"] = "Orçamento da reforma";
    return m;
}

// Builds one outgoing copy in the main conversation t1, with no error, no hold and no attachments.
// The caller adds what its state needs, such as the error text of a failed send or the end of a
// hold, and may move the copy to another thread.
Json outbox(const std::string& id, const std::string& state, const std::string& at, const std::string& body) {
    return {{"id", id},
            {"accountId", "acc1"},
            {"threadId", "t1"},
            {"body", body},
            {"to", {"Ana Souza <ana@cliente.com>"}},
            {"cc", Json::array()},
            {"bcc", Json::array()},
            {"subject", "Re: Orçamento da reforma"},
            {"state", state},
            {"error", nullptr},
            {"checked", false},
            {"createdAt", at},
            {"sentAt", nullptr},
            {"attachments", Json::array()},
            {"held", false},
            {"holdUntil", nullptr}};
}

// Builds the data for all slots: one account with a separate thread for each situation, so a test
// picks its case by conversation id, such as acc1:t2 for thread t2 of account acc1. The port is
// that of the loopback recorder and goes into the hostile markup, so a picture fetched by mistake
// would show up in its log.
Json readingSnapshot(int port) {
    std::vector<Json> messages;
    // The body holds two kinds of link. The first shows the very address it opens; the second
    // shows bancodobrasil.com.br but leads to banco-seguro.example, which is what makes the link
    // gate ask about a text that does not match its target.
    auto first =
        mail("m1", "t1", "2025-03-04T09:00:00Z", false, "Oi! Segue o orçamento da reforma.",
             Json::array({seg("Oi! Segue o orçamento da reforma. Detalhes em "),
                          seg("https://www.cliente.com/orcamentos/2025/reforma?id=7",
                              "https://www.cliente.com/orcamentos/2025/reforma?id=7"),
                          seg(" e pague em "),
                          seg("bancodobrasil.com.br", "https://banco-seguro.example/login"), seg(".")}));
    // The second copied recipient has an empty name, which leaves its address as the one thing to
    // identify it by.
    first["cc"] = Json::array({{{"name", "Beatriz Lima"}, {"address", "bia@cliente.com"}},
                               {{
                                    "name",
                                    "",
                                },
                                {"address", "caio@cliente.com"}}});
    // Three parts for three outcomes: a PDF that can be opened, a program that can just be saved,
    // and an inline logo that gets no row. Tests on this conversation therefore expect two
    // attachment rows, not three.
    first["attachments"] = Json::array({{{"section", "2"},
                                         {"name", "orçamento-reforma.pdf"},
                                         {"mime", "application/pdf"},
                                         {"size", 18900000},
                                         {"inline", false},
                                         {"openable", true}},
                                        {{"section", "3"},
                                         {"name", "instalador.exe"},
                                         {"mime", "application/x-msdownload"},
                                         {"size", 2048},
                                         {"inline", false},
                                         {"openable", false}},
                                        {{"section", "4"},
                                         {"name", "logo.png"},
                                         {"mime", "image/png"},
                                         {"size", 100},
                                         {"inline", true},
                                         {"openable", true}}});
    first["signature"] = "Ana Souza\nCliente Reformas Ltda.";
    messages.push_back(first);
    auto reply = mail("m2", "t1", "2025-03-04T10:30:00Z", true, "Obrigado, Ana! Vou olhar hoje.");
    // Covers the cases of removing one level of quoting. Each line loses one leading mark, so ">>
    // Mensagem anterior" becomes "> Mensagem anterior" and the line holding just a mark and a
    // space becomes empty. The expected text in the first test is this string after that step.
    reply["quoted"] = "> Oi! Segue o orçamento da reforma.\n>> Mensagem anterior\n> \n> Ana";
    messages.push_back(reply);
    // This message and the next are two minutes apart, at 23:59 and 00:01 UTC, so they fall on
    // either side of a date change in that zone.
    messages.push_back(mail("m3", "t1", "2025-03-04T23:59:00Z", false, "Alguma dúvida sobre os valores?"));
    auto deadline = mail("m4", "t1", "2025-03-05T00:01:00Z", false, "Esqueci: o prazo é sexta.");
    // The deadline gives its date and time as separate fields with no zone. The task made from it
    // is expected to be due on 7 March 2025 in local time. The task fixture k1 points at this same
    // message, m4.
    deadline["deadline"] = {{"date", "2025-03-07"}, {"time", "14:00"}, {"excerpt", "o prazo é sexta"}};
    messages.push_back(deadline);
    auto truncated = mail("m5", "t1", "2025-03-05T08:00:00Z", false, "Texto longo…");
    truncated["truncated"] = true;
    messages.push_back(truncated);
    messages.push_back(mail("m6", "t1", "2025-03-05T09:00:00Z", true, "Combinado, confirmo até amanhã."));

    // This message is suspicious twice over: its sender's domain resembles a known one, and its
    // link shows paypal.com while leading elsewhere. The gate is expected to ask about the sender
    // first, so the mismatch prompt has to be tested with m1 instead.
    auto phishing = mail("p1", "t2", "2025-03-05T07:00:00Z", false, "Sua conta será bloqueada. Entre em ",
                         Json::array({seg("Sua conta será bloqueada. Entre em "),
                                      seg("paypal.com", "https://paypa1-login.example/x")}));
    phishing["senderAddress"] = "alerta@paypa1.com";
    phishing["sender"] = "PayPal";
    phishing["subject"] = "Conta suspensa";
    // The domain given here, and not the sender's full address, is what the trust action passes
    // on, as the expected call "trust acc1:t2 acc1 paypa1.com" shows.
    phishing["lookalike"] = {{"domain", "paypa1.com"}, {"resembles", "paypal.com"}, {"reason", "brand"}};
    messages.push_back(phishing);
    auto unconfirmed =
        mail("u1", "t3", "2025-03-05T07:30:00Z", false, "Boleto em anexo: ",
             Json::array({seg("Boleto em anexo: "), seg("ver boleto", "https://boletos.example/123")}));
    // A failed check without a lookalike entry brings up the sender banner instead of the phishing
    // one. The test expects the two banners to exclude each other in both directions.
    unconfirmed["senderAuth"] = "failed";
    unconfirmed["senderAddress"] = "cobranca@banco.com.br";
    unconfirmed["sender"] = "Banco";
    unconfirmed["subject"] = "Boleto";
    messages.push_back(unconfirmed);
    // What the engine answers for From: "PayPal <service@paypal.com>" <noreply@evil.example>: the
    // real address in the name's place, and the lookalike warning for the domain the name shows.
    auto named = mail("n1", "t20", "2025-03-05T07:40:00Z", false, "Confirme seus dados.");
    named["senderAddress"] = "noreply@evil.example";
    named["sender"] = "noreply@evil.example";
    named["subject"] = "Sua conta PayPal";
    named["lookalike"] = {{"domain", "evil.example"}, {"resembles", "paypal.com"}, {"reason", "brand"}};
    messages.push_back(named);
    // A mail of the user's own to forty people: its recipients' line.
    auto crowd = mail("c40", "t40", "2025-03-05T07:45:00Z", true, "Convite para todos.");
    // The default recipient is dropped first, so the list holds exactly the forty numbered people,
    // from 0 to 39, and the line begins with the first of them.
    crowd["to"] = Json::array();
    for (int i = 0; i < 40; ++i)
        crowd["to"].push_back({{"name", "Pessoa Convidada " + std::to_string(i)},
                               {"address", "pessoa" + std::to_string(i) + "@cliente.example"}});
    crowd["subject"] = "Convite";
    messages.push_back(crowd);
    // Each place that could load a picture uses its own path on the recorder: /x in the text, /y
    // in a link target, /tip in a recipient's name and /menu in the sender's address. A logged
    // request would therefore tell which part of the view treated the markup as real.
    const std::string img = "<img src=\"http://127.0.0.1:" + std::to_string(port) + "/x\">";
    // The quote and bracket after the picture try to break out of an attribute value, in case the
    // text is pasted into one, and the second segment tries the same from inside a link's address.
    // The last segment puts the picture markup where a link's visible text goes.
    auto hostile = mail("h1", "t6", "2025-03-05T06:00:00Z", false, img + "\"><b>negrito?</b>",
                        Json::array({seg(img + "\"><b>negrito?</b> "),
                                     seg("link", "https://a.example/?q=\"><img src=http://127.0.0.1:" +
                                                     std::to_string(port) + "/y>"),
                                     seg(" e "), seg(img, "https://a.example/ok")}));
    hostile["subject"] = "Marcação";
    // Markup in a recipient's name (first, so that it opens the recipients' tool tip) and in the
    // sender's address, which the "Mais" menu quotes.
    hostile["to"] = Json::array({{{"name", "<img src=\"http://127.0.0.1:" + std::to_string(port) + "/tip\">"},
                                  {"address", "r@a.example"}},
                                 {{"name", "Eu"}, {"address", "eu@exemplo.com.br"}}});
    // The block entry of the menu quotes this address, so its expected title is "Bloquear "
    // followed by the markup as typed and then "@a.example".
    hostile["senderAddress"] = "<img src=\"http://127.0.0.1:" + std::to_string(port) + "/menu\">@a.example";
    messages.push_back(hostile);
    // A bill whose alert lacks its amount, with the PDF it may be read from.
    auto bill = mail("b1", "t7", "2025-03-05T05:00:00Z", false, "Sua fatura de março está disponível.");
    bill["subject"] = "Fatura de março";
    bill["sender"] = "Loja Boa";
    bill["senderAddress"] = "contas@loja.example";
    // The amount is null and the message is also marked as having a PDF to read the bill from.
    // With both set, the alert card offers the PDF action itself and the separate PDF row must not
    // appear.
    bill["alert"] = {{"level", "attention"}, {"kind", "invoiceDue"}, {"used", nullptr},  {"limit", nullptr},
                     {"percent", nullptr},   {"date", "2025-03-10"}, {"amount", nullptr}};
    bill["billPdfCandidate"] = true;
    bill["attachments"] = Json::array({{{"section", "2"},
                                        {"name", "fatura-03.pdf"},
                                        {"mime", "application/pdf"},
                                        {"size", 52311},
                                        {"inline", false},
                                        {"openable", true}}});
    messages.push_back(bill);
    // A bill whose alert carries its amount.
    auto light = mail("b2", "t10", "2025-03-05T03:00:00Z", false, "Sua conta de luz de março chegou.");
    light["subject"] = "Conta de luz";
    light["sender"] = "Luz Forte";
    light["senderAddress"] = "contas@luz.example";
    // The counterpart of b1: here the amount is known, so whether it shows depends on the view's
    // showsBillAmounts setting and not on the data.
    light["alert"] = {{"level", "attention"}, {"kind", "invoiceDue"}, {"used", nullptr},
                      {"limit", nullptr},     {"percent", nullptr},   {"date", "2025-03-10"},
                      {"amount", "R$ 189,90"}};
    messages.push_back(light);

    // A meeting invitation with its sign-in code and the folder the AI suggests, and an outgoing
    // copy of the reply that shows a pasted picture.
    auto invite = mail("i1", "t8", "2025-03-05T04:00:00Z", false, "Segue o convite para a revisão.");
    invite["subject"] = "Revisão do projeto";
    // The invitation, sign-in code and suggested folder are copied from the first message of the
    // shared wire example, so they have the engine's own shape. Summary and location are replaced
    // because the tests and grabs rely on fixed text; the suggested folder's title, "Clientes",
    // comes from the example unchanged.
    const Json fixture = wireExample("snapshot.json")["messages"][0];
    invite["invite"] = fixture["invite"];
    invite["invite"]["summary"] = "Revisão do projeto";
    invite["invite"]["location"] = "Sala 3";
    invite["signIn"] = fixture["signIn"];
    invite["aiFolder"] = fixture["aiFolder"];
    messages.push_back(invite);

    // A message that is one part of a type nobody reads: no text, the part in the attachment list.
    auto unknown = mail("x1", "t11", "2025-03-05T02:00:00Z", false, "");
    unknown["subject"] = "Parte desconhecida";
    // Emptied after mail() has run, because passing an empty list to mail() would have given one
    // segment with empty text instead of none.
    unknown["segments"] = Json::array();
    // With no name on the part, its row has to fall back on the type: text/x-one is expected to
    // read "X-ONE". As it cannot be opened, the row also ends in the words for saving only.
    unknown["attachments"] = Json::array({{{"section", "1"},
                                           {"name", ""},
                                           {"mime", "text/x-one"},
                                           {"size", 12},
                                           {"inline", false},
                                           {"openable", false}}});
    messages.push_back(unknown);

    Json s = snapshotJson({account("acc1")}, messages);
    // A held send needs both the flag and the time its hold ends. Here the hold runs out 70
    // seconds after creation, from 11:59:00 to 12:00:10, and the undo action is the one the tests
    // use on it.
    Json held = outbox("op1", "queued", "2025-03-05T11:59:00Z", "Sai já.");
    held["held"] = true;
    held["holdUntil"] = "2025-03-05T12:00:10Z";
    Json failed = outbox("op2", "failed", "2025-03-05T11:50:00Z", "Tentei enviar.");
    failed["error"] = "o servidor recusou";
    Json uncertain = outbox("op3", "uncertain", "2025-03-05T11:40:00Z", "Chegou?");
    uncertain["error"] = "a conexão caiu";
    // One copy for each send state, so a single conversation shows them all. They are listed in
    // order of creation, from 11:00 to 11:59, after the six mails of the same thread, which makes
    // t1 long enough for the scrolling tests.
    s["outbox"] =
        Json::array({outbox("op0", "sent", "2025-03-05T11:00:00Z", "Enviado antes."),
                     outbox("op5", "pending", "2025-03-05T11:10:00Z", "Indo."),
                     outbox("op4", "queued", "2025-03-05T11:20:00Z", "Sem rede."), uncertain, failed, held});
    // The body is written with image markup that points to a picture by content id. The view is
    // expected to turn it into composed text with a placeholder for the picture, provided that the
    // window supplies the slot for it.
    Json pictured = outbox(
        "op8", "queued", "2025-03-05T04:30:00Z",
        "Vou, sim. A "
        "planta:\n\n![Imagem](cid:corvella-image-0f8fad5b-d9cb-469f-a165-70867728950e.png)\n\nAté lá.");
    // Moved to the invitation's thread. It was created at 04:30, half an hour after the
    // invitation, so it is the later of the two there.
    pictured["threadId"] = "t8";
    pictured["subject"] = "Re: Revisão do projeto";
    s["outbox"].push_back(pictured);
    return s;
}

// Collects the items of a given name from the visual tree, a parent before its children and
// siblings in child order, so cards come out as they are stacked and toggles[1] can mean the
// second one. Hidden items are included, and a null item ends the walk. Results are appended: code
// that retries must clear the list first, or earlier matches are counted again.
void allIn(QQuickItem* item, const QString& name, QList<QQuickItem*>& out) {
    if (!item)
        return;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem* child : item->childItems())
        allIn(child, name, out);
}

// Emits the item's clicked signal directly, without going through pointer delivery, so neither
// position, visibility nor the enabled state is tested by it; slots that care about those send
// real mouse events. For a null item the check fails and returns from this helper, and the calling
// slot carries on.
void click(QQuickItem* item) {
    QVERIFY(item);
    QMetaObject::invokeMethod(item, "clicked");
}

} // namespace

class ReadingViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Harness> h;
    // Declared after the harness, so it is destroyed before it: members go in reverse order, and
    // the QML side ends while the model it shows still exists.
    std::unique_ptr<QQmlEngine> engine;
    // Registered by plain pointer as the default operations, so the registration is withdrawn in
    // cleanupTestCase before this object goes away.
    RecordingReading ops;
    // The recorder writes its port and its request log here. Being declared before the process,
    // the directory is removed after the process object is gone.
    QTemporaryDir recorderDir;
    QProcess recorder;
    // Zero until initTestCase has read it. The snapshot and the expected hostile texts are both
    // built from it, so they agree on the number.
    int port = 0;

    // Compiles a window that holds one reading view and returns it once exposed. arg() fills the
    // lowest marker first, so the id goes to %1 and the height to %2 although %2 stands earlier in
    // the text. If the QML does not compile, the error is printed and the result is null. A tall
    // height such as 2400 makes room for the whole conversation at once, a low one forces
    // scrolling.
    std::unique_ptr<QQuickWindow> open(const QString& id, int height = 1100) {
        QQmlComponent component(engine.get());
        component.setData(
            QStringLiteral("import QtQuick\nimport Corvella\n"
                           "Window { width: 860; height: %2; visible: true\n"
                           "  ConversationDetail { objectName: \"detailView\"; anchors.fill: parent; "
                           "conversationId: \"%1\" } }")
                .arg(id)
                .arg(height)
                .toUtf8(),
            QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window)
            qWarning() << component.errorString();
        if (window)
            (void)QTest::qWaitForWindowExposed(window.get());
        return window;
    }

    // Gets the detail model from the view's own property, so tests drive the same object the cards
    // are bound to. It is owned by the view and must not be used after the window is gone. The
    // result is null when no view of that name exists.
    ConversationDetailModel* detailOf(QQuickWindow* w) {
        auto* view = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "detailView"));
        return view ? view->property("detail").value<ConversationDetailModel*>() : nullptr;
    }

    // A short form for the lookups below. Tests call it again after each change instead of keeping
    // the pointer, since the view makes and destroys items as it goes.
    QQuickItem* item(QQuickWindow* w, const char* name) { return findItem(w, name); }

    // Whether the view has made the card of every message (those below the window's foot come
    // after its first frame).
    bool allCardsMade(QQuickWindow* w) {
        QList<QQuickItem*> bubbles;
        allIn(w->contentItem(), QStringLiteral("messageBubble"), bubbles);
        auto* detail = detailOf(w);
        // Each message has one bubble, so equal counts mean that no card is still to come. With no
        // detail model the answer is false, which makes a retrying check go on waiting.
        return detail && bubbles.size() == detail->messages().size();
    }

private slots:
    void initTestCase() {
        // The recorder has to come first, because its port is part of the snapshot and the
        // snapshot has to be scripted before the model starts.
        recorder.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(CORVELLA_PEERS "/http_recorder.py"), recorderDir.path()});
        // start() returns before the process has done anything, so the port is waited for as a
        // file. An unreadable or empty file would give 0 and stop the run at the check below
        // instead of building markup that points nowhere.
        QTRY_VERIFY(QFile::exists(recorderDir.path() + "/port"));
        QFile portFile(recorderDir.path() + "/port");
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        port = portFile.readAll().toInt();
        QVERIFY(port > 0);

        // Drops scripted answers and the command record once for the whole run. Slots later
        // compare against a count taken at their own start, because this is not repeated between
        // them.
        scripted::reset();
        h = std::make_unique<Harness>();
        // The answers must be in place before the model starts, since starting is what asks for
        // them. The wait then ends in the Ready phase, which the slots take for granted.
        h->scriptStart(readingSnapshot(port));
        h->startAndWait();
        QCOMPARE(h->model->phase(), AppModel::Phase::Ready);
        // The model, the settings and the recording operations are put in place before the engine
        // exists, so the first view it makes already finds them.
        AppModelType::setInstance(h->model.get());
        Appearance::setDefaults(h->defaults.get());
        // Fixes the system's own preference, so the light grabs do not depend on the desktop the
        // tests run under.
        Appearance::setSystemDark(false);
        reading::setDefaultReadingOperations(&ops);
        engine = std::make_unique<QQmlEngine>();
        // Lets "import Corvella" in the test windows resolve to the module built into the
        // program's resources.
        engine->addImportPath(QStringLiteral("qrc:/"));
    }

    void cleanupTestCase() {
        // Withdraws the pointer to ops before the object is destroyed with the test class.
        reading::setDefaultReadingOperations(nullptr);
        recorder.kill();
        // Killing is asynchronous, so the end is waited for; otherwise the process object could be
        // destroyed while its process still ran.
        recorder.waitForFinished();
    }

    void mixedConversationInBothAppearances() {
        // At 2400 pixels the whole conversation fits, so no card is left out for being under the
        // window's foot.
        auto w = open(QStringLiteral("acc1:t1"), 2400);
        QVERIFY(w);
        auto* detail = detailOf(w.get());
        QVERIFY(detail && detail->found());
        QCOMPARE(detail->header().value("breadcrumb").toString(), QStringLiteral("› Caixa"));
        QTRY_VERIFY(ops.calls.contains(QStringLiteral("opened acc1:t1")));
        // Only the body with links is rich text; every other body is handed over as plain text.
        QList<QQuickItem*> texts;
        allIn(w->contentItem(), QStringLiteral("messageText"), texts);
        QStringList richTexts;
        // A text format of 0 is plain text, which is the rule for bodies without links. Of all the
        // bodies in this conversation just m1 has links, so exactly one text may be in another
        // format.
        for (QQuickItem* t : texts)
            if (t->property("textFormat").toInt() != 0) // TextEdit.PlainText
                richTexts << t->property("text").toString();
        QCOMPARE(richTexts.size(), 1);
        QVERIFY(richTexts[0].contains(QStringLiteral("Detalhes em")));
        QVERIFY(texts.size() > 5);
        // Folding and unfolding the quote: folded, its text is not even made.
        QList<QQuickItem*> all, toggles;
        // A hidden toggle exists on cards with nothing to fold, so the visible ones are picked
        // out. In card order the first belongs to the signature of m1 and the second to the quote
        // of m2, which is why the second is clicked below.
        allIn(w->contentItem(), QStringLiteral("trimmedToggle"), all);
        for (QQuickItem* t : all)
            if (t->isVisible())
                toggles << t;
        QCOMPARE(toggles.size(), 2); // the signature and the quote
        // Looked up anew at each call, because unfolding makes the quote's item and folding takes
        // it away; a list kept from before would go stale.
        const auto shownQuotes = [&] {
            QList<QQuickItem*> found, shown;
            allIn(w->contentItem(), QStringLiteral("trimmedQuote"), found);
            for (QQuickItem* q : found)
                if (q->isVisible())
                    shown << q;
            return shown;
        };
        QVERIFY(shownQuotes().isEmpty());
        click(toggles[1]);
        QTRY_COMPARE(shownQuotes().size(), 1);
        const QList<QQuickItem*> quotes = shownQuotes();
        // One quoting level is gone and the nested one is kept: "> Oi!" reads "Oi!", ">> Mensagem"
        // reads "> Mensagem", and the bare mark leaves an empty line before the name.
        QCOMPARE(quotes[0]->property("text").toString(),
                 QStringLiteral("Oi! Segue o orçamento da reforma.\n> Mensagem anterior\n\nAna"));
        // A notice or a link warning leaves the unfolded quote as it is.
        h->model->setNotice(Notice{QStringLiteral("Aviso"), false});
        // Both the notice and the prompt make the model report a change. If the view rebuilt its
        // cards in response, the quote would fold by itself and the pointer checked below would no
        // longer be the visible item.
        detail->openLink(QStringLiteral("m1"), QStringLiteral("https://banco-seguro.example/login"));
        QVERIFY(detail->gate()->hasPrompt());
        detail->dismissLink();
        h->model->clearNotice();
        QVERIFY(quotes[0]->isVisible());
        saveScreen(w.get(), "reading-light");
        // Writing the setting is followed by applyAppearance(), which makes the singleton take it
        // up; the check on dark() confirms that before the grab.
        h->defaults->setValue("appearance", "dark");
        Appearance::instance()->applyAppearance();
        QVERIFY(Appearance::instance()->dark());
        saveScreen(w.get(), "reading-dark");
        // The settings belong to the shared harness, so the light appearance is put back for the
        // slots that follow.
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
        click(toggles[1]);
        QTRY_VERIFY(shownQuotes().isEmpty());
    }

    // The footers' click areas and hover tips are made once the view has drawn; the pointer then
    // reaches them like any other control, and the fold toggle answers a real click and the keys.
    void footerLinksAndFoldToggleTakeThePointer() {
        auto w = open(QStringLiteral("acc1:t1"), 2400);
        QVERIFY(w);
        auto* view = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "detailView"));
        QVERIFY(view);
        QTRY_VERIFY(view->property("drawn").toBool());
        // Being visible is not enough for a real click: items of zero width are dropped as well,
        // since their centre would not hit them.
        const auto shownNamed = [&](const QString& name) {
            QList<QQuickItem*> found, shown;
            allIn(w->contentItem(), name, found);
            for (QQuickItem* i : found)
                if (i->isVisible() && i->width() > 0)
                    shown << i;
            return shown;
        };
        // Window coordinates, as the simulated mouse expects them. They are computed at the moment
        // of use, because scrolling moves the item.
        const auto centre = [](QQuickItem* i) {
            return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
        };
        const QList<QQuickItem*> saves = shownNamed(QStringLiteral("saveOriginal"));
        QVERIFY(!saves.isEmpty());
        QQuickItem* save = saves.first();
        // Scrolled so that the first card's footer is on screen.
        auto* scroll = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "conversationScroll"));
        QVERIFY(scroll);
        // Lets the opening's own scrolling pass before the position is set by hand; a later
        // placement would move the footer away from under the click.
        QTest::qWait(300);
        scroll->setProperty("contentY", 0);
        // A mouse event goes to whatever lies at that point, so the footer has to be inside the
        // scrolled area, below its top edge and above its bottom edge, before anything is clicked.
        QTRY_VERIFY(scroll->mapToScene(QPointF()).y() < centre(save).y() &&
                    centre(save).y() < scroll->mapToScene(QPointF(0, scroll->height())).y());
        struct Case {
            const char* name;
            const char* call;
        };
        // The message may reach C++ either as a script value or as a map, depending on how QML
        // holds it, so both forms are read. The id is needed to say which card's calls are
        // expected.
        const QVariant message = save->parentItem()->property("message");
        const QString first = message.canConvert<QJSValue>()
                                  ? message.value<QJSValue>().property("id").toString()
                                  : message.toMap().value("id").toString();
        QVERIFY(!first.isEmpty());
        // Each case pairs a footer link with the start of the line it should record; the id of the
        // first message completes it. The link is taken from the same footer as the save link,
        // since every card repeats these names.
        for (const Case& c : {Case{"saveOriginal", "original "}, Case{"forwardMessage", "forward message "},
                              Case{"createTask", "task acc1:t1 "}}) {
            QQuickItem* link = nullptr;
            for (QQuickItem* i : shownNamed(QString::fromLatin1(c.name)))
                if (i->parentItem() == save->parentItem())
                    link = i;
            QVERIFY2(link, c.name);
            ops.calls.clear();
            QTest::mouseClick(w.get(), Qt::LeftButton, {}, centre(link));
            // Comparing the complete list checks two things: that the link called the right
            // operation, and that one press called it once.
            QTRY_COMPARE(ops.calls, QStringList{QString::fromLatin1(c.call) + first});
        }
        // The fold toggle: a click unfolds, Space folds again once it has the focus.
        const auto quotesShown = [&] {
            return shownNamed(QStringLiteral("trimmedQuote")).size();
        };
        QList<QQuickItem*> toggles = shownNamed(QStringLiteral("trimmedToggle"));
        QCOMPARE(toggles.size(), 2);
        QQuickItem* toggle = toggles[1];
        auto* content = scroll->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        // Brings the toggle to 100 pixels below the top of the view, or as near as the content
        // allows. The position is clamped at zero, since a toggle near the start would otherwise
        // ask for a negative offset.
        scroll->setProperty("contentY", std::max(0.0, toggle->mapToItem(content, QPointF()).y() - 100));
        QTRY_VERIFY(scroll->mapToScene(QPointF()).y() < centre(toggle).y());
        QCOMPARE(quotesShown(), 0);
        QTest::mouseClick(w.get(), Qt::LeftButton, {}, centre(toggle));
        QTRY_COMPARE(quotesShown(), 1);
        // Key events go to the active window and to the item with the focus in it, so both are
        // waited for before Space is sent.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        toggle->forceActiveFocus();
        QTRY_VERIFY(toggle->hasActiveFocus());
        QTest::keyClick(w.get(), Qt::Key_Space);
        QTRY_COMPARE(quotesShown(), 0);
    }

    void sendStateActionsCallTheModel() {
        auto w = open(QStringLiteral("acc1:t1"));
        auto* detail = detailOf(w.get());
        ops.calls.clear();
        // Each id belongs to an outgoing copy in the snapshot. Undo has an operation of its own,
        // while retry, verify and discard share one and differ by number. The last id matches no
        // copy and is expected to do nothing, which is why five calls leave four records.
        detail->sendAction(QStringLiteral("op1"), int(reading::SendAction::undo));
        detail->sendAction(QStringLiteral("op2"), int(reading::SendAction::retry));
        detail->sendAction(QStringLiteral("op3"), int(reading::SendAction::verify));
        detail->sendAction(QStringLiteral("op4"), int(reading::SendAction::discard));
        detail->sendAction(QStringLiteral("nope"), int(reading::SendAction::discard));
        QCOMPARE(ops.calls,
                 (QStringList{"undo send op1", "resolve 0 op2", "resolve 1 op3", "resolve 2 op4"}));
    }

    void warningBanners() {
        // The two banners must not appear together: a look-alike sender gets the phishing banner,
        // and a sender who failed the check gets the other.
        auto w = open(QStringLiteral("acc1:t2"), 600);
        QVERIFY(item(w.get(), "phishingBanner")->isVisible());
        QVERIFY(!item(w.get(), "senderAuthBanner")->isVisible());
        QVERIFY(item(w.get(), "phishingChip")->isVisible());
        saveScreen(w.get(), "reading-phishing");
        ops.calls.clear();
        // Reporting spam is a move to the spam place and has no operation of its own. Blocking
        // passes the conversation, and trusting adds the account and the look-alike domain.
        click(item(w.get(), "reportSpam"));
        click(item(w.get(), "blockSender"));
        click(item(w.get(), "trustSender"));
        QCOMPARE(ops.calls,
                 (QStringList{"move acc1:t2 spam", "block acc1:t2", "trust acc1:t2 acc1 paypa1.com"}));

        // The new window is made before the assignment destroys the previous one, so two views
        // exist for a moment. Item pointers taken from the old window must not be used after this
        // line.
        w = open(QStringLiteral("acc1:t3"), 600);
        QVERIFY(item(w.get(), "senderAuthBanner")->isVisible());
        QVERIFY(!item(w.get(), "phishingBanner")->isVisible());
        QVERIFY(item(w.get(), "senderAuthText")->property("text").toString().contains("<b>banco.com.br</b>"));
        saveScreen(w.get(), "reading-unconfirmed");

        w = open(QStringLiteral("acc1:t20"), 600);
        QVERIFY(item(w.get(), "phishingBanner")->isVisible());
        saveScreen(w.get(), "reading-name-shows-an-address");
    }

    // The column's repeater reads the cards' ids and a revision; each card's message comes from
    // card(index). The revision moves with the content of any card and only then, so the cards are
    // made again exactly when the messages change.
    void theCardsListFollowsTheMessages() {
        ConversationDetailModel detail;
        detail.setAppModel(h->model.get());
        detail.setConversationId(QStringLiteral("acc1:t1"));
        // Reads the revision from the first card. An empty list would yield 0 instead of failing,
        // so the size is checked before this is relied on.
        const auto revisionOf = [&] {
            return detail.cards().value(0).toMap().value("revision").toInt();
        };
        const QVariantList messages = detail.messages();
        QVERIFY(messages.size() > 1);
        const QVariantList cards = detail.cards();
        QCOMPARE(cards.size(), messages.size());
        // The two lists must match by position as well as by id, since a card fetches its content
        // by index.
        for (qsizetype i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards[i].toMap().value("id"), messages[i].toMap().value("id"));
            QCOMPARE(detail.card(int(i)), messages[i].toMap());
        }
        // An index before the start or one past the end gives an empty map. A card that is being
        // removed may still ask for its old index while the list shrinks.
        QVERIFY(detail.card(-1).isEmpty());
        QVERIFY(detail.card(int(messages.size())).isEmpty());

        // A bill's conversation, whose card shows its amount only in the bills area.
        detail.setConversationId(QStringLiteral("acc1:t10"));
        const QVariantList bill = detail.messages();
        QVERIFY(!bill.isEmpty());
        const int revision = revisionOf();
        // A change that leaves every card as it was keeps the revision: the cards stay.
        QSignalSpy changed(&detail, &ConversationDetailModel::changed);
        // The rebuild reports a change even though nothing in this conversation differs. The spy
        // proves that the signal came, so the unchanged revision below is a decision and not the
        // result of nothing having happened.
        h->model->rebuildConversations();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(detail.messages(), bill);
        QCOMPARE(revisionOf(), revision);
        // The amount shows now: a new revision, and the new card through card().
        detail.setShowsBillAmounts(true);
        // Three things have to move together here: the content differs, the revision differs, and
        // card() already returns the new content, so a card made again because of the revision
        // does not draw the old one.
        QVERIFY(detail.messages() != bill);
        QVERIFY(revisionOf() != revision);
        for (qsizetype i = 0; i < bill.size(); ++i)
            QCOMPARE(detail.card(int(i)), detail.messages()[i].toMap());
    }

    void folderBars() {
        // The same message read from the trash folder view and from a server search.
        const Snapshot snapshot = *h->model->snapshotValue();
        MailMessage trashed;
        for (const MailMessage& m : snapshot.messages)
            if (m.id == QStringLiteral("m3"))
                trashed = m;
        // New thread and message ids keep the two copies apart from the original m3 and from each
        // other. They become the conversations acc1:t4 and acc1:t5.
        trashed.threadId = QStringLiteral("t4");
        trashed.id = QStringLiteral("tr1");
        MailMessage found = trashed;
        found.threadId = QStringLiteral("t5");
        found.id = QStringLiteral("fd1");
        // The folder messages are written in place through the reference the model returns. That
        // alone changes nothing on screen: the conversations are derived from them by the rebuild
        // that follows.
        h->model->folderMessages() = {
            {ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}}, {trashed}},
            {ConversationFolder{ConversationFolder::Kind::found, {}, {}, {}}, {found}}};
        h->model->rebuildConversations();

        auto w = open(QStringLiteral("acc1:t4"), 500);
        QVERIFY(detailOf(w.get())->found());
        QVERIFY(item(w.get(), "folderBar")->isVisible());
        QCOMPARE(item(w.get(), "folderBarText")->property("text").toString(),
                 QStringLiteral("Na Lixeira. Para responder, traga para a Caixa."));
        // A conversation already in the trash offers no trash button; the bar's restore button,
        // which moves it to the inbox, takes its place.
        QVERIFY(!item(w.get(), "trashButton")->isVisible());
        saveScreen(w.get(), "reading-trash");
        ops.calls.clear();
        click(item(w.get(), "folderBarRestore"));
        QCOMPARE(ops.calls, QStringList{"move acc1:t4 inbox"});

        w = open(QStringLiteral("acc1:t5"), 500);
        QVERIFY(item(w.get(), "folderBar")->isVisible());
        // A search result also gets the folder bar, but without the restore button, and its
        // breadcrumb names the search instead of a folder.
        QVERIFY(!item(w.get(), "folderBarRestore")->isVisible());
        QCOMPARE(item(w.get(), "breadcrumb")->property("text").toString(),
                 QStringLiteral("› Resultado da busca"));
        saveScreen(w.get(), "reading-found");
        // The model is shared, so the two folders are taken out again. Slots that follow see
        // acc1:t4 and acc1:t5 as conversations that do not exist.
        h->model->folderMessages().clear();
        h->model->rebuildConversations();
    }

    void notices() {
        auto w = open(QStringLiteral("acc1:t1"), 700);
        // The second argument marks an error. The success notice further down replaces this one
        // directly, without a close in between, so the bar has to change while it is showing.
        h->model->setNotice(
            Notice{QStringLiteral("Este anexo não foi encontrado na mensagem. Aguarde a próxima "
                                  "sincronização e tente de novo."),
                   true});
        QTRY_VERIFY(item(w.get(), "noticeBar")->isVisible());
        saveScreen(w.get(), "reading-notice-error");
        h->model->setNotice(Notice{QStringLiteral("orçamento-reforma.pdf foi salvo em Downloads."), false});
        saveScreen(w.get(), "reading-notice-success");
        click(item(w.get(), "noticeClose"));
        // The close button clears the notice in the model, not just the bar; the bar then follows,
        // possibly a frame later, hence the retry on its visibility.
        QVERIFY(!h->model->notice());
        QTRY_VERIFY(!item(w.get(), "noticeBar")->isVisible());
    }

    void linkPrompts_data() {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("screen");
        QTest::newRow("look-alike") << "acc1:t2"
                                    << "p1"
                                    << "https://paypa1-login.example/x"
                                    << "Esta mensagem pode ser phishing"
                                    << "reading-prompt-lookalike";
        QTest::newRow("unconfirmed") << "acc1:t3"
                                     << "u1"
                                     << "https://boletos.example/123"
                                     << "Remetente não confirmado"
                                     << "reading-prompt-unconfirmed";
        // The conversation, message and address in this row are placeholders. The test swaps them
        // for those of m1, as p1 raises the phishing prompt first; just the title and the screen
        // name are used as given.
        QTest::newRow("lying text") << "acc1:t2"
                                    << "p1"
                                    << "https://paypa1-login.example/x"
                                    << "Este link pode não levar aonde diz"
                                    << "reading-prompt-mismatch";
    }

    void linkPrompts() {
        QFETCH(QString, conversation);
        QFETCH(QString, messageId);
        QFETCH(QString, href);
        QFETCH(QString, title);
        QFETCH(QString, screen);
        // QFETCH declares ordinary local variables, so they can be overwritten here. The row is
        // recognised by its title, which means that changing the title in the data table requires
        // the same change here.
        if (title == QStringLiteral("Este link pode não levar aonde diz")) {
            // The lying link of a plain sender: the first message names another bank.
            conversation = QStringLiteral("acc1:t1");
            messageId = QStringLiteral("m1");
            href = QStringLiteral("https://banco-seguro.example/login");
        }
        auto w = open(conversation, 700);
        auto* detail = detailOf(w.get());
        // The workspace keeps its requests for the whole run, so the count at the start is the
        // base: refusing leaves it as it was and accepting adds one.
        const qsizetype opened = h->workspace.requests().size();

        // "Não abrir" opens nothing. The prompt is made when a link first asks for it.
        QVERIFY(!w->findChild<QObject*>(QStringLiteral("linkPrompt")));
        // Asks through the model exactly as a click on the link would end up doing, so the
        // position of the link inside the text does not matter.
        detail->openLink(messageId, href);
        auto* prompt = w->findChild<QObject*>(QStringLiteral("linkPrompt"));
        QVERIFY(prompt);
        QTRY_VERIFY(prompt->property("opened").toBool());
        QCOMPARE(prompt->property("title").toString(), title);
        saveScreen(w.get(), screen);
        // Refusing has to clear the gate as well as close the dialog. If the prompt stayed pending
        // in the model, the next link could not be told from this one.
        QVERIFY(QMetaObject::invokeMethod(prompt, "reject"));
        QTRY_VERIFY(!detail->gate()->hasPrompt());
        QCOMPARE(h->workspace.requests().size(), opened);

        // Escape means "Não abrir".
        detail->openLink(messageId, href);
        QTRY_VERIFY(prompt->property("opened").toBool());
        // Escape reaches the dialog only if its window is active, so activation is requested and
        // waited for first.
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTRY_VERIFY(!detail->gate()->hasPrompt());
        QCOMPARE(h->workspace.requests().size(), opened);

        // "Abrir mesmo assim" hands the link to the workspace.
        detail->openLink(messageId, href);
        QTRY_VERIFY(prompt->property("opened").toBool());
        QList<QQuickItem*> buttons;
        // The button is searched for from the dialog's own footer, since a dialog is not part of
        // the window's content item.
        for (QQuickItem* child :
             qobject_cast<QQuickItem*>(prompt->property("footer").value<QObject*>())->childItems())
            allIn(child, QStringLiteral("linkPromptOpen"), buttons);
        QVERIFY(!buttons.isEmpty());
        click(buttons[0]);
        QTRY_VERIFY(!detail->gate()->hasPrompt());
        QCOMPARE(h->workspace.requests().size(), opened + 1);
        // The address must arrive unchanged, with the word "url " in front as the recording
        // workspace writes it.
        QCOMPARE(h->workspace.requests().last(), QStringLiteral("url ") + href);
        QTRY_VERIFY(!prompt->property("opened").toBool());
    }

    void mailtoOpensAtOnce() {
        auto w = open(QStringLiteral("acc1:t2"), 500);
        const qsizetype opened = h->workspace.requests().size();
        // The sender is the look-alike one, whose web links do raise a prompt, so this shows that
        // the mailto scheme is what lets the address through.
        detailOf(w.get())->openLink(QStringLiteral("p1"), QStringLiteral("mailto:suporte@paypa1.com"));
        QVERIFY(!detailOf(w.get())->gate()->hasPrompt());
        QCOMPARE(h->workspace.requests().size(), opened + 1);
    }

    // A body is drawn as text; the selectable editor comes with the pointer, over the same lines.
    void theEditorComesWithThePointerOverTheSameLines() {
        auto w = open(QStringLiteral("acc1:t1"), 1100);
        QList<QQuickItem*> texts;
        allIn(w->contentItem(), QStringLiteral("messageText"), texts);
        QVERIFY(texts.size() > 5);
        // Searches the object tree below the body for the real text editor by its class name, not
        // by an object name. The result is null while the body is drawn as mere text.
        const auto editorOf = [](QQuickItem* body) -> QQuickItem* {
            for (QQuickItem* child : body->findChildren<QQuickItem*>())
                if (child->inherits("QQuickTextEdit"))
                    return child;
            return nullptr;
        };
        for (QQuickItem* t : texts)
            QVERIFY(!editorOf(t));
        QQuickItem* body = nullptr;
        for (QQuickItem* t : texts) {
            // Picks a plain body that lies wholly inside the window, clear of the top 100 pixels.
            // It has to be on screen because the pointer is moved over it and its pixels are
            // compared. When several qualify, the last one is used.
            const QRectF at = t->mapRectToScene(QRectF(0, 0, t->width(), t->height()));
            if (t->isVisible() && t->property("textFormat").toInt() == 0 && t->height() > 0 &&
                at.top() > 100 && at.bottom() < w->height())
                body = t;
        }
        QVERIFY(body);
        // Parks the pointer in a corner, so the picture taken next shows the body without any
        // hover.
        QTest::mouseMove(w.get(), QPoint(2, 2));
        const QRectF area = body->mapRectToScene(QRectF(0, 0, body->width(), body->height()));
        const QImage before = w->grabWindow().copy(area.toAlignedRect());
        const double height = body->height();
        QTest::mouseMove(w.get(), area.center().toPoint());
        QTRY_VERIFY(editorOf(body));
        QCOMPARE(editorOf(body)->height(), height);
        QCOMPARE(body->height(), height);
        // The editor must draw the same pixels as the text it covers. The comparison is retried
        // because the editor needs a frame to appear; a shift of even one pixel would make the
        // text jump under the pointer.
        QTRY_COMPARE(w->grabWindow().copy(area.toAlignedRect()), before);
        // The body passes the selection on to its editor, so the two must report the same text,
        // and a non-empty one, or equal empty strings would pass.
        QMetaObject::invokeMethod(body, "selectAll");
        QCOMPARE(body->property("selectedText").toString(),
                 editorOf(body)->property("selectedText").toString());
        QVERIFY(!body->property("selectedText").toString().isEmpty());
    }

    void plainTextStaysText() {
        auto w = open(QStringLiteral("acc1:t6"), 500);
        QList<QQuickItem*> texts;
        allIn(w->contentItem(), QStringLiteral("messageText"), texts);
        QCOMPARE(texts.size(), 1);
        // What the reader sees holds the markup literally.
        QMetaObject::invokeMethod(texts[0], "selectAll");
        // The selected text is what the reader sees, while the text property of a body with links
        // holds the source markup. Checking the latter would not show whether the tags were drawn
        // as characters.
        const QString shown = texts[0]->property("selectedText").toString();
        QVERIFY2(shown.contains(QStringLiteral("<img src=\"http://127.0.0.1:")), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("\"><b>negrito?</b>")));
        saveScreen(w.get(), "reading-hostile-text");
        // A picture would be fetched in the background, so half a second is allowed for a request
        // to arrive. The log must exist and be empty: opening it fails if the recorder wrote none,
        // which keeps a recorder that did not run from passing as silence.
        QTest::qWait(500);
        QFile log(recorderDir.path() + "/requests.jsonl");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray());
    }

    // A message whose only part is one the view cannot show: the bubble says the content is in the
    // attachment below, and the row names the part by its type and offers to save it.
    void aPartTheViewCannotShowIsListedAndNamedInTheBubble() {
        auto w = open(QStringLiteral("acc1:t11"), 500);
        QVERIFY(w);
        QList<QQuickItem*> notes;
        // The comma expression clears, collects and tests in one go because the macro evaluates it
        // again on each try. Without the clear, matches from earlier tries would pile up and the
        // count of one below would fail.
        QTRY_VERIFY((notes.clear(), allIn(w->contentItem(), QStringLiteral("contentElsewhere"), notes),
                     !notes.isEmpty()));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0]->property("text").toString(),
                 QStringLiteral(
                     "Esta mensagem não tem texto para mostrar aqui. O conteúdo está no anexo abaixo."));
        QVERIFY(notes[0]->isVisible());
        QList<QQuickItem*> rows, details;
        allIn(w->contentItem(), QStringLiteral("attachmentRow"), rows);
        allIn(w->contentItem(), QStringLiteral("attachmentDetail"), details);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(details.size(), 1);
        QVERIFY2(details[0]->property("text").toString().startsWith(QStringLiteral("X-ONE · ")),
                 qPrintable(details[0]->property("text").toString()));
        QVERIFY(details[0]->property("text").toString().endsWith(QStringLiteral(" · só salvar")));
        saveScreen(w.get(), "reading-unknown-part");
        // A message with text shows no such line.
        auto other = open(QStringLiteral("acc1:t7"), 500);
        QList<QQuickItem*> none;
        allIn(other->contentItem(), QStringLiteral("contentElsewhere"), none);
        // The line exists on the card but is hidden. Requiring at least one keeps the loop from
        // passing over an empty list.
        QVERIFY(!none.isEmpty());
        for (QQuickItem* note : none)
            QVERIFY(!note->isVisible());
    }

    // The recipients' line of the user's own mail to forty people stays on one line inside its card,
    // cut off at its end: it starts with the first name.
    void aLongRecipientsLineIsCutAtItsEnd() {
        auto w = open(QStringLiteral("acc1:t40"), 700);
        QTRY_VERIFY(item(w.get(), "recipientsTo") && item(w.get(), "recipientsTo")->isVisible());
        QQuickItem* to = item(w.get(), "recipientsTo");
        QQuickItem* bubble = item(w.get(), "messageBubble");
        QVERIFY(bubble);
        QTRY_VERIFY(to->width() > 0);
        // The line's rectangle is expressed in the bubble's coordinates, so its edges can be
        // compared with 0 and the bubble's width directly. Half a pixel is allowed on either side
        // for fractional layout.
        const QRectF line = to->mapRectToItem(bubble, QRectF(0, 0, to->width(), to->height()));
        saveScreen(w.get(), "reading-forty-recipients");
        QVERIFY2(line.left() >= -0.5 && line.right() <= bubble->width() + 0.5,
                 qPrintable(QString("the line spans %1 to %2 of %3")
                                .arg(line.left())
                                .arg(line.right())
                                .arg(bubble->width())));
        // Fitting in the card could also come from wrapping or from a short text, so the line must
        // report that it was cut and that it has no more than one line.
        QVERIFY(to->property("truncated").toBool());
        QVERIFY(to->property("lineCount").toInt() <= 1);
    }

    void toolbarActions() {
        auto w = open(QStringLiteral("acc1:t1"), 600);
        ops.calls.clear();
        click(item(w.get(), "starButton"));
        click(item(w.get(), "archiveButton"));
        click(item(w.get(), "trashButton"));
        click(item(w.get(), "forwardButton"));
        QCOMPARE(ops.calls,
                 (QStringList{"star acc1:t1", "archive acc1:t1", "move acc1:t1 trash", "forward acc1:t1"}));

        // The snooze, move and tag controls sit in the toolbar; a place chosen in the move popover is
        // where the conversation goes.
        for (const char* name : {"snoozeButton", "moveButton", "tagButton"})
            QVERIFY2(item(w.get(), name) && item(w.get(), name)->isVisible(), name);
        ops.calls.clear();
        const QVariantMap projetos{{"kind", "folder"}, {"target", "Projetos"}, {"title", "Projetos"}};
        // Emits the toolbar button's moved signal with the map that a chosen place would carry, so
        // the popover need not be opened and searched. The record keeps the kind, "folder", and
        // drops the target.
        QMetaObject::invokeMethod(item(w.get(), "moveButton"), "moved", Q_ARG(QVariant, projetos));
        QCOMPARE(ops.calls, QStringList{"move acc1:t1 folder"});
        // The window's flags (its V, B and L keys) open the popovers, and a popover closed by the
        // user clears its flag. A popover is made the first time it opens: the first key opens it.
        InboxState flags;
        item(w.get(), "detailView")->setProperty("popovers", QVariant::fromValue<QObject*>(&flags));
        // Each row ties a button and its popover to the pair of member functions that set and read
        // its flag, so the loop can run the same steps on all three.
        const struct {
            const char* button;
            const char* popover;
            void (InboxState::*open)(bool);
            bool (InboxState::*isOpen)() const;
        } popovers[] = {
            {"moveButton", "movePopover", &InboxState::setMoveOpen, &InboxState::moveOpen},
            {"snoozeButton", "snoozePopover", &InboxState::setSnoozeOpen, &InboxState::snoozeOpen},
            {"tagButton", "tagPopover", &InboxState::setTagsOpen, &InboxState::tagsOpen}};
        // Each round checks both directions. Raising the flag opens the popover; closing it at the
        // button lowers the flag; raising the flag again must work a second time; and lowering the
        // flag closes the popover. The state has to end closed, so that the next popover starts
        // from nothing.
        for (const auto& p : popovers) {
            auto* button = item(w.get(), p.button);
            // The popover must not exist before it is first asked for. The search by name further
            // down would otherwise find one that was made with the toolbar.
            QVERIFY2(!w->findChild<QObject*>(p.popover), p.popover);
            (flags.*p.open)(true);
            QTRY_VERIFY2(button->property("open").toBool(), p.button);
            auto* popover = w->findChild<QObject*>(p.popover);
            QVERIFY2(popover, p.popover);
            QTRY_VERIFY2(popover->property("opened").toBool(), p.popover);
            saveScreen(w.get(), QStringLiteral("reading-toolbar-") + p.button);
            button->setProperty("open", false);
            QVERIFY2(!(flags.*p.isOpen)(), p.button);
            QTRY_VERIFY2(!popover->property("visible").toBool(), p.popover);
            (flags.*p.open)(true);
            QTRY_VERIFY2(button->property("open").toBool(), p.button);
            QTRY_VERIFY2(popover->property("opened").toBool(), p.popover);
            (flags.*p.open)(false);
            QTRY_VERIFY2(!popover->property("visible").toBool(), p.popover);
        }
        // The flags object was declared after the window and so is destroyed before it. Taking it
        // out of the view here keeps the bindings from using it at the end of the slot.
        item(w.get(), "detailView")->setProperty("popovers", QVariant::fromValue<QObject*>(nullptr));
    }

    // The window keeps one reading view while the selection moves from conversation to conversation.
    // After each move the toolbar rows, the header and the cards are those a new view of the same
    // conversation shows; the column starts at the top and brings the newest message there 150 ms
    // later, even when the user had scrolled the conversation before; a link waiting for an answer
    // and the finished tasks unfolded stay behind.
    void aKeptViewShowsTheConversationItMovedTo() {
        const char* rows[] = {"summarizeButton", "starButton",    "snoozeButton", "archiveButton",
                              "trashButton",     "moveButton",    "moreButton",   "forwardButton",
                              "tagButton",       "newTaskButton", "gmailButton",  "headerTitle",
                              "breadcrumb"};
        // Reduces what the toolbar, header and column show to a list of strings, so two views can
        // be compared as a whole and a difference names its control. A missing control counts as
        // hidden and disabled, with a dash for its text.
        const auto shown = [&](QQuickWindow* w) {
            QStringList states;
            for (const char* name : rows) {
                QQuickItem* row = item(w, name);
                states << QStringLiteral("%1 visible=%2 enabled=%3 text=%4")
                              .arg(QLatin1String(name))
                              .arg(row && row->isVisible())
                              .arg(row && row->isEnabled())
                              .arg(row ? row->property("text").toString() : QStringLiteral("-"));
            }
            QList<QQuickItem*> cards;
            allIn(w->contentItem(), QStringLiteral("messageBubble"), cards);
            states << QStringLiteral("cards=%1").arg(cards.size());
            return states;
        };
        // The first id belongs to a conversation that exists just while the folder test runs, so
        // here the view has nothing to show for it. The sequence therefore goes from a full
        // conversation to an empty view, then to a short one and back to the full one.
        const QStringList ids{QStringLiteral("acc1:t4"), QStringLiteral("acc1:t2"),
                              QStringLiteral("acc1:t1")};
        QHash<QString, QStringList> fresh;
        for (const QString& id : ids) {
            // A separate new window for each conversation gives the reference state. All its cards
            // must be made first, because their number is part of the comparison.
            auto w = open(id, 500);
            QTRY_VERIFY(allCardsMade(w.get()));
            fresh[id] = shown(w.get());
        }
        // Guards the comparison itself: if the two descriptions were equal, a view that failed to
        // move would pass.
        QVERIFY(fresh[ids[0]] != fresh[ids[2]]);

        auto w = open(QStringLiteral("acc1:t1"), 500);
        auto* view = item(w.get(), "detailView");
        auto* flick = item(w.get(), "conversationScroll");
        auto* detail = detailOf(w.get());
        auto* state = view->property("scroll").value<QObject*>();
        QVERIFY(view && flick && detail && state);
        for (const QString& id : ids) {
            // What the user did in the conversation shown until now.
            QMetaObject::invokeMethod(state, "userScrollStarted");
            // Scrolls to the middle of what can be scrolled, or stays at 0 when the content is
            // shorter than the view. The column has to return to the top from there when the
            // conversation changes.
            flick->setProperty(
                "contentY",
                std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height()) / 2);
            detail->setShowClosedTasks(true);
            detail->openLink(QStringLiteral("m1"), QStringLiteral("https://banco-seguro.example/login"));
            // The message m1 belongs to t1, so while another conversation is showing the link need
            // not raise a prompt. Whether there was one is remembered, because just then is there
            // a dialog whose closing can be waited for.
            const bool prompted = detail->gate()->hasPrompt();

            view->setProperty("conversationId", id);
            // Retried, since the cards are made over several frames and some rows follow them.
            QTRY_COMPARE(shown(w.get()), fresh[id]);
            QVERIFY(!detail->gate()->hasPrompt());
            if (prompted)
                QTRY_VERIFY(
                    !w->findChild<QObject*>(QStringLiteral("linkPrompt"))->property("visible").toBool());
            QVERIFY(!detail->showClosedTasks());
            QVERIFY(!state->property("userScrolled").toBool());
            // The harness clock has not moved yet, so the placement of the newest message is still
            // pending and the column has to stand exactly at the top.
            QCOMPARE(flick->property("contentY").toReal(), 0.0);
            h->clock.advanceMs(150);
            if (detail->latestMessageId().isEmpty()) { // nothing to place: the column stays at the top
                QTest::qWait(50);
                QCOMPARE(flick->property("contentY").toReal(), 0.0);
                QVERIFY(state->property("anchoredMessage").toString().isEmpty());
                continue;
            }
            auto* newest = item(w.get(), ("message-" + detail->latestMessageId()).toUtf8().constData());
            QVERIFY2(newest, qPrintable(id));
            // A card can be brought to the top only as far as the content allows. With content
            // 1200 high in a view of 400 the furthest offset is 800, so a card at 1000 is reached
            // with 800 and not with 1000.
            const qreal top = std::min(
                newest->mapToItem(flick->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y(),
                flick->property("contentHeight").toReal() - flick->height());
            QTRY_COMPARE(flick->property("contentY").toReal(), std::max<qreal>(0, top));
            QCOMPARE(state->property("anchoredMessage").toString(), detail->latestMessageId());
        }
        saveScreen(w.get(), "reading-kept-view-moved");
    }

    // A key pressed as a conversation opens: the window's flag is up before the toolbar is made,
    // and the popover, made then, opens with it.
    void aPopoverAskedForAsTheViewOpensOpens() {
        const struct {
            const char* popover;
            void (InboxState::*open)(bool);
        } cases[] = {{"movePopover", &InboxState::setMoveOpen},
                     {"snoozePopover", &InboxState::setSnoozeOpen},
                     {"tagPopover", &InboxState::setTagsOpen}};
        for (const auto& c : cases) {
            // Declared ahead of the component and the window, so it is destroyed after both and
            // the view's pointer to it holds for as long as the view lives.
            InboxState flags;
            (flags.*c.open)(true);
            QQmlComponent component(engine.get());
            component.setData(
                "import QtQuick\nimport Corvella\nWindow { width: 860; height: 700; visible: true\n"
                "  property QtObject flags\n"
                "  ConversationDetail { anchors.fill: parent; conversationId: \"acc1:t1\"; "
                "popovers: flags } }",
                QUrl());
            // Initial properties are set before the bindings are first evaluated, so the raised
            // flag is already there when the view is made. Setting the property afterwards would
            // test the ordinary opening instead.
            std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(
                component.createWithInitialProperties({{"flags", QVariant::fromValue<QObject*>(&flags)}})));
            QVERIFY2(w, qPrintable(component.errorString()));
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QTRY_VERIFY2(w->findChild<QObject*>(c.popover), c.popover);
            QTRY_VERIFY2(w->findChild<QObject*>(c.popover)->property("opened").toBool(), c.popover);
        }
    }

    void scrolling() {
        auto w = open(QStringLiteral("acc1:t1"), 700);
        auto* view = item(w.get(), "detailView");
        auto* flick = item(w.get(), "conversationScroll");
        auto* detail = detailOf(w.get());
        const QString latest = detail->latestMessageId();
        auto* newest = item(w.get(), ("message-" + latest).toUtf8().constData());
        QVERIFY(newest && flick);
        // Until the clock is advanced the conversation stands at its start. The 150 ms belong to
        // the harness clock, so the test decides when the placement happens and does not race it.
        QCOMPARE(flick->property("contentY").toReal(), 0.0);
        h->clock.advanceMs(150);
        QTRY_VERIFY(flick->property("contentY").toReal() > 0);
        // The newest card's top measured from the top of the visible area, so it stays the same
        // when content and offset grow by the same amount.
        const auto where = [&] {
            return newest->mapToItem(flick, QPointF(0, 0)).y();
        };
        const qreal before = where();
        // A card above grows: the newest stays where it was (to the pixel).
        QList<QQuickItem*> all;
        allIn(w->contentItem(), QStringLiteral("trimmedToggle"), all);
        // Unfolds every visible toggle, which adds height above the newest card. The scroll offset
        // has to grow by exactly that height for the position to stay equal.
        for (QQuickItem* t : all)
            if (t->isVisible())
                click(t);
        QTRY_COMPARE(where(), before);
        saveScreen(w.get(), "reading-scrolled");
        // A wheel turn is the user's: the anchor goes.
        auto* state = view->property("scroll").value<QObject*>();
        // The placement made by the code must not have counted as the user's own scroll, or the
        // wheel check that follows would prove nothing.
        QVERIFY(state && !state->property("userScrolled").toBool());
        QCOMPARE(state->property("anchoredMessage").toString(), latest);
        const QPoint centre = flick->mapToScene(QPointF(flick->width() / 2, flick->height() / 2)).toPoint();
        // One notch of an ordinary wheel, as an angle of 120 upwards, sent to the window at the
        // middle of the column. It goes through normal event delivery, which is how the view tells
        // the user's scroll from a change of contentY made in code.
        QWheelEvent wheel(centre, w->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(w.get(), &wheel);
        QTRY_VERIFY(state->property("userScrolled").toBool());
        QVERIFY(state->property("anchoredMessage").toString().isEmpty());
        // A focus request glides to its card and is cleared.
        view->setProperty("focusMessage", QStringLiteral("m3"));
        h->clock.advanceMs(150);
        QTRY_VERIFY(view->property("focusMessage").toString().isEmpty());
        auto* target = item(w.get(), "message-m3");
        // The requested card ends with its top at the top of the view and becomes the held
        // message, even though the wheel had just released the previous one.
        QTRY_COMPARE(target->mapToItem(flick, QPointF(0, 0)).y(), 0.0);
        QCOMPARE(state->property("anchoredMessage").toString(), QStringLiteral("m3"));
    }

    // A window shorter than the conversation: the cards under its foot come after the first frame,
    // from the top down, each in its place under the one before; once the newest is placed it stays
    // at the top as the cards above it are made.
    void cardsBelowTheWindowComeAfterItsFirstFrame() {
        auto w = open(QStringLiteral("acc1:t1"), 260);
        auto* flick = item(w.get(), "conversationScroll");
        auto* detail = detailOf(w.get());
        QVERIFY(flick && detail);
        const qsizetype count = detail->messages().size();
        // The six mails alone would not satisfy this, so it also shows that outgoing copies are
        // among the cards.
        QVERIFY2(count > 6, "the conversation is longer than the window");
        QTRY_VERIFY(allCardsMade(w.get()));
        QCOMPARE(flick->property("contentY").toReal(), 0.0);
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        qreal bottom = 0;
        // Walks the messages in their order and keeps the lower edge of the last card. Each card
        // must begin at or below that edge, so neither an overlap nor a card made out of order
        // gets through.
        for (const QVariant& m : detail->messages()) {
            auto* card = item(w.get(), ("message-" + m.toMap().value("id").toString()).toUtf8().constData());
            QVERIFY(card && card->height() > 0);
            const qreal top = card->mapToItem(content, QPointF(0, 0)).y();
            QVERIFY2(top >= bottom, qPrintable(m.toMap().value("id").toString()));
            bottom = top + card->height();
        }
        h->clock.advanceMs(150);
        auto* newest = item(w.get(), ("message-" + detail->latestMessageId()).toUtf8().constData());
        // Computed anew on each try, because cards made above the newest one push it down while
        // the check is waiting. The value is limited to the furthest offset and to zero.
        const auto top = [&] {
            return std::max<qreal>(0, std::min(newest->mapToItem(content, QPointF(0, 0)).y(),
                                               flick->property("contentHeight").toReal() - flick->height()));
        };
        QTRY_COMPARE(flick->property("contentY").toReal(), top());
        QVERIFY(flick->property("contentY").toReal() > 0);
    }

    void blocking() {
        // Returns a copy, so a test may empty it or put it in another folder without touching the
        // model. An unknown id gives an empty conversation.
        const auto conversation = [&](const QString& id) {
            for (const Conversation& c : h->model->conversationValues())
                if (c.id == id)
                    return c;
            return Conversation{};
        };
        // No counterpart: nothing at all.
        Conversation mine = conversation(QStringLiteral("acc1:t1"));
        // With neither messages nor participants there is no address to block. The callback must
        // still run, and at once, since no command is sent that could answer later.
        mine.messages = {};
        mine.participants = {};
        const auto since = [](size_t from) {
            // Lists the commands sent after a remembered count. The count is capped at the list's
            // size, so the range stays valid even if the record became shorter.
            const auto all = scripted::commands();
            return std::vector<std::string>(all.begin() + qsizetype(std::min(from, all.size())), all.end());
        };
        size_t base = scripted::commands().size();
        bool done = false;
        h->model->blockSender(mine, [&] { done = true; });
        QVERIFY(done);
        QVERIFY(since(base).empty());
        QVERIFY(!h->model->notice());

        // A failure, or null, is one error notice and nothing else.
        const QString failed = QStringLiteral("Não foi possível bloquear o remetente. Tente de novo.");
        // Three ways to go wrong: an error from the engine, a null answer, and an object where a
        // plain list is expected. All three must end in the same notice with nobody blocked and no
        // undo on offer.
        for (auto reply : {scripted::commandFailure("storage_failed"), scripted::answer("null"),
                           scripted::answer(R"({"blocked":[]})")}) {
            // Notice and undo are cleared in each round, so what the previous round left behind
            // cannot satisfy the checks.
            h->model->clearNotice();
            h->model->setUndo(std::nullopt);
            scripted::script("mail_block_sender", reply);
            done = false;
            h->model->blockSender(conversation(QStringLiteral("acc1:t2")), [&] { done = true; });
            QTRY_VERIFY(done);
            QCOMPARE(h->model->notice()->text, failed);
            QVERIFY(h->model->notice()->isError);
            QVERIFY(h->model->blockedSenders().isEmpty());
            QVERIFY(!h->model->undo());
        }

        // From the trash: blocks, moves nothing, offers the undo; the undo first runs what was on
        // offer, then unblocks.
        h->model->clearNotice();
        QStringList order;
        UndoAction before;
        before.text = QStringLiteral("Movida para a Lixeira.");
        before.run = [&] {
            order << "previous undo";
        };
        // An undo already on offer, as a move to the trash leaves one. Blocking replaces it but
        // has to keep it, so that one press takes back both steps.
        h->model->setUndo(before);
        base = scripted::commands().size();
        scripted::script("mail_block_sender", scripted::answer(R"(["alerta@paypa1.com"])"));
        scripted::script("mail_unblock_sender", scripted::answer("[]"));
        Conversation trashed = conversation(QStringLiteral("acc1:t2"));
        // The folder is set on the copy alone. It tells the model that the conversation is already
        // in the trash, so blocking has nothing left to move.
        trashed.folder = ConversationFolder{ConversationFolder::Kind::trash, {}, {}, {}};
        done = false;
        h->model->blockSender(trashed, [&] { done = true; });
        QTRY_VERIFY(done);
        QVERIFY(!h->model->notice());
        QCOMPARE(h->model->blockedSenders(), QStringList{QStringLiteral("alerta@paypa1.com")});
        QVERIFY(h->model->undo());
        QCOMPARE(h->model->undo()->text,
                 QStringLiteral("alerta@paypa1.com bloqueado. O que chegar dele vai para a Lixeira."));
        QCOMPARE(h->model->undo()->seconds, 7);
        // A single command since the base, so the conversation was not moved in addition to the
        // sender being blocked.
        QCOMPARE(since(base), std::vector<std::string>{"mail_block_sender"});
        h->model->undo()->run();
        // Checked without waiting: the earlier undo runs inside the call, while the unblocking
        // needs the engine's answer and is waited for below.
        QCOMPARE(order, QStringList{"previous undo"});
        QTRY_VERIFY(h->model->blockedSenders().isEmpty());
        QCOMPARE(since(base), (std::vector<std::string>{"mail_block_sender", "mail_unblock_sender"}));
        const auto calls = scripted::calls();
        // The command's name is checked above; this makes sure that it carried the right address.
        QVERIFY(calls.back().args.find("alerta@paypa1.com") != std::string::npos);
        // The undo holds a function that refers to local variables of this slot, so it is taken
        // out before they go away.
        h->model->setUndo(std::nullopt);
    }

    void blockedList() {
        // Scripted before the section is made, because the section asks for the list by itself: no
        // call to load it stands between here and the two addresses appearing.
        scripted::script("mail_blocked_senders", scripted::answer(R"(["a@x.com","b@y.com"])"));
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Corvella\nWindow { width: 480; height: 260; visible: true\n"
                          "  color: Appearance.background\n"
                          "  BlockedSendersSection { x: 16; y: 16; width: 448 } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QTRY_COMPARE(h->model->blockedSenders().size(), 2);
        saveScreen(w.get(), "reading-blocked-full");
        // A malformed list is ignored.
        scripted::script("mail_blocked_senders", scripted::answer(R"([1,2])"));
        // An answer of numbers instead of addresses. The load still reports its end, but the two
        // known addresses stay as they were, so a bad answer does not look like an empty list.
        bool loaded = false;
        h->model->loadBlockedSenders([&] { loaded = true; });
        QTRY_VERIFY(loaded);
        QCOMPARE(h->model->blockedSenders().size(), 2);
        // "Desbloquear" on the engine's answer.
        scripted::script("mail_unblock_sender", scripted::answer("[]"));
        scripted::script("mail_unblock_sender", scripted::answer("[]"));
        // The engine answers with the list that remains, here an empty one, and the model takes it
        // over whole. That is why unblocking one of two addresses leaves none.
        h->model->unblockSender(QStringLiteral("a@x.com"));
        QTRY_VERIFY(h->model->blockedSenders().isEmpty());
        QTRY_VERIFY(findIn(w->contentItem(), QStringLiteral("nobodyBlocked"))->property("visible").toBool());
        saveScreen(w.get(), "reading-blocked-empty");
    }

    void loadingView() {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Corvella\nWindow { width: 480; height: 320; visible: true\n"
                          "  color: Appearance.background\n"
                          "  MailLoadingView { anchors.fill: parent; title: \"Carregando mensagens\"\n"
                          "    detail: \"Buscando as conversas desta pasta no servidor. Isso pode levar "
                          "alguns segundos.\" } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        // The grab is the result here; the one check before it is that the view can be made at
        // all.
        saveScreen(w.get(), "reading-loading");
    }

    void slotsShowOtherFeaturesViews() {
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick\nimport Corvella\nWindow { width: 700; height: 500; visible: true\n"
            "  ConversationDetail { anchors.fill: parent; conversationId: \"acc1:t1\"\n"
            "    slots: ReadingSlots { replyComposer: Component { Rectangle { objectName: \"composer\"\n"
            "      property string conversationId; implicitHeight: 40 } } } } }",
            QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        // Made once the cards are drawn.
        QQuickItem* composer = nullptr;
        // The assignment inside the macro runs on each try, so the pointer is set as soon as the
        // composer exists.
        QTRY_VERIFY((composer = item(w.get(), "composer")));
        QTRY_VERIFY(composer->isVisible());
        // The component declares a conversationId property of its own, and the view fills it in.
        // This is how a composer learns what it replies to.
        QCOMPARE(composer->property("conversationId").toString(), QStringLiteral("acc1:t1"));
        // A folder view's conversation shows the folder bar instead; the empty slots show nothing.
        QVERIFY(!item(w.get(), "folderBar")->isVisible());
        // The view kept for another conversation makes it a composer of its own, and says nothing of
        // a binding loop on the way.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop")));
        // A guarded pointer turns null when its object is destroyed, so the wait below can tell
        // that the old composer is really gone and was not just handed the new id.
        QPointer<QQuickItem> first = composer;
        // This window gives the view no object name, so it is found under the name it carries by
        // itself.
        item(w.get(), "conversationDetail")->setProperty("conversationId", QStringLiteral("acc1:t2"));
        QTRY_VERIFY(!first);
        QTRY_VERIFY((composer = item(w.get(), "composer")));
        QTRY_VERIFY(composer->isVisible());
        QCOMPARE(composer->property("conversationId").toString(), QStringLiteral("acc1:t2"));
    }

    // The conversation's tasks: the open ones, the finished ones behind the toggle, a done one struck
    // through, a task without an account never listed; the deadline card names the task made from
    // its message; pressing a title asks the window to edit that task.
    void tasksCard() {
        // Builds a task that points at thread t1. The account and the message are optional,
        // because a task without an account must not be listed and one with a message marks that
        // message's deadline.
        const auto task = [](const char* id, const char* title, TaskState state,
                             std::optional<QString> account,
                             std::optional<QString> messageId = std::nullopt) {
            MailTask t;
            t.id = QString::fromUtf8(id);
            t.title = QString::fromUtf8(title);
            t.state = state;
            t.source =
                TaskSource{account, QStringLiteral("t1"), messageId, QStringLiteral("Orçamento da reforma"),
                           {},      std::nullopt};
            return t;
        };
        // The four tasks cover the cases: an open one made from m4, a done one, a canceled one,
        // and an open one without an account. The first shows at once, the next two sit behind the
        // toggle, and the last appears in neither place.
        h->model->tasks().setTasks(
            {task("k1", "Enviar as medidas", TaskState::open, QStringLiteral("acc1"), QStringLiteral("m4")),
             task("k2", "Pagar o sinal", TaskState::done, QStringLiteral("acc1")),
             task("k3", "Ligar para a Ana", TaskState::canceled, QStringLiteral("acc1")),
             task("k4", "Sem conta", TaskState::open, std::nullopt)});
        auto w = open(QStringLiteral("acc1:t1"), 2400);
        QVERIFY(w);
        auto* detail = detailOf(w.get());
        auto* card = item(w.get(), "conversationTasks");
        QVERIFY(card && card->isVisible());
        const auto rows = [&] {
            QStringList ids;
            for (const QVariant& r : detail->tasks().value("rows").toList())
                ids << r.toMap().value("id").toString();
            return ids;
        };
        QCOMPARE(rows(), QStringList{"k1"});
        auto* toggle = item(w.get(), "tasksToggle");
        QVERIFY(toggle && toggle->isVisible());
        // Done and canceled both count as finished here, which gives two. The difference between
        // them shows in the row: only the done one is struck through.
        QCOMPARE(detail->tasks().value("toggle").toString(), QStringLiteral("2 tarefas concluídas"));
        click(toggle);
        QTRY_COMPARE(rows(), (QStringList{"k1", "k2", "k3"}));
        QCOMPARE(detail->tasks().value("toggle").toString(), QStringLiteral("Ocultar concluídas"));
        const QVariantList listed = detail->tasks().value("rows").toList();
        QCOMPARE(listed[1].toMap().value("struck").toBool(), true);  // done
        QCOMPARE(listed[2].toMap().value("struck").toBool(), false); // canceled
        for (const QVariant& v : detail->messages())
            if (v.toMap().value("id") == QLatin1String("m4"))
                QCOMPARE(v.toMap().value("deadline").toMap().value("taskLine").toString(),
                         QStringLiteral("Tarefa criada"));

        auto* view = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "detailView"));
        // The signal is declared in QML and has no C++ member to point to, so the spy has to name
        // it as text.
        QSignalSpy edits(view, SIGNAL(editTask(QString)));
        QList<QQuickItem*> titles;
        allIn(w->contentItem(), QStringLiteral("taskEdit"), titles);
        // The finished tasks are still unfolded at this point, so there is one title for each of
        // the three rows.
        QCOMPARE(titles.size(), 3);
        click(titles[0]);
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0][0].toString(), QStringLiteral("k1"));
        auto* scroll = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "conversationScroll"));
        QTest::qWait(400); // past the opening's scroll to the newest message
        scroll->setProperty("contentY", 0);
        saveScreen(w.get(), "reading-tasks");

        // Without tasks the card is gone.
        h->model->tasks().setTasks({});
        QTRY_VERIFY(!card->isVisible());
    }

    // The alert card of a bill: its paid, PDF and edit actions reach the model's bill operations.
    void alertCard() {
        auto w = open(QStringLiteral("acc1:t7"), 700);
        QVERIFY(w);
        auto* alert = item(w.get(), "alertCard");
        QVERIFY(alert && alert->isVisible());
        QVERIFY(!item(w.get(), "checkBillPDF")); // the alert card, never the PDF row
        ops.calls.clear();
        click(item(w.get(), "alertMarkPaid"));
        click(item(w.get(), "alertReadPDF"));
        click(item(w.get(), "alertEdit"));
        // The paid action ends in 1 because the bill was marked as paid, and the PDF action names
        // b1, the message that carries the file.
        QCOMPARE(ops.calls, (QStringList{"paid acc1:t7 1", "read pdf acc1:t7 b1", "edit bill acc1:t7"}));
        saveScreen(w.get(), "reading-alert");
    }

    // While a file job runs its row reads "Baixando…" and every attachment row is disabled; a failed
    // "Abrir" shows its error notice, leaves no "Baixando…", and the row can be pressed again.
    // The window losing and regaining the focus only decides when the conversation counts as seen:
    // the cards stay as they are, an unfolded quote with them.
    void focusChangesKeepTheCards() {
        auto w = open(QStringLiteral("acc1:t1"), 2400);
        QVERIFY(w);
        auto* detail = detailOf(w.get());
        QVERIFY(detail && detail->found());
        const auto shown = [&](const char* name) {
            QList<QQuickItem*> found, visible;
            allIn(w->contentItem(), QString::fromLatin1(name), found);
            for (QQuickItem* i : found)
                if (i->isVisible())
                    visible << i;
            return visible;
        };
        const QList<QQuickItem*> toggles = shown("trimmedToggle");
        QCOMPARE(toggles.size(), 2);
        click(toggles[1]);
        QTRY_COMPARE(shown("trimmedQuote").size(), 1);
        // Kept as the very items, not as a count. The comparison in the loop is between pointers,
        // so cards made again would fail it even if they looked the same.
        const QList<QQuickItem*> bubbles = shown("messageBubble");
        QVERIFY(!bubbles.isEmpty());
        // Goes through gaining, losing and regaining the focus. Pending events are handled after
        // each step, so a rebuild that was merely queued would show up too.
        for (const bool active : {true, false, true}) {
            detail->setWindowActive(active);
            QCoreApplication::processEvents();
            QCOMPARE(shown("messageBubble"), bubbles);
            QCOMPARE(shown("trimmedQuote").size(), 1);
        }
    }

    void aFileJobDisablesEveryRow() {
        auto w = open(QStringLiteral("acc1:t1"), 1400);
        QVERIFY(w);
        // The cards are drawn anew when the job starts and ends: the rows are looked up each time.
        const auto named = [&](const char* name) {
            QList<QQuickItem*> found;
            allIn(w->contentItem(), QString::fromLatin1(name), found);
            return found;
        };
        // Counts through the items' effective enabled state, so a row also counts as disabled when
        // one of its parents is.
        const auto enabledRows = [&] {
            const auto rows = named("attachmentRow");
            return int(std::count_if(rows.begin(), rows.end(), [](QQuickItem* r) { return r->isEnabled(); }));
        };
        const auto downloading = [&] {
            int count = 0;
            for (QQuickItem* d : named("attachmentDetail"))
                count += d->property("text").toString().contains(QStringLiteral("Baixando…"));
            return count;
        };
        QCOMPARE(named("attachmentRow").size(), 2); // the inline logo is not listed
        QCOMPARE(enabledRows(), 2);
        // A copy, because the job's start and end change the model while the message and its
        // attachment are still in use below. The id is known from the snapshot, so the search
        // finds an element and its result can be dereferenced.
        const Conversation c =
            *std::find_if(h->model->conversationValues().begin(), h->model->conversationValues().end(),
                          [](const Conversation& x) { return x.id == QLatin1String("acc1:t1"); });
        const ConversationMessage m1 = c.messages.front();
        // The failure is held back until it is released, which keeps the job running long enough
        // to look at the rows in between.
        scripted::script("gmail_attachment", scripted::held(scripted::commandFailure("download_failed")));
        // Called on the model directly, since a press on the row would reach the recording
        // operations and no job would start.
        h->model->openAttachment(m1.attachments.front(), m1, false);
        QTRY_COMPARE(enabledRows(), 0);
        // Both rows are disabled, but just the one whose file is being fetched says so.
        QCOMPARE(downloading(), 1);
        saveScreen(w.get(), "reading-downloading");

        QVERIFY(scripted::release("gmail_attachment"));
        QTRY_COMPARE(enabledRows(), 2);
        QVERIFY(h->model->notice() && h->model->notice()->isError);
        QCOMPARE(downloading(), 0);
        ops.calls.clear();
        // Pressed through the view this time, so the call lands in the recorder. It carries
        // message m1 and section 2, the PDF.
        QVERIFY(QMetaObject::invokeMethod(named("attachmentRow").front(), "open"));
        QCOMPARE(ops.calls, QStringList{"attachment m1 2 open"});
        h->model->clearNotice();
    }

    // The pieces of other features a card carries: the sign-in code, the invitation and its answer
    // row, the folder suggestion, an outgoing copy's pasted picture (through the window's slot) and
    // sending a message's files on; the suggestion's two buttons reach the model.
    void placedCardsOfOtherFeatures() {
        QQmlComponent component(engine.get());
        component.setData(
            "import QtQuick\nimport Corvella\nWindow { width: 860; height: 1100; visible: true\n"
            "  ConversationDetail { objectName: \"detailView\"; anchors.fill: parent; conversationId: "
            "\"acc1:t8\"\n"
            "    slots: ReadingSlots { composedText: Component { ComposedMessageText {} }\n"
            "                          sendAttachments: Component { SendAttachmentsButton {} } } } }",
            QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* detail = detailOf(w.get());
        // The title comes from the shared wire example and is also quoted in the card's question
        // below.
        QCOMPARE(detail->folderSuggestion().value("title").toString(), QStringLiteral("Clientes"));
        QTRY_VERIFY(item(w.get(), "inviteTitle") && item(w.get(), "inviteTitle")->isVisible());
        QCOMPARE(item(w.get(), "inviteTitle")->property("text").toString(),
                 QStringLiteral("Revisão do projeto"));
        QVERIFY(item(w.get(), "answerRow")->isVisible());
        QVERIFY(item(w.get(), "signInCard")->isVisible());
        auto* suggestion = item(w.get(), "folderSuggestionCard");
        QVERIFY(suggestion && suggestion->isVisible());
        QCOMPARE(item(w.get(), "suggestionTitle")->property("text").toString(),
                 QStringLiteral("Guardar em “Clientes”?"));
        // The outgoing copy's markup becomes the composed text with its picture's placeholder; its
        // plain text is not shown beside it.
        QTRY_VERIFY(item(w.get(), "composedPlaceholder"));
        QList<QQuickItem*> texts;
        allIn(w->contentItem(), QStringLiteral("messageText"), texts);
        int shownTexts = 0;
        for (QQuickItem* t : texts)
            shownTexts += t->isVisible();
        // The outgoing copy has a text item too, but it is hidden in favour of the composed text.
        // Visible items are therefore counted instead of items.
        QCOMPARE(shownTexts, 1); // the invitation's own text only
        auto* scroll = qobject_cast<QQuickItem*>(findIn(w->contentItem(), "conversationScroll"));
        QTest::qWait(400); // past the opening's scroll to the newest message
        scroll->setProperty("contentY", 0);
        saveScreen(w.get(), "reading-placed-light");
        h->defaults->setValue("appearance", "dark");
        Appearance::instance()->applyAppearance();
        saveScreen(w.get(), "reading-placed-dark");
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();

        ops.calls.clear();
        click(item(w.get(), "suggestionMove"));
        click(item(w.get(), "suggestionNotNow"));
        QCOMPARE(ops.calls, (QStringList{"accept suggestion acc1:t8", "dismiss suggestion acc1:t8"}));

        // The invitation's call link passes the gate like the message's own links; a message without
        // an invitation opens nothing this way.
        const qsizetype opened = h->workspace.requests().size();
        // The message op8 is the outgoing copy and has no invitation, so the request count must
        // not change. The link that follows belongs to i1, which does have one and comes from a
        // verified sender, so it opens without a prompt.
        detail->openInviteLink(QStringLiteral("op8"), QStringLiteral("https://meet.example/x"));
        QCOMPARE(h->workspace.requests().size(), opened);
        detail->openInviteLink(QStringLiteral("i1"), QStringLiteral("https://meet.google.com/abc-defg-hij"));
        QVERIFY(!detail->gate()->hasPrompt());
        QCOMPARE(h->workspace.requests().mid(opened),
                 QStringList{QStringLiteral("url https://meet.google.com/abc-defg-hij")});

        // Sending the files on sits under a received message with files, never under an outbox copy.
        const auto sendRows = [&](const QString& id) {
            // Looks a message up by id among the maps the cards draw from, so the flags checked
            // below are the very ones that decide what a card shows. An unknown id gives an empty
            // map.
            for (const QVariant& v : detail->messages())
                if (v.toMap().value("id") == id)
                    return v.toMap();
            return QVariantMap();
        };
        QCOMPARE(sendRows("op8").value("composed").toBool(), true);
        QCOMPARE(sendRows("op8").value("sendAttachments").toBool(), false);
        QCOMPARE(sendRows("i1").value("composed").toBool(), false);
        QCOMPARE(sendRows("i1").value("invite").toBool(), true);
        QCOMPARE(sendRows("i1").value("signIn").toBool(), true);
        QVERIFY(!item(w.get(), "sendAttachmentsButton")); // no files here

        component.setData(
            "import QtQuick\nimport Corvella\nWindow { width: 860; height: 1400; visible: true\n"
            "  ConversationDetail { objectName: \"detailView\"; anchors.fill: parent; conversationId: "
            "\"acc1:t1\"\n"
            "    offersTaskEditor: true\n"
            "    slots: ReadingSlots { sendAttachments: Component { SendAttachmentsButton {} } } } }",
            QUrl());
        std::unique_ptr<QQuickWindow> files(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(files, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(files.get()));
        QList<QQuickItem*> buttons;
        // In this conversation just m1 has files, so exactly one button is expected however many
        // cards there are. The list is cleared on each try for the same reason as above.
        QTRY_VERIFY((buttons.clear(),
                     allIn(files->contentItem(), QStringLiteral("sendAttachmentsButton"), buttons),
                     buttons.size() == 1));
        QVERIFY(buttons[0]->isVisible());
        // With a task editor the deadline card offers its task, and pressing it hands the window a target.
        auto* offer = item(files.get(), "deadlineTaskButton");
        QVERIFY(offer && offer->isVisible());
        ops.calls.clear();
        click(offer);
        // The deadline belongs to m4, while the task takes the conversation's subject as its
        // title.
        QCOMPARE(ops.calls, QStringList{"edit task Orçamento da reforma"});
        auto* filesScroll = qobject_cast<QQuickItem*>(findIn(files->contentItem(), "conversationScroll"));
        QTest::qWait(400);
        filesScroll->setProperty("contentY", 0);
        saveScreen(files.get(), "reading-send-files-light");
        h->defaults->setValue("appearance", "dark");
        Appearance::instance()->applyAppearance();
        filesScroll->setProperty("contentY", 420);
        saveScreen(files.get(), "reading-deadline-task-dark");
        h->defaults->setValue("appearance", "light");
        Appearance::instance()->applyAppearance();
    }

    // On the model's own operations the task editor is the window's: the detail hands it the target
    // only while the window offers one.
    void taskTargetsGoToTheWindow() {
        // Without a registered default the detail falls back on the model's own operations, which
        // are the ones that hand the target to the window.
        reading::setDefaultReadingOperations(nullptr);
        ConversationDetailModel detail;
        detail.setAppModel(h->model.get());
        detail.setConversationId(QStringLiteral("acc1:t1"));
        QSignalSpy asked(&detail, &ConversationDetailModel::editTaskRequested);
        // The window offers no editor yet, so both ways of asking for a task produce no request.
        // The same kinds of call are repeated once the editor is on offer.
        detail.deadlineTask(QStringLiteral("m4"));
        detail.newTask(QStringLiteral("m4"));
        QCOMPARE(asked.size(), 0);
        detail.setOffersTaskEditor(true);
        detail.deadlineTask(QStringLiteral("m4"));
        detail.newTask(QStringLiteral("m2"));
        // The recorder goes back in place ahead of the remaining checks, because a failed check
        // returns from the slot at once and later slots depend on it.
        reading::setDefaultReadingOperations(&ops);
        QCOMPARE(asked.size(), 2);
        const auto deadline = asked[0][0].value<TaskEditorTarget>();
        QVERIFY(deadline.due.has_value());
        // Compared as a local date, since the deadline's date and time are those the mail's reader
        // would see on a clock.
        QCOMPARE(deadline.due->toLocalTime().date(), QDate(2025, 3, 7));
        QCOMPARE(deadline.source->messageId, std::optional<QString>(QStringLiteral("m4")));
        const auto plain = asked[1][0].value<TaskEditorTarget>();
        // The message m2 has no deadline, so the target carries the subject as its title and the
        // message it was made from.
        QCOMPARE(plain.title, QStringLiteral("Orçamento da reforma"));
        QCOMPARE(plain.source->messageId, std::optional<QString>(QStringLiteral("m2")));

        // The window's editor opens on the target as handed; anything else is ignored.
        RecordingOperations mail;
        MainWindowState window(*h->model, mail);
        QVERIFY(!window.editor());
        window.openEditor(asked[0][0]);
        QVERIFY(window.editor() && window.editor()->id == deadline.id);
        QVERIFY(window.editor()->due == deadline.due);
        // A string is not an editor target. It must neither close the open editor nor replace what
        // it is editing, so the id stays that of the deadline.
        window.openEditor(QVariant(QStringLiteral("k1")));
        QCOMPARE(window.editor()->id, deadline.id);
    }

    void openingWaitsForAnActiveWindow() {
        ConversationDetailModel detail;
        detail.setAppModel(h->model.get());
        detail.setWindowActive(false);
        Conversation target;
        for (const Conversation& c : h->model->conversationValues())
            if (c.id == QStringLiteral("acc1:t3"))
                target = c;
        // The model is used here without a view, so the opening work runs just when the test calls
        // for it.
        detail.setConversationId(target.id);
        ops.calls.clear();
        detail.runOpeningWork();
        QVERIFY(ops.calls.isEmpty());
        // The key joins the conversation's id, its unread count and a true flag with bars between
        // them. As the unread count is part of it, new unread mail in the same conversation gives
        // a new key and so counts as something to open again.
        QCOMPARE(detail.openingKey(), target.id + "|" + QString::number(target.unread) + "|true");
        detail.setWindowActive(true);
        // The earlier attempt, made while the window was inactive, must not have used up the key;
        // otherwise the conversation would never be reported as opened once the window gained the
        // focus.
        detail.runOpeningWork();
        QCOMPARE(ops.calls, QStringList{"opened acc1:t3"});
        detail.runOpeningWork(); // the same key: no second call
        QCOMPARE(ops.calls.size(), 1);
    }

    // A recipient's name and the sender's address holding markup: the recipients' tool tip and the
    // "Bloquear" entry show them as typed, and the recorder on loopback gets no request for the
    // pictures they name.
    void namesFromMailStayTextInTipsAndMenus() {
        auto w = open(QStringLiteral("acc1:t6"), 500);
        QVERIFY(w);
        const QString tipImage = QStringLiteral("<img src=\"http://127.0.0.1:%1/tip\">").arg(port);
        const QString menuImage = QStringLiteral("<img src=\"http://127.0.0.1:%1/menu\">").arg(port);
        // Returns the text a control draws, but only if it is drawn as plain text. A missing
        // control or another text format gives a marker string that matches no expectation, so one
        // comparison covers both the wording and the format.
        const auto plainText = [](QObject* control) {
            auto* text = control ? control->property("contentItem").value<QQuickItem*>() : nullptr;
            // A menu entry draws its title in a text of its own beside its keys.
            if (auto* title = text ? text->findChild<QQuickItem*>("plainMenuItemText") : nullptr)
                text = title;
            return text && text->property("textFormat").toInt() == 0 /* Text.PlainText */
                       ? text->property("text").toString()
                       : QStringLiteral("<not plain>");
        };

        // Hovering the recipients line.
        auto* to = item(w.get(), "recipientsTo");
        QVERIFY(to && to->isVisible());
        // Starts away from the line, so the second move really enters it; a tip opens on entering.
        QTest::mouseMove(w.get(), QPoint(2, 2));
        QTest::mouseMove(w.get(), to->mapToScene(QPointF(to->width() / 2, to->height() / 2)).toPoint());
        auto* help = item(w.get(), "recipientsHelp");
        QVERIFY(help);
        // The tip is made when the pointer arrives and is gone again after it leaves, so its item
        // has to be waited for here and fetched fresh.
        QTRY_VERIFY(help->property("item").value<QObject*>());
        QObject* tip = help->property("item").value<QObject*>();
        QTRY_VERIFY(tip->property("opened").toBool());
        // One line for each recipient, in the form name and then address in angle brackets. The
        // hostile name comes first and appears character for character.
        QCOMPARE(plainText(tip), QStringLiteral("Para: ") + tipImage +
                                     QStringLiteral(" <r@a.example>\nPara: Eu "
                                                    "<eu@exemplo.com.br>"));
        saveScreen(w.get(), "reading-hostile-tooltip");
        QTest::mouseMove(w.get(), QPoint(2, 2));
        QTRY_VERIFY(!help->property("item").value<QObject*>());

        // The "Mais" menu, made when it first opens, and its "Bloquear" entry.
        QVERIFY(!w->findChild<QObject*>(QStringLiteral("moreMenu")));
        click(item(w.get(), "moreButton"));
        auto* menu = w->findChild<QObject*>(QStringLiteral("moreMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        auto* block = w->findChild<QObject*>(QStringLiteral("blockEntry"));
        // The address is the whole of what stands after the verb, so the markup and the part after
        // the at sign must both be there.
        QCOMPARE(plainText(block), QStringLiteral("Bloquear ") + menuImage + QStringLiteral("@a.example"));
        saveScreen(w.get(), "reading-hostile-menu");
        QMetaObject::invokeMethod(menu, "close");
        QTRY_VERIFY(!menu->property("opened").toBool());

        // Both places have now been drawn, so half a second is allowed for any request they might
        // have caused before the log is read. The log covers the run so far, including the earlier
        // hostile text test.
        QTest::qWait(500);
        QFile log(recorderDir.path() + "/requests.jsonl");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray());
    }

    // A window resized while a message is held at the top puts it back there, even when the column
    // keeps its height.
    void aWidthChangeKeepsTheHeldMessageOnTop() {
        auto w = open(QStringLiteral("acc1:t1"), 700);
        auto* flick = item(w.get(), "conversationScroll");
        auto* detail = detailOf(w.get());
        auto* newest = item(w.get(), ("message-" + detail->latestMessageId()).toUtf8().constData());
        QVERIFY(flick && newest);
        h->clock.advanceMs(150);
        QTRY_VERIFY(flick->property("contentY").toReal() > 0);
        const auto top = [&] {
            return newest->mapToItem(flick, QPointF(0, 0)).y();
        };
        QTRY_COMPARE(
            item(w.get(), "detailView")->property("scroll").value<QObject*>()->property("anchoredMessage"),
            QVariant(detail->latestMessageId()));
        // The cards under the window's foot are made after the first frame: the held place is the
        // one the window draws once they are.
        QTRY_VERIFY(allCardsMade(w.get()));
        (void)w->grabWindow();
        // The position to return to, measured once the cards are made and the window has been
        // drawn, as cards still to come could change it.
        const qreal pinned = top();
        // Moved from code, which is never the user's scroll: the hold stays.
        flick->setProperty("contentY", 0.0);
        // Confirms that the card was really moved away, so finding it back in place after the
        // resize means something.
        QVERIFY(top() != pinned);
        const qreal height = flick->property("contentHeight").toReal();
        // Twelve pixels are little enough not to break any line anew, so the content keeps its
        // height. A view that watched the height alone would miss this change, and the last check
        // makes sure that the case still holds.
        w->setWidth(w->width() + 12);
        QTRY_COMPARE(top(), pinned);
        QCOMPARE(flick->property("contentHeight").toReal(), height); // the width alone changed
    }

    // A bill's amount shows where the window shows bills, and nowhere else.
    void billAmountsShowOnlyInTheBillsArea() {
        auto w = open(QStringLiteral("acc1:t10"), 500);
        QVERIFY(w);
        const auto amount = [&] {
            return item(w.get(), "alertAmount");
        };
        QVERIFY(amount() && item(w.get(), "alertCard")->isVisible());
        QVERIFY(!amount()->isVisible());
        // The text is empty as well, so the amount is withheld from the card and not merely hidden
        // on it.
        QCOMPARE(amount()->property("text").toString(), QString());
        item(w.get(), "detailView")->setProperty("showsBillAmounts", true);
        QTRY_VERIFY(amount() && amount()->isVisible());
        QCOMPARE(amount()->property("text").toString(), QStringLiteral("R$ 189,90"));
        saveScreen(w.get(), "reading-alert-amount");
        // Switching back has to take the amount away again in the same view, as happens when a
        // window leaves the bills area.
        item(w.get(), "detailView")->setProperty("showsBillAmounts", false);
        QTRY_VERIFY(amount() && !amount()->isVisible());
    }

    // "Resumir conversa" comes first in the toolbar while the on-device model is available; it asks
    // the summary card that the window placed, and waits while the summary is written.
    void theSummaryButton() {
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Corvella\nWindow { width: 860; height: 600; visible: true\n"
                          "  ConversationDetail { objectName: \"detailView\"; anchors.fill: parent\n"
                          "    conversationId: \"acc1:t1\"\n"
                          "    slots: ReadingSlots { summaryCard: Component { SummaryCard {} } } } }",
                          QUrl());
        std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
        QVERIFY2(w, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* button = item(w.get(), "summarizeButton");
        QVERIFY(button);
        // The starting state of the model in this harness: with no text model there is nothing to
        // ask, so the button exists but does not show.
        QCOMPARE(h->model->textModel(), QStringLiteral("unavailable"));
        QVERIFY(!button->isVisible());

        scripted::script("mail_ai_text_status", scripted::answer(R"("available")"));
        h->model->refreshTextStatus();
        QTRY_VERIFY(button->isVisible());
        QVERIFY(button->isEnabled());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Resumir conversa"));
        QCOMPARE(button->property("symbol").toString(), QStringLiteral("sparkles"));
        QCOMPARE(button->property("help").toString(),
                 QStringLiteral("Resumir conversa · feito neste computador"));
        // Further left means earlier in the row, which is how its first place is checked.
        QVERIFY(button->x() < item(w.get(), "starButton")->x());

        // The summary is held back, so the state of the button and the card can be examined while
        // it is being written.
        scripted::script("mail_ai_summarize",
                         scripted::held(scripted::answer(R"("Ana mandou o orçamento.")")));
        // A window too low for the conversation, read at its end: the card, above the messages, is
        // out of view until it is asked for, then brought into it.
        w->resize(860, 300);
        auto* flick = item(w.get(), "conversationScroll");
        // The content has to be more than 100 pixels longer than the view, so that going to its
        // end really takes the card at the top out of sight.
        QTRY_VERIFY(flick->property("contentHeight").toReal() > flick->height() + 100);
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
        click(button);
        // Exactly one request is waiting at the engine, and while it waits the button is disabled,
        // which keeps a second press from asking again.
        QTRY_COMPARE(scripted::heldCount("mail_ai_summarize"), 1);
        QTRY_VERIFY(!button->isEnabled());
        QVERIFY(item(w.get(), "summaryLoading")->isVisible());
        auto* card = item(w.get(), "summaryCard");
        // Measured from the top of the visible part: a negative value means that the card begins
        // above it. The check below also wants at least 20 pixels of room under the card's top, so
        // a card barely touching the lower edge does not count as shown.
        const auto cardTop = [&] {
            return card->mapToItem(flick, QPointF(0, 0)).y();
        };
        QTRY_VERIFY2(cardTop() >= 0 && cardTop() < flick->height() - 20,
                     qPrintable(QString::number(cardTop())));
        saveScreen(w.get(), "reading-summarizing");
        w->resize(860, 600);
        QVERIFY(scripted::release("mail_ai_summarize"));
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(item(w.get(), "summaryText")->property("text").toString(),
                 QStringLiteral("Ana mandou o orçamento."));
        // The command record covers the whole run, so this also means that no other slot before
        // this one asked for a summary.
        const std::vector<std::string> sent = scripted::commands();
        QCOMPARE(int(std::count(sent.begin(), sent.end(), std::string("mail_ai_summarize"))), 1);

        // Any other state of the model takes the button away.
        scripted::script("mail_ai_text_status", scripted::answer(R"("notReady")"));
        h->model->refreshTextStatus();
        QTRY_VERIFY(!button->isVisible());
        scripted::script("mail_ai_text_status", scripted::answer(R"("unavailable")"));
        // Leaves the model in the state this slot found it in.
        h->model->refreshTextStatus();
        QTRY_COMPARE(h->model->textModel(), QStringLiteral("unavailable"));
    }
};

} // namespace reading_view

int runReadingViewTests(int argc, char** argv) {
    // Set before the application object is made, so the run does not depend on the machine's own
    // language. The expected texts are in Brazilian Portuguese.
    qputenv("LANG", "pt_BR.UTF-8");
    QGuiApplication app(argc, argv);
    reading_view::ReadingViewTest test;
    // Returns the number of failed checks as the test library counts them, so 0 means that
    // everything passed. The arguments are handed on, which lets a single slot be run by its name.
    return QTest::qExec(&test, argc, argv);
}

#include "ReadingViewTest.moc"
