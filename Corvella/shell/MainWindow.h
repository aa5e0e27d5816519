#pragma once

#include "model/accounts/ConnectTarget.h"
#include "model/mail/InboxState.h"
#include "model/mail/ModelRequests.h"
#include "model/tasks/TaskDates.h"
#include "shell/MailOperations.h"
#include "shell/UndoToast.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

// Everything one main window decides: which content each column shows, the composers open in it and
// the one in front, its single-key and Delete handling, the actions that its menus, palette and keys
// share, and its answers to the model's open, navigation and compose requests. The QML window lays
// this out; nothing here needs a window, so tests drive it directly. Main thread only.
namespace corvella::app {

class AppModel;

// One entry of the command palette; `shortcut` is only a label.
struct PaletteAction {
    QString id;
    QString title;
    QString symbol;
    QString shortcut;
    bool needsConversation = false;
};

// Who takes a key press that reaches a main window. Its single-key shortcuts act only when the window
// itself would: not while a text input holds the focus, a dialog, sheet, menu or other popup is in
// front (it keeps the keys even where its focused control takes no text: a file list, a button), a
// dialog of the program is up in a window of its own (printing, a file picker: `dialogUp`), or
// another window of the program is the key window. `window` may be null (no window to look at).
enum class KeyHolder { window, text, popup, otherWindow };
KeyHolder keyHolder(const QQuickWindow* window, const QQuickItem* focus);

// Ctrl+Z pressed in the window. A focused text field undoes its own typing while it has some; once it
// has nothing left to undo, the key is the window's undo, as it is where no field holds the focus (a
// move made from a search field's results is taken back from there). A popup or another window keeps
// the key, and so does a text item that keeps no undo history we can read.
bool undoReachesWindow(const QQuickWindow* window, const QQuickItem* focus);

// A command key (with Ctrl, Alt or Meta) pressed while a read-only text holds the focus (a message's
// selectable text, after a click in it): the text keeps only its copy and select-all keys, and every
// other command key goes on to the window's menus. Qt's text item otherwise claims some of them for
// editing it cannot do (Ctrl+K deletes to the line's end) and holds them all from the shortcuts.
bool commandKeyLeavesText(const QQuickItem* focus, const QKeyEvent& key);

class MainWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InboxState* inbox READ inbox CONSTANT)
    // The window's undo offer, which Ctrl+Z takes when a text field passes the key on.
    Q_PROPERTY(UndoToast* undoOffer READ undoOffer WRITE setUndoOffer NOTIFY changed)
    Q_PROPERTY(bool paletteOpen READ paletteOpen WRITE setPaletteOpen NOTIFY changed)
    Q_PROPERTY(bool shortcutsOpen READ shortcutsOpen WRITE setShortcutsOpen NOTIFY changed)
    Q_PROPERTY(int summarizeSignal READ summarizeSignal NOTIFY changed)
    Q_PROPERTY(QStringList composerIds READ composerIds NOTIFY changed)
    Q_PROPERTY(QString activeCompose READ activeComposeId NOTIFY changed)
    Q_PROPERTY(QVariantList drafts READ drafts NOTIFY changed)
    Q_PROPERTY(bool showsComposers READ showsComposers NOTIFY changed)
    Q_PROPERTY(QString listKind READ listKind NOTIFY changed)
    Q_PROPERTY(QString detailKind READ detailKind NOTIFY changed)
    Q_PROPERTY(QStringList selectedTitles READ selectedTitles NOTIFY changed)
    Q_PROPERTY(int listMinimum READ listMinimum NOTIFY changed)
    Q_PROPERTY(int listIdeal READ listIdeal NOTIFY changed)
    Q_PROPERTY(int listMaximum READ listMaximum NOTIFY changed)
    Q_PROPERTY(int detailMinimum READ detailMinimum NOTIFY changed)
    Q_PROPERTY(int windowMinimum READ windowMinimum CONSTANT)
    Q_PROPERTY(int windowMinimumHeight READ windowLowest CONSTANT)
    // Bill cards show their amounts in the bills area only.
    Q_PROPERTY(bool showsBillAmounts READ showsBillAmounts NOTIFY changed)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool canSummarize READ canSummarize NOTIFY changed)
    Q_PROPERTY(bool canCompose READ canCompose NOTIFY changed)
    Q_PROPERTY(QVariantList paletteList READ paletteList NOTIFY changed)
    Q_PROPERTY(QVariant editor READ editorValue NOTIFY changed)
    Q_PROPERTY(QVariant connectTarget READ connectTarget NOTIFY changed)
    Q_PROPERTY(QDateTime agendaDate MEMBER agendaDate NOTIFY changed)

public:
    // For QML: the application's model and operations.
    explicit MainWindowState(QObject* parent = nullptr);
    MainWindowState(AppModel& model, MailOperations& operations, QObject* parent = nullptr);
    ~MainWindowState() override;

    // The operations every window created from QML uses; set by the application and by tests.
    static void setDefaultOperations(MailOperations* operations);

    InboxState* inbox() const { return state_; }
    AppModel& model() const { return *model_; }

    // ---- the window's own state ----
    bool paletteOpen() const { return paletteOpen_; }
    void setPaletteOpen(bool open);
    bool shortcutsOpen() const { return shortcutsOpen_; }
    void setShortcutsOpen(bool open);
    int summarizeSignal() const { return summarizeSignal_; }
    const std::vector<ComposeSeed>& compositions() const { return compositions_; }
    const std::optional<QUuid>& activeComposeValue() const { return activeCompose_; }
    QStringList composerIds() const;
    QString activeComposeId() const;
    QVariantList drafts() const;
    bool showsComposers() const;
    const std::optional<TaskEditorTarget>& editor() const { return editor_; }
    QVariant editorValue() const;
    Q_INVOKABLE void closeEditor();
    QVariant connectTarget() const { return connect_ ? QVariant(connect_->id()) : QVariant(); }
    const std::optional<ConnectTarget>& connectTargetValue() const { return connect_; }
    Q_INVOKABLE void setConnectTarget(const QVariant& target);
    // The agenda's selected day: any instant within it.
    QDateTime agendaDate;
    // The agenda's requests: a task shown in the tasks area, an invitation's mail in the mail area.
    Q_INVOKABLE void openTask(const QString& taskId);
    Q_INVOKABLE void openInvite(const QString& conversationId);

    // ---- columns ----
    QString listKind() const;
    QString detailKind() const;
    QStringList selectedTitles() const;
    int listMinimum() const;
    int listIdeal() const;
    int listMaximum() const;
    // The reading column's narrowest: its header and attachment row fit (the agenda's wider list
    // leaves its day less). Below the list's ideal the list gives way first, down to its own
    // minimum; `room` is what the list and the detail share.
    int detailMinimum() const;
    Q_INVOKABLE int listWidthFor(int room) const;
    // The main window's narrowest: the rail, the sidebar as it opens, the narrowest list and
    // reading column, and room for the two column handles.
    static constexpr int windowMinimumWidth = 72 + 230 + 300 + 400 + 8;
    int windowMinimum() const { return windowMinimumWidth; }
    // The main window's lowest: the menu bar and the drafts bar over a new-mail pane 420 high, which
    // leaves the pane room to keep its send row and footer on screen with the fields scrolling.
    static constexpr int windowMinimumHeight = 26 + 40 + 420;
    int windowLowest() const { return windowMinimumHeight; }
    bool showsBillAmounts() const;
    std::optional<QString> accountInContext() const;

    // ---- composers and the drafts bar ----
    Q_INVOKABLE void closeComposer(const QString& id);
    // The request of an open new-mail pane in its keyed form (empty when none has that id).
    Q_INVOKABLE QVariantMap composeSeed(const QString& id) const;
    Q_INVOKABLE void showWorkspace();
    Q_INVOKABLE void bringComposer(int index);
    Q_INVOKABLE void discardAllDrafts();
    Q_INVOKABLE void newMail();

    // ---- keys ----
    // Letters and the two delete keys of the window; true when the press was used up. `focus` is the
    // window's active focus item; whoever holds the keys (`keyHolder`) other than the window keeps them.
    bool letterKey(const QString& text, Qt::KeyboardModifiers modifiers, const QQuickItem* focus);
    bool deleteKey(Qt::KeyboardModifiers modifiers, const QQuickItem* focus);
    // Ctrl+Z that a focused field passes on (`undoReachesWindow`); true when the window's undo took it.
    bool undoKey(const QQuickItem* focus);
    UndoToast* undoOffer() const;
    void setUndoOffer(UndoToast* offer);
    // Routes the window's key presses through the two handlers before its items see them.
    Q_INVOKABLE void attachWindow(QQuickWindow* window);

    // ---- the actions the menus, the palette and the keys share ----
    bool hasConversation() const;
    bool muted() const;
    bool canSummarize() const;
    bool canCompose() const;
    Q_INVOKABLE void palette() { setPaletteOpen(!paletteOpen_); }
    Q_INVOKABLE void show(const QString& view);
    Q_INVOKABLE void archive();
    Q_INVOKABLE void trash();
    Q_INVOKABLE void star();
    Q_INVOKABLE void move();
    Q_INVOKABLE void forward();
    Q_INVOKABLE void print();
    Q_INVOKABLE void mute();
    Q_INVOKABLE void snooze();
    Q_INVOKABLE void tags();
    Q_INVOKABLE void newTask();
    // The task editor on a copy of a stored task.
    Q_INVOKABLE void editTask(const QString& taskId);
    // The task editor on a target another view prepared (a TaskEditorTarget); anything else is ignored.
    Q_INVOKABLE void openEditor(const QVariant& target);
    Q_INVOKABLE void turn(const QString& turn); // "mine", "theirs", "none", or "" for automatic
    Q_INVOKABLE void summarize();
    Q_INVOKABLE void shortcuts() { setShortcutsOpen(true); }

    // ---- the palette ----
    std::vector<PaletteAction> paletteActions() const;
    QVariantList paletteList() const;
    Q_INVOKABLE void runPaletteAction(const QString& id);

    // Reads the conversations from `list` instead of the model (previews and tests); null: the model.
    void readConversationsFrom(const std::vector<Conversation>* list) {
        source_ = list;
        touch();
    }

    // Takes whatever requests the model holds now; the window calls it once when first shown.
    Q_INVOKABLE void firstShown();

signals:
    void changed();

private:
    void wire();
    void touch() { Q_EMIT changed(); }
    const Conversation* selected() const;
    const std::vector<Conversation>& conversations() const;
    bool onlyNewAndTask() const;
    void takeOpenRequest();
    void takeNavigationRequest();
    void takeComposeRequest();
    void selectionMoved();
    void filterMoved();
    void updateComposeAccount();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // While a dialog of the program is up in a window of its own, no key reaches this window: not
    // its letters and delete keys, and not its shortcuts and menus' keys either.
    bool keysHeldByDialog(QEvent* event) const;

    QPointer<AppModel> model_;
    MailOperations* operations_;
    InboxState* state_;
    bool paletteOpen_ = false;
    bool shortcutsOpen_ = false;
    int summarizeSignal_ = 0;
    std::vector<ComposeSeed> compositions_;
    std::optional<QUuid> activeCompose_;
    std::optional<TaskEditorTarget> editor_;
    std::optional<ConnectTarget> connect_;
    std::optional<QString> lastSelectedId_;
    InboxFilter lastFilter_;
    QPointer<QQuickWindow> window_;
    QPointer<UndoToast> undoOffer_;
    const std::vector<Conversation>* source_ = nullptr;
};

} // namespace corvella::app
