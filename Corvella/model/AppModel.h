#pragma once

#include "model/ModelServices.h"
#include "model/access/MCPController.h"
#include "model/accounts/Identities.h"
#include "model/accounts/PasswordRequest.h"
#include "model/accounts/Provider.h"
#include "model/assistant/WritingHelp.h"
#include "model/bills/BillRecords.h"
#include "model/compose/Forwarding.h"
#include "model/mail/Conversation.h"
#include "model/mail/ConversationAssembly.h"
#include "model/mail/ConversationListModel.h"
#include "model/mail/ConversationMarks.h"
#include "model/mail/InboxState.h"
#include "model/mail/ModelRequests.h"
#include "model/mail/OperationRecords.h"
#include "model/mail/PreparedSnapshot.h"
#include "model/metrics/Diagnostics.h"
#include "model/metrics/UsageMetrics.h"
#include "model/photos/PhotoSources.h"
#include "model/session/AIRecords.h"
#include "model/session/Contacts.h"
#include "model/session/EngineClient.h"
#include "model/session/MailRecords.h"
#include "model/session/MailRule.h"
#include "model/session/RemoteDrafts.h"
#include "model/session/SendRequests.h"
#include "model/tasks/TaskStore.h"
#include "model/turns/MailNotifier.h"
#include "model/turns/TurnAlertController.h"
#include "model/turns/TurnAnalysis.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The one observable model that every window reads. It starts the engine, sends every command
// through its EngineClient, takes the engine's events through its EngineHost and installs every
// snapshot. It lives on the main thread and changes only there; an assignment of an equal value
// notifies nobody.
namespace corvella::app {

class AppActivity;
class ContactPhotos;
class PhotoFetch;
class Badge;
class BillPDFReader;
class CalendarStore;
struct PDFReading;
class Clipboard;
class Clock;
class EngineHost;
class Keychain;
class Notifications;
class TextModel;
class TimerSource;
class Uploads;
class UserDefaults;
class WindowActivator;
class Workspace;

struct Notice {
    QString text;
    bool isError = false;
    bool operator==(const Notice&) const = default;
};

struct StartupProblem {
    enum class Kind { other, busy, futureData };
    Kind kind = Kind::other;
    QString text; // other only
    bool operator==(const StartupProblem&) const = default;
};

// The platform layers the model posts through; none is owned by the model.
struct Platform {
    Clock* clock = nullptr;
    UserDefaults* defaults = nullptr;
    Notifications* notifications = nullptr;
    Badge* badge = nullptr;
    Workspace* workspace = nullptr;
    TextModel* textModel = nullptr;
    WindowActivator* windows = nullptr;
    // The usage metrics' token and uploads; without them the token lives only in memory and no
    // upload gets an answer.
    Keychain* keychain = nullptr;
    Uploads* uploads = nullptr;
    // Sign-in codes copied for the engine; without it a copy answers false.
    Clipboard* clipboard = nullptr;
    // Whether the user looks at the application when new mail arrives; without it, never.
    AppActivity* activity = nullptr;
    // The timers of polls and debounces; without it, Qt's own.
    TimerSource* timers = nullptr;
    // Pictures of people and accounts from the network; without it no automatic photo is fetched.
    PhotoFetch* photoFetch = nullptr;
    // The address book; without it no contact photo.
    ContactPhotos* contactPhotos = nullptr;
    // Reads bill PDFs away from the application's process; without it every PDF is unreadable.
    BillPDFReader* pdfReader = nullptr;
    // The user's calendars, which the agenda reads and invitations are added to; without it none.
    CalendarStore* calendars = nullptr;
};

// The parts below take the model through the few questions each asks (AssistantModel, MCPModel,
// ...), never the model itself: every part can be built and tested without the rest of it.
class AppModel : public QObject,
                 public AssistantModel,
                 public ConversationSummarizer,
                 public MCPModel,
                 public DiagnosticsSource,
                 public TurnAlertBacker {
    Q_OBJECT

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString problemKind READ problemKind NOTIFY phaseChanged)
    Q_PROPERTY(QString problemText READ problemText NOTIFY phaseChanged)
    Q_PROPERTY(QString dataFolder READ dataFolder CONSTANT)
    Q_PROPERTY(QVariant notice READ noticeValue WRITE setNoticeValue NOTIFY noticeChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY snapshotChanged)
    Q_PROPERTY(ConversationListModel* conversations READ conversationList CONSTANT)
    Q_PROPERTY(int conversationCount READ conversationCount NOTIFY conversationsChanged)
    Q_PROPERTY(QVariant pendingFile READ pendingFileValue NOTIFY pendingFileChanged)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY clientChanged)
    Q_PROPERTY(UsageMetrics* metrics READ metricsObject CONSTANT)
    Q_PROPERTY(SenderPhotos* senderPhotos READ senderPhotosObject CONSTANT)
    Q_PROPERTY(AccountPhotos* accountPhotos READ accountPhotosObject CONSTANT)
    Q_PROPERTY(QVariant navigationRequest READ navigationRequestValue NOTIFY navigationRequestChanged)
    Q_PROPERTY(QVariant busySend READ busySendValue NOTIFY busySendChanged)
    Q_PROPERTY(int draftsReturned READ draftsReturned WRITE setDraftsReturned NOTIFY draftsReturnedChanged)
    Q_PROPERTY(QVariant openRequest READ openRequestValue WRITE setOpenRequestValue NOTIFY openRequestChanged)
    Q_PROPERTY(QVariant startupNotice READ startupNoticeValue NOTIFY startupNoticeChanged)
    Q_PROPERTY(bool startHidden READ startHidden WRITE setStartHidden NOTIFY startHiddenChanged)
    Q_PROPERTY(bool accountBusy READ accountBusy WRITE setAccountBusy NOTIFY accountBusyChanged)
    Q_PROPERTY(QVariant composeAccount READ composeAccountValue NOTIFY composeAccountChanged)
    Q_PROPERTY(QString textModel READ textModel NOTIFY textModelChanged)
    Q_PROPERTY(int sendDelay READ sendDelay NOTIFY sendDelayChanged)
    Q_PROPERTY(bool snoozeSync READ snoozeSync NOTIFY snoozeSyncChanged)
    Q_PROPERTY(QStringList blockedSenders READ blockedSenders NOTIFY blockedSendersChanged)
    Q_PROPERTY(int aliasCount READ aliasCount NOTIFY aliasesChanged)
    Q_PROPERTY(int templateCount READ templateCount NOTIFY templatesChanged)
    Q_PROPERTY(int signatureCount READ signatureCount NOTIFY signaturesChanged)
    Q_PROPERTY(QStringList billReading READ billReading NOTIFY billReadingChanged)
    Q_PROPERTY(int remoteDraftCount READ remoteDraftCount NOTIFY remoteDraftsChanged)
    Q_PROPERTY(QStringList usedDrafts READ usedDrafts NOTIFY usedDraftsChanged)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY undoChanged)

public:
    enum class Phase { Starting, Ready, Failed };
    Q_ENUM(Phase)

    AppModel(Platform platform, QObject* parent = nullptr);
    ~AppModel() override;

    const Platform& platform() const { return platform_; }
    UsageMetrics* metricsObject() const { return metrics_; }

    // ---- start-up ----
    Q_INVOKABLE void start();
    Phase phase() const { return phase_; }
    const std::optional<StartupProblem>& problem() const { return problem_; }
    QString problemKind() const;
    QString problemText() const;
    // The data folder the start-up uses (shown by the failure view); empty when none can be found.
    QString dataFolder() const;

    // ---- notices ----
    const std::optional<Notice>& notice() const { return notice_; }
    void setNotice(std::optional<Notice> notice);
    QVariant noticeValue() const;
    void setNoticeValue(const QVariant& value);
    Q_INVOKABLE void clearNotice() { setNotice(std::nullopt); }

    // ---- snapshot and conversations ----
    const std::optional<Snapshot>& snapshotValue() const override { return snapshot_; }
    bool hasSnapshot() const { return snapshot_.has_value(); }
    int accountCount() const { return snapshot_ ? int(snapshot_->accounts.size()) : 0; }
    const std::vector<Conversation>& conversationValues() const override { return conversations_; }
    ConversationListModel* conversationList() const { return list_; }
    int conversationCount() const override { return int(conversations_.size()); }
    void apply(Snapshot snapshot);
    // The same with the conversations assembled on the pool (see PreparedSnapshot.h): they are
    // taken when they still hold, else the rebuild assembles them here.
    void apply(PreparedSnapshot prepared);
    // What a reply's background step needs to assemble the conversations as the rebuild would.
    std::shared_ptr<const AssemblyBasis> assemblyBasis() const;
    void rebuildConversations();
    void refresh();
    const std::optional<MailAccount> mailAccount(const QString& accountId) const override;
    const std::optional<SyncStatus> syncStatus(const MailAccount& account) const;

    // ---- client and engine ----
    const std::optional<EngineClient>& client() const override { return client_; }
    bool hasClient() const { return client_.has_value(); }
    const std::shared_ptr<ffi::Engine>& engine() const { return engine_; }
    void handleEngineEvent(const QString& name);

    // ---- badge, activation, code copying ----
    Q_INVOKABLE void updateDockBadge();
    Q_INVOKABLE void didBecomeActive();
    void copyCode(std::shared_ptr<ffi::Engine> engine, const QString& notice);
    // The same copy away from the main thread, answering whether the engine copied, with no notice.
    void copyCode(std::shared_ptr<ffi::Engine> engine, const QString& notice, std::function<void(bool)> done);
    Q_INVOKABLE void showMainWindow();
    std::function<void()> windowOpener;

    // ---- simple tracked properties ----
    QVariant pendingFileValue() const;
    QVariant navigationRequestValue() const;
    QVariant busySendValue() const;
    int draftsReturned() const { return draftsReturned_; }
    void setDraftsReturned(int value);
    QVariant openRequestValue() const;
    void setOpenRequestValue(const QVariant& value);
    void setOpenRequest(std::optional<QString> id);
    QVariant startupNoticeValue() const;
    const std::optional<QString>& startupNotice() const { return startupNotice_; }
    bool startHidden() const { return startHidden_; }
    void setStartHidden(bool value);
    bool accountBusy() const { return accountBusy_; }
    void setAccountBusy(bool value);
    QVariant composeAccountValue() const;
    QString textModel() const { return textModel_; }
    int sendDelay() const { return sendDelay_; }
    bool snoozeSync() const { return snoozeSync_; }
    QStringList blockedSenders() const { return blockedSenders_; }
    QStringList billReading() const { return QStringList(billReading_.begin(), billReading_.end()); }

    // ---- what the windows take from the model (AppModelWindows.cpp) ----
    const std::optional<ComposeSeed>& composeRequest() const { return composeRequest_; }
    void compose(ComposeSeed seed);
    void setComposeRequest(std::optional<ComposeSeed> seed);
    std::optional<InboxView> navigationRequest() const;
    void setNavigationRequest(std::optional<InboxView> view);
    void setComposeAccount(std::optional<QString> accountId);
    Q_INVOKABLE void clearStartupNotice();
    const std::optional<UndoAction>& undo() const { return undo_; }
    bool hasUndo() const { return undo_.has_value(); }
    void setUndo(std::optional<UndoAction> action);
    // Conversations whose folder hint the user has not dismissed, in the model's order.
    std::vector<const Conversation*> folderSuggestions() const;
    void dismissFolderSuggestion(const Conversation& conversation, std::function<void()> then = {});

    // ---- the inbox's operations on several conversations and on muting (AppModelInbox.cpp) ----
    // Moves the conversations one after the other, with one undo and one notice for the batch.
    // Skips those already there and those found on the server; several moves offer one undo.
    void moveConversations(const std::vector<Conversation>& list, const MoveTarget& target,
                           std::function<void()> then = {});
    // Mutes the conversation, archives it when it sits in the inbox, and offers to unmute.
    void mute(const Conversation& c, std::function<void()> then = {});
    void unmute(const Conversation& c, std::function<void()> then = {});

    // ---- identities and signatures ----
    void loadSignatures();
    void loadIdentities();
    const Signatures& signatures() const { return signatures_; }
    const std::vector<MailAlias>& aliases() const { return aliases_; }
    const std::vector<ReplyTemplate>& templates() const { return templates_; }
    int aliasCount() const { return int(aliases_.size()); }
    int templateCount() const { return int(templates_.size()); }
    int signatureCount() const { return int(signatures_.size()); }

    // ---- identity operations (AppModelIdentities.cpp) ----
    // Each save answers whether the engine stored the change and its list replaced the model's; a
    // refused change leaves the model's list as it was.
    void saveSignature(const QString& accountId, const QString& text, bool inReplies,
                       std::function<void(bool)> done = {});
    void saveAlias(const MailAlias& alias, std::function<void(bool)> done = {});
    void deleteAlias(const MailAlias& alias, std::function<void()> then = {});
    // No id: a new template, named by the engine.
    void saveTemplate(const std::optional<QString>& id, const QString& name, const QString& body,
                      std::function<void(bool)> done = {});
    void deleteTemplate(const QString& id, std::function<void()> then = {});
    // The account's aliases in the engine's order.
    std::vector<MailAlias> aliases(const QString& accountId) const;
    // The signature for a message sent from `address`: the alias's own (always in replies too), or
    // else the account's.
    std::optional<Signature> signature(const QString& accountId, const std::optional<QString>& address) const;
    // The alias the last received message of the conversation went to, so a reply leaves from it.
    std::optional<QString> replyAlias(const Conversation& conversation) const;

    // ---- account operations (AppModelAccounts.cpp) ----
    // Each answers on the main thread with nothing (done) or the sentence to show.
    using AccountDone = std::function<void(std::optional<QString>)>;
    // Sends one account command whose answer is a snapshot and applies it; the model is busy
    // meanwhile and asks for the engine's status every 0.6 s so the job's phase reaches the screens.
    // A new connection is recorded for the usage metrics.
    void runConnect(const QString& command, const QJsonObject& arguments, std::optional<Provider> provider,
                    bool newConnection, AccountDone done);
    // The label is sent as given (the caller trims).
    void renameAccount(const QString& accountId, const QString& label, AccountDone done);
    // A password sign-in; a new connection when the request expects no account.
    using QObject::connect;
    void connect(const PasswordRequest& request, AccountDone done);
    // Stops a waiting browser sign-in; its command then fails with "cancelled".
    void cancelConnect();
    // The timers the model's polls and debounces run on.
    TimerSource& timers() const;

private:
    // Asks for the engine's status and applies it, then calls `then` whatever the outcome.
    void refreshThen(std::function<void()> then);
    // Account commands still running: the model is busy while any runs.
    int accountCommands_ = 0;

public:

    // ---- server drafts ----
    void refreshRemoteDrafts();
    const std::vector<RemoteDraft>& remoteDrafts() const { return remoteDrafts_; }
    int remoteDraftCount() const { return int(remoteDrafts_.size()); }
    QStringList usedDrafts() const { return QStringList(usedDrafts_.begin(), usedDrafts_.end()); }
    std::optional<RemoteDraft> remoteDraft(const Conversation& conversation) const;
    std::vector<RemoteDraft> offeredRemoteDrafts() const;
    void markDraftUsed(const RemoteDraft& draft);
    // `done` runs once the engine answered the removal (or at once without an engine).
    void removeRemoteDraft(const RemoteDraft& draft, std::function<void()> done = {});

    // ---- AI ----
    void refreshTextStatus();
    void setAIAccess(std::optional<QString> server, std::optional<QString> credential,
                     std::function<void()> then = {});
    void scheduleTurnAnalysis();
    // One classification pass for the turn analysis: its snapshot is applied unless the token was
    // cancelled meanwhile; `done` gets {processed, busy, error}, or {0, false, code} on a failure.
    void runClassificationPass(CancelHandle token, std::function<void(TurnAnalysis::Result)> done);
    // On-device text: the engine's text, or the failure's code ("text_unavailable" without an engine).
    void textCommand(const QString& command, const QJsonObject& arguments, std::function<void(TextResult)> done);
    void summarize(const Conversation& conversation, std::function<void(TextResult)> done) override;
    // The notes unchanged, with the tone stored under "ai.tone" ("neutral" until one is chosen).
    void draftReply(const Conversation& conversation, const QString& notes, std::function<void(TextResult)> done);
    static QString textErrorMessage(const QString& code) { return app::textErrorMessage(code); }
    // Up to three suggestions, asked once per conversation and newest message while the app runs
    // (a failure is remembered as none); never fails.
    void quickReplies(const Conversation& conversation, std::function<void(QStringList)> done);
    const QHash<QString, QStringList>& quickReplyCache() const { return quickReplyCache_; }
    void rewrite(const QString& text, RewriteStyle style, std::function<void(TextResult)> done);

    // ---- the turn alert panel (AppModelTurnAlerts.cpp) ----
    // A new "Sua vez" message: a card of the panel, or a notification when the user chose those.
    void presentTurn(const TurnAlert& alert);
    // A sign-in code from the engine: a card, or a notification when so chosen or unreadable.
    void handleSignInCode(const QString& locale, const QString& title, const QString& body,
                          const QString& notice);
    // A card's "Lembrar em 15 min": the turn notification again in 900 s while the turn is pending.
    void remindTurn(const TurnAlert& alert, std::function<void()> then = {});
    // Whether the card may stay in the panel.
    bool backsTurnAlert(const TurnAlert& alert) const;
    std::vector<TurnAlert> backedAlerts(const std::vector<TurnAlert>& cards) const override;
    // The assistant routes requests on the platform's text model; its end ends what parts await.
    TextModel* routingTextModel() const override { return platform_.textModel; }
    QObject* lifetime() override { return this; }
    // The accounts of the current snapshot.
    std::vector<MailAccount> accounts() const override;
    // The panel's inline composer leaves; the cards come back.
    void closeTurnAlertComposer();
    // The composer's fallback: the card leaves and its conversation opens in the main window.
    void openTurnAlertConversation(const TurnAlert& alert);
    // Called once when the panel's controller is made, to give it its window and desktop.
    std::function<void(TurnAlertController&)> onTurnAlertsMade;

    // ---- what the model owns ----
    TaskStore& tasks() override { return *tasks_; }
    AssistantSession& assistant() { return assistant_; }
    TurnAnalysis& turnAnalysis() { return turnAnalysis_; }
    UsageMetrics& metrics() { return *metrics_; }
    MCPController& mcp() { return *mcp_; }
    TurnAlertController& turnAlerts();
    MailNotifier& notifier();

    // ---- pictures of people and accounts, and the people the engine has seen (AppModelPhotos.cpp) ----
    SenderPhotos& photos() { return photos_; }
    AccountPhotos& accountPhotos() { return accountPhotos_; }
    SenderPhotos* senderPhotosObject() { return &photos_; }
    AccountPhotos* accountPhotosObject() { return &accountPhotos_; }
    // The contact list, reused for 60 s whatever the outcome (no engine yet, a failed command or an
    // unreadable answer all give the empty list). `done` runs on the main thread.
    void contacts(std::function<void(std::vector<Contact>)> done);

    // Inputs of the conversation rebuild that the folder and search features fill.
    // Handing either out for change makes conversations assembled before it stale.
    FolderMessages& folderMessages() {
        ++assemblyGeneration_;
        return folderMessages_;
    }
    ExtraThreads& extraThreads() {
        ++assemblyGeneration_;
        return extraThreads_;
    }
    bool billPDFQueueRunning() const { return billPDFQueueRunning_; }

    // Each step of the start-up, of apply and of the rebuild reports its name here (tests pin the
    // order of the steps with it).
    std::function<void(const QString&)> stepObserver;

    // ---- operations that the start-up, apply and the rebuild call in their fixed places ----
    void reportFailedActions(const std::vector<FailedAction>& failures); // AppModelOrganize.cpp
    void loadFolder(const ConversationFolder& folder, std::function<void()> then = {});
    void loadMoveTargets(std::optional<QString> accountId = {}, std::function<void()> then = {});
    // How long an account whose folders came back empty or failed waits before a snapshot asks again.
    static constexpr int foldersRetryPause = 1000; // ms
    // Lets a snapshot ask again for those of `accounts` still without folders, after the pause.
    void foldersAnswered(const QStringList& accounts);
    void refreshExtraThreads(std::function<void()> then = {}); // AppModelSearch.cpp
    void scheduleLaterNotices();                               // AppModelLater.cpp
    void pruneTurnReminders(std::function<void()> then = {});  // AppModelLater.cpp
    void scheduleWake();                                       // AppModelLater.cpp
    void loadSnoozeSync(std::function<void()> then = {});      // AppModelSend.cpp
    void loadSendDelay(std::function<void()> then = {});       // AppModelSend.cpp

    // ---- message actions (AppModelOrganize.cpp) ----
    // Every asynchronous operation below returns at once; `then`/`done` runs on the main thread when
    // it has ended (tests and callers that chain wait on it). None of them throws.
    const std::optional<QString>& pendingFile() const { return pendingFile_; }
    // Clears a finished snooze and marks the conversation read; nothing changes before the refresh.
    void conversationOpened(const Conversation& conversation);
    void mailRich(const QString& accountId, const QString& messageId,
                  std::function<void(std::optional<MailRich>)> done);
    void openAttachment(const MailAttachment& attachment, const ConversationMessage& in, bool save,
                        std::function<void()> then = {});
    void saveOriginal(const ConversationMessage& message, std::function<void()> then = {});
    // A file step: given the client, it answers the notice text or fails.
    using FileStep = std::function<void(const EngineClient&,
                                        std::function<void(std::expected<QString, OperationFailure>)>)>;
    // One file operation at a time: a request while one runs is dropped.
    void runFileAction(const QString& key, FileStep step, std::function<void()> then = {});
    void trustSender(const EngineClient& client, const QString& accountId, const QString& domain,
                     std::function<void()> then = {});

    // ---- folder views and move targets (AppModelFolders.cpp) ----
    const QSet<ConversationFolder>& folderLoading() const { return folderLoading_; }
    const QHash<ConversationFolder, QStringList>& folderFailed() const { return folderFailed_; }
    const std::map<QString, std::vector<FolderOption>>& moveTargets() const { return moveTargets_; }
    // Takes the conversation's messages out of the folder view's list and rebuilds; answers them.
    // While a batch or its combined undo runs, the rebuild waits like a snapshot (applyOperationSnapshot).
    std::vector<MailMessage> removeFolderMessages(const Conversation& of, const ConversationFolder& from);
    // Appends the messages to the folder view's list and rebuilds as above; nothing without a folder
    // or messages.
    void restoreFolderMessages(std::vector<MailMessage> messages,
                               const std::optional<ConversationFolder>& to);
    // Archive marks of the snapshot by destination folder (archive and trash only).
    static QHash<ConversationFolder, int> archiveMarkCounts(const Snapshot& snapshot);

    // ---- blocked senders (AppModelBlocking.cpp) ----
    // Blocks the conversation's counterpart, moves the conversation to the trash (unless it is there)
    // and offers one undo that takes back the move and then the block. Nothing without a client or a
    // counterpart; a failed or unreadable answer, or null, is an error notice and changes nothing.
    void blockSender(const Conversation& conversation, std::function<void()> then = {});
    // Unblocking and loading fail silently; a list answered replaces `blockedSenders`.
    void unblockSender(const QString& address, std::function<void()> then = {});
    void loadBlockedSenders(std::function<void()> then = {});
    Q_INVOKABLE void unblock(const QString& address) { unblockSender(address); }
    Q_INVOKABLE void reloadBlockedSenders() { loadBlockedSenders(); }
    void setBlockedSenders(QStringList list);

    // ---- moving and undo (AppModelOrganize.cpp) ----
    void move(const Conversation& conversation, const MoveTarget& target, std::function<void()> then = {});
    // One move's undo, given what to call once it has ended; empty when the move did not happen.
    // A move is taken back once, by its own offer or by its batch's combined undo: `takenBack`
    // says whether that has happened, so a batch counts and undoes only the moves still in place.
    struct UndoStep {
        std::function<void(std::function<void()>)> run;
        std::shared_ptr<const bool> taken;
        explicit operator bool() const { return bool(run); }
        void operator()(std::function<void()> after) const { run(std::move(after)); }
        bool takenBack() const { return taken && *taken; }
    };
    // `replied` runs once the engine has answered (or at once when nothing is sent), before the
    // reply is decoded and `done` runs: what waits only for the move to have been taken can go on.
    void moveStep(const Conversation& conversation, const MoveTarget& target,
                  std::function<void(UndoStep)> done, std::function<void()> replied = {});
    // A move's or an undo's snapshot: applied at once, except while a batch or its combined undo
    // runs, when the conversations are rebuilt at most once per 16 ms and the newest snapshot waits
    // for it. Any other apply supersedes the waiting snapshot, which is then dropped.
    void applyOperationSnapshot(PreparedSnapshot snapshot);
    // Applies the waiting snapshot, or makes the waiting rebuild, now, if one waits.
    void applyPendingSnapshot();
    // How many applies the model has made (the batch measurements read it).
    int applyCount() const { return applyCount_; }
    static QString moveFailureText(const OperationFailure& failure);
    static QString failureNotice(const FailedAction& failure, int others);

    // ---- marks and tags (AppModelOrganize.cpp) ----
    // The one road of commands that answer a whole snapshot: sends, applies, or shows one notice.
    void saveChange(const QString& command, const QJsonObject& arguments,
                    std::function<void(bool)> done = {});
    void toggleStar(const Conversation& conversation, std::function<void()> then = {});
    void setTurn(const Conversation& conversation, std::optional<Turn> turn,
                 std::function<void(bool)> done = {}) override;
    void setBillPaid(const Conversation& conversation, bool paid, std::function<void()> then = {});
    void createTag(const QString& name, const std::optional<Conversation>& forConversation,
                   std::function<void(bool)> done = {});
    void renameTag(const QString& tagId, const QString& name, std::function<void(bool)> done = {});
    void setTag(const Conversation& conversation, const QString& tagId, bool on,
                std::function<void()> then = {});

    // ---- snooze and follow-ups (AppModelLater.cpp) ----
    void snooze(const Conversation& conversation, const QDateTime& until, std::function<void()> then = {});
    void unsnooze(const Conversation& conversation, std::function<void()> then = {});
    void setSnooze(const Conversation& conversation, const QString& anchor, std::optional<QDateTime> until,
                   std::function<void(bool)> done = {});
    void setFollowup(const Conversation& conversation, const QDateTime& dueAt,
                     std::function<void()> then = {});
    void clearFollowup(const Conversation& conversation, std::function<void()> then = {});
    // The notifications kept for the future snooze and follow-up times, in list order.
    static std::vector<LaterNotice> laterNoticesFor(const std::vector<Conversation>& conversations,
                                                    const QDateTime& now);
    // When the armed wake-up fires (invalid when none is armed).
    const QDateTime& wakeAt() const { return wakeAt_; }

    // ---- sending (AppModelSend.cpp) ----
    void send(const ReplyRequest& request,
              std::function<void(std::expected<void, OperationFailure>)> done = {});
    // Answers the new conversation's key.
    void sendNew(const NewMailRequest& request,
                 std::function<void(std::expected<QString, OperationFailure>)> done);
    void offerSendUndo(const QString& operationId, std::optional<QDateTime> sendAt);
    void undoSend(const QString& operationId, std::function<void()> then = {});
    std::optional<ReturnedSend> takeReturnedMail(const QUuid& id);
    // ---- forwarding (AppModelForward.cpp) ----
    // Forwards the newest message that came from the mailbox; nothing for outbox entries only.
    void forward(const Conversation& conversation);
    // Keeps the forward's preparation under a fresh request and opens a new-mail pane for it.
    void forward(const ConversationMessage& message, const Conversation& conversation);
    // The preparation kept for the request, once: a second call answers none.
    std::optional<ForwardSeed> takeForward(const QUuid& id);
    const std::map<QUuid, ForwardSeed>& forwards() const { return forwards_; }
    // The attachments of a taken-back reply, by conversation key, until its composer takes them.
    std::optional<std::vector<StagedFile>> takeReturnedFiles(const QString& conversationKey);
    void resolveSend(SendResolution resolution, const QString& operationId, std::function<void()> then = {});
    std::vector<MailMessage> messages(const Conversation& conversation) const;
    std::optional<QString> sendBlockedReason(const MailAccount& account) const;
    void setSendDelay(int seconds, std::function<void()> then = {});
    void setSnoozeSync(bool on, std::function<void()> then = {});

    // ---- search and thread fetch (AppModelSearch.cpp) ----
    void search(const QString& query, std::optional<QString> accountId,
                std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) override;
    void serverSearch(const QString& query, std::optional<QString> accountId,
                      std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done);
    void loadThread(const QString& accountId, const QString& threadId, bool asFound,
                    std::function<void()> then = {});

    // ---- bills (AppModelBills.cpp, AppModelBillPDF.cpp) ----
    Q_PROPERTY(bool hasBillDraft READ hasBillDraft NOTIFY billDraftChanged)
    Q_PROPERTY(bool hasPDFPasswordRequest READ hasPDFPasswordRequest NOTIFY pdfPasswordRequestChanged)
    // The rebuild's start of the automatic reading.
    void runBillPDFQueue();
    // Marks the conversation's newest incoming message as a bill; nothing without one.
    void addToBills(const Conversation& conversation, std::function<void()> then = {});
    // Opens the editor on the alert message, or on the newest incoming message to add a bill.
    void editBill(const Conversation& conversation);
    // Sends the draft; the editor closes itself, whatever this answers.
    void saveBill(const BillDraft& draft, std::function<void(bool)> done = {});
    // Takes the bill off the list with an undo.
    void dismissBill(const Conversation& conversation, std::function<void()> then = {});
    // Reads amount and due day from the bill's PDFs (see AppModelBillPDF.cpp).
    void readBillFromPDF(const Conversation& conversation, bool interactive,
                         std::optional<QString> messageId, std::optional<QString> password, bool remember,
                         std::function<void()> then = {});
    void readPendingBillPDFs(std::function<void()> then = {});
    void sendBillText(const QStringList& texts, const ConversationMessage& message,
                      std::function<void(bool)> done);
    const std::optional<BillDraft>& billDraft() const { return billDraft_; }
    bool hasBillDraft() const { return billDraft_.has_value(); }
    void setBillDraft(std::optional<BillDraft> draft);
    const std::optional<PDFPasswordRequest>& pdfPasswordRequest() const { return pdfPasswordRequest_; }
    bool hasPDFPasswordRequest() const { return pdfPasswordRequest_.has_value(); }
    void setPDFPasswordRequest(std::optional<PDFPasswordRequest> request);
    const QSet<QString>& billPDFTried() const { return billPDFTried_; }
    // The remembered PDF passwords' keys, for the settings section, and forgetting one.
    Q_INVOKABLE QStringList savedPDFPasswordKeys() const;
    Q_INVOKABLE void deletePDFPassword(const QString& key);
    // The current time on the model's clock.
    QDateTime now() const override;
Q_SIGNALS:
    void billDraftChanged();
    void pdfPasswordRequestChanged();

private:
    friend class BillReadingRun;
    void readBillPDFsFrom(qsizetype start, std::function<void()> then);
    void setBillReading(const QString& conversationId, bool reading);
    std::optional<BillDraft> billDraft_;
    std::optional<PDFPasswordRequest> pdfPasswordRequest_;
    QSet<QString> billPDFTried_;

public:
    // ---- organizing: rules, the rule prepared from a conversation, previews (AppModelRules.cpp) ----
    const std::vector<MailRule>& rules() const { return rules_; }
    const std::optional<MailRule>& ruleDraft() const { return ruleDraft_; }
    void setRuleDraft(std::optional<MailRule> draft);
    // A new rule for everything from the conversation's counterpart.
    static MailRule ruleFrom(const Conversation& conversation);
    // Load and delete fail silently; a save answers whether the engine stored the rule and its list
    // replaced the model's. Every failure leaves the list as it was.
    void loadRules(std::function<void()> then = {});
    void saveRule(const MailRule& rule, std::function<void(bool)> done = {});
    void deleteRule(const MailRule& rule, std::function<void()> then = {});
    // The number of conversations the rule acted on, 0 when nothing happened or the run failed;
    // `failed` tells a failed command or an unreadable or null reply from a run that matched nothing.
    // Always refreshes before answering.
    struct RuleRun {
        qint64 count = 0;
        bool failed = false;
    };
    void applyRuleNow(const MailRule& rule, std::function<void(RuleRun)> done = {});
    // The local file shown in the preview window; none when no preview shows.
    const std::optional<QString>& quickLook() const { return quickLook_; }
    void setQuickLook(std::optional<QString> path);
    // Takes the folder suggestion: dismisses it, then moves the conversation to the suggested folder
    // (also when the dismissal failed).
    void acceptFolderSuggestion(const Conversation& conversation, std::function<void()> then = {});
    // Fetches the attachment to a local file and shows it; one fetch at a time for the whole model.
    void previewAttachment(const MailAttachment& attachment, const ConversationMessage& of,
                           std::function<void()> then = {});

signals:
    void phaseChanged();
    void noticeChanged();
    void snapshotChanged();
    void conversationsChanged();
    void pendingFileChanged();
    void clientChanged();
    void navigationRequestChanged();
    void busySendChanged();
    void draftsReturnedChanged();
    void openRequestChanged();
    void startupNoticeChanged();
    void startHiddenChanged();
    void accountBusyChanged();
    void composeAccountChanged();
    void textModelChanged();
    // Every answer to refreshTextStatus(), also one with the same word: what the model says beside
    // its word (why a file did not open) may have changed.
    void textStatusAnswered();
    void sendDelayChanged();
    void snoozeSyncChanged();
    void blockedSendersChanged();
    void aliasesChanged();
    void templatesChanged();
    void signaturesChanged();
    void billReadingChanged();
    void remoteDraftsChanged();
    void usedDraftsChanged();
    void composeRequestChanged();
    void undoChanged();
    void folderLoadingChanged();
    void folderFailedChanged();
    void moveTargetsChanged();
    void rulesChanged();
    void ruleDraftChanged();
    void quickLookChanged();

private:
    void step(const char* name);
    void startEngine(QString data, QString cache, QString downloads);
    void engineStarted(std::shared_ptr<ffi::Engine> engine, std::optional<std::string> notice);
    void continueAfterAIAccess();
    void firstSnapshot(std::expected<PreparedSnapshot, StartupProblem> reply);
    void fail(StartupProblem problem);
    void setPhase(Phase phase);
    void refreshRound();
    void setTextModel(const QString& word);
    std::shared_ptr<EngineHost> makeHost();
    void undoMove(MoveReply reply, Conversation conversation, std::vector<MailMessage> removed,
                  std::optional<MoveTarget> previous, std::function<void()> then = {});
    void checkWake();
    void setSendDelayFrom(const QString& command, const QJsonObject& arguments, std::function<void()> then);
    void setSnoozeSyncFrom(const QString& command, const QJsonObject& arguments, std::function<void()> then);
    void sendSnapshotCommand(const QString& command, const QJsonObject& arguments, const QString& failure,
                             std::function<void(bool)> done);

    Platform platform_;
    Phase phase_ = Phase::Starting;
    std::optional<StartupProblem> problem_;
    bool startRequested_ = false;
    std::optional<Snapshot> snapshot_;
    std::vector<Conversation> conversations_;
    ConversationListModel* list_;
    std::optional<Notice> notice_;
    std::optional<QString> pendingFile_;
    std::optional<EngineClient> client_;
    SenderPhotos photos_;
    AccountPhotos accountPhotos_;
    std::unique_ptr<PhotoSources> photoSources_;
    std::optional<std::pair<QDateTime, std::vector<Contact>>> contactsCache_;
    void setUpPhotos();
    TaskStore* tasks_;
    Updater updater_;
    UsageMetrics* metrics_;
    std::unique_ptr<MCPController> mcp_;
    AssistantSession assistant_;
    QHash<QString, QStringList> quickReplyCache_;
    std::optional<int> navigationRequest_;
    std::optional<ComposeSeed> composeRequest_;
    std::optional<UndoAction> undo_;
    std::optional<QString> busySend_;
    int draftsReturned_ = 0;
    std::optional<QString> openRequest_;
    std::optional<QString> startupNotice_;
    bool startHidden_ = false;
    std::shared_ptr<ffi::Engine> engine_;
    // Handed to the engine, whose threads call it for as long as the process lives.
    std::shared_ptr<EngineHost> host_;
    bool accountBusy_ = false;
    std::optional<QString> composeAccount_;
    QString textModel_ = QStringLiteral("unavailable");
    TurnAnalysis turnAnalysis_;
    std::unique_ptr<TurnAlertController> turnAlerts_;
    FolderMessages folderMessages_;
    int sendDelay_ = 10;
    bool snoozeSync_ = false;
    QStringList blockedSenders_;
    std::vector<MailAlias> aliases_;
    std::vector<ReplyTemplate> templates_;
    Signatures signatures_;
    QSet<QString> billReading_;
    bool billPDFQueueRunning_ = false;
    std::vector<RemoteDraft> remoteDrafts_;
    QSet<QString> usedDrafts_;
    QDateTime remoteDraftsAt_; // invalid: the distant past
    ExtraThreads extraThreads_;
    std::unique_ptr<MailNotifier> notifier_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    QDateTime lastNudge_; // invalid: the distant past
    QSet<ConversationFolder> folderLoading_;
    QHash<ConversationFolder, QStringList> folderFailed_;
    std::map<QString, std::vector<FolderOption>> moveTargets_;
    // Accounts whose folders a snapshot asked for: until answered, or after an answer without
    // folders until foldersRetryPause has passed.
    QSet<QString> foldersAsked_;
    QSet<QString> reportedFailures_;
    std::map<QUuid, ReturnedSend> returnedMails_;
    std::map<QUuid, ForwardSeed> forwards_;
    std::map<QString, std::vector<StagedFile>> returnedFiles_;
    // The armed wake-up and the running notification pass; a newer one supersedes the older.
    QDateTime wakeAt_;
    qint64 wakeDeadline_ = 0; // on the clock that counts suspended time
    QTimer* wakeTimer_ = nullptr;
    std::vector<MailRule> rules_;
    std::optional<MailRule> ruleDraft_;
    std::optional<QString> quickLook_;
    // Batches and combined undos under way; while any runs, snapshots of moves are coalesced.
    int coalescing_ = 0;
    // Inbox conversations of running batches whose moves the engine has not all taken: each
    // assembly shows them where they go. The assembly count changes with them.
    LeavingMarks leaving_;
    // Puts the marks on their conversations now; takes one of each of the marks off again, the
    // conversations then shown as the snapshot has them.
    void markLeaving(const LeavingMarks& marks);
    void dropLeaving(const LeavingMarks& marks);
    // Takes the conversation's marks off; the next assembly shows it as the snapshot has it.
    void stopLeaving(const QString& conversationId);
    std::optional<PreparedSnapshot> pendingSnapshot_;
    // Counts the changes to folderMessages_, extraThreads_ and leaving_; conversations assembled on the pool
    // from an older count are not taken. The next rebuild takes `assembled_` when it holds.
    std::uint64_t assemblyGeneration_ = 0;
    std::optional<AssembledConversations> assembled_;
    std::optional<QString> preparedAnalysisKey_;
    // The messages of the snapshot decoded last, taken over by the next decode where unchanged.
    std::shared_ptr<MessageReuse> messageReuse_ = std::make_shared<MessageReuse>();
    std::unique_ptr<QObject> pendingApplyTimer_;
    qint64 lastRebuildMs_ = -1;
    bool rebuildPending_ = false;
    // The rebuild after a change of a folder view's list, coalesced as applyOperationSnapshot says.
    void rebuildFolderViews();
    void schedulePendingApply(qint64 sinceRebuild);
    // Brings the list model to `next` when the plan made with a snapshot no longer fits the list.
    void replanList(SharedConversationRows next);
    // Counts the lists handed to the list model; a plan made on the pool for an older one is dropped.
    std::uint64_t listReplan_ = 0;
    int applyCount_ = 0;
    qint64 elapsedMs() const;
};

} // namespace corvella::app
