#include "model/AppModel.h"

#include "bindings/Calls.h"
#include "model/mail/ConversationListModel.h"
#include "model/session/Commands.h"
#include "model/session/EngineHost.h"
#include "platform/Clock.h"
#include "platform/DeliverableSettings.h"
#include "platform/Folders.h"
#include "platform/Timers.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivator.h"

#include <QPointer>
#include <filesystem>
#include <thread>

namespace corvella::app {

namespace {

template <class T> QVariant optionalValue(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Settings of the deliverable: read at run time, never built in.
std::optional<QString> setting(const char* key) {
    const QString value = deliverable::setting(key);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

UsageMetrics::Options metricsOptions(const Platform& platform) {
    auto named = [](const char* key, const char* fallback) {
        const QString value = deliverable::setting(key);
        return value.isEmpty() ? QString::fromLatin1(fallback) : value;
    };
    return {platform.defaults,
            platform.clock,
            platform.keychain,
            platform.uploads,
            UsageMetrics::endpointFor(deliverable::setting(deliverable::metricsBaseAddress)),
            {},
            named(deliverable::metricsKeychainService, "com.corvella.app.metrics"),
            named(deliverable::metricsKeychainAccount, "participation"),
            deliverable::setting(deliverable::siteAddress)};
}

} // namespace

AppModel::AppModel(Platform platform, QObject* parent)
    : QObject(parent), platform_(platform), list_(new ConversationListModel(this)),
      tasks_(new TaskStore(platform.clock, platform.timers, this)), metrics_(new UsageMetrics(metricsOptions(platform), this)),
      mcp_(std::make_unique<MCPController>(platform.defaults, platform.clock)) {
    setUpPhotos();
    // Qt's own timer checked against the clock, as the wake-up does: the polls' timer source is not
    // asked to hold waits that last up to an hour.
    if (platform_.clock)
        turnAnalysis_.sleep = clockSleep(platform_.clock, &SystemTimers::shared());
    if (platform_.defaults)
        connect(platform_.defaults, &UserDefaults::changed, this, [this](const QString& key) {
            if (key == QLatin1String("dock.badge"))
                updateDockBadge();
        });
}

AppModel::~AppModel() {
    // The engine outlives the model: its threads stop reaching the model and the platform before
    // either is destroyed.
    if (host_)
        host_->detach();
}

void AppModel::step(const char* name) {
    if (stepObserver)
        stepObserver(QString::fromLatin1(name));
}

// ---- tracked properties ----

QString AppModel::problemKind() const {
    if (!problem_)
        return {};
    switch (problem_->kind) {
    case StartupProblem::Kind::busy:
        return QStringLiteral("busy");
    case StartupProblem::Kind::futureData:
        return QStringLiteral("futureData");
    case StartupProblem::Kind::other:
        return QStringLiteral("other");
    }
    return {};
}

QString AppModel::problemText() const {
    return problem_ ? problem_->text : QString();
}

QString AppModel::dataFolder() const {
    return folders::dataDirectory().value_or(QString());
}

void AppModel::setNotice(std::optional<Notice> notice) {
    if (notice == notice_)
        return;
    notice_ = std::move(notice);
    Q_EMIT noticeChanged();
}

QVariant AppModel::noticeValue() const {
    if (!notice_)
        return {};
    return QVariantMap{{QStringLiteral("text"), notice_->text},
                       {QStringLiteral("isError"), notice_->isError}};
}

void AppModel::setNoticeValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        setNotice(std::nullopt);
        return;
    }
    const QVariantMap map = value.toMap();
    setNotice(
        Notice{map.value(QStringLiteral("text")).toString(), map.value(QStringLiteral("isError")).toBool()});
}

QVariant AppModel::pendingFileValue() const {
    return optionalValue(pendingFile_);
}
QVariant AppModel::navigationRequestValue() const {
    return optionalValue(navigationRequest_);
}
QVariant AppModel::busySendValue() const {
    return optionalValue(busySend_);
}
QVariant AppModel::openRequestValue() const {
    return optionalValue(openRequest_);
}
QVariant AppModel::startupNoticeValue() const {
    return optionalValue(startupNotice_);
}
QVariant AppModel::composeAccountValue() const {
    return optionalValue(composeAccount_);
}

void AppModel::setDraftsReturned(int value) {
    if (value == draftsReturned_)
        return;
    draftsReturned_ = value;
    Q_EMIT draftsReturnedChanged();
}

void AppModel::setOpenRequest(std::optional<QString> id) {
    if (id == openRequest_)
        return;
    openRequest_ = std::move(id);
    Q_EMIT openRequestChanged();
}

void AppModel::setOpenRequestValue(const QVariant& value) {
    setOpenRequest(value.isValid() && !value.isNull() ? std::optional<QString>(value.toString())
                                                      : std::nullopt);
}

void AppModel::setStartHidden(bool value) {
    if (value == startHidden_)
        return;
    startHidden_ = value;
    Q_EMIT startHiddenChanged();
}

void AppModel::setAccountBusy(bool value) {
    if (value == accountBusy_)
        return;
    accountBusy_ = value;
    Q_EMIT accountBusyChanged();
}

void AppModel::setPhase(Phase phase) {
    if (phase == phase_)
        return;
    phase_ = phase;
    Q_EMIT phaseChanged();
}

MailNotifier& AppModel::notifier() {
    if (!notifier_) {
        QPointer<AppModel> self(this);
        notifier_ = std::make_unique<MailNotifier>(platform_.notifications, platform_.defaults);
        notifier_->onTurn = [self](const TurnAlert& alert) {
            if (self)
                self->presentTurn(alert);
        };
    }
    return *notifier_;
}

const std::optional<MailAccount> AppModel::mailAccount(const QString& accountId) const {
    if (!snapshot_)
        return std::nullopt;
    for (const auto& account : snapshot_->accounts)
        if (account.id == accountId)
            return account;
    return std::nullopt;
}

const std::optional<SyncStatus> AppModel::syncStatus(const MailAccount& account) const {
    if (!snapshot_)
        return std::nullopt;
    for (const auto& status : snapshot_->sync)
        if (status.accountId == account.id)
            return status;
    return std::nullopt;
}

// ---- start-up ----

std::shared_ptr<EngineHost> AppModel::makeHost() {
    QPointer<AppModel> self(this);
    EngineHost::Callbacks callbacks;
    callbacks.onEvent = [self](QString name, QString) {
        runOn(self, [self, name] { self->handleEngineEvent(name); });
    };
    callbacks.onCode = [self](QString locale, QString title, QString body, QString notice) {
        runOn(self,
              [self, locale, title, body, notice] { self->handleSignInCode(locale, title, body, notice); });
    };
    callbacks.onFocus = [self] {
        runOn(self, [self] { self->showMainWindow(); });
    };
    return std::make_shared<EngineHost>(std::move(callbacks), platform_.notifications, platform_.workspace,
                                        platform_.textModel, platform_.clipboard);
}

void AppModel::fail(StartupProblem problem) {
    step("failed");
    problem_ = std::move(problem);
    phase_ = Phase::Failed;
    Q_EMIT phaseChanged();
}

namespace {

StartupProblem problemOf(const ffi::CallFailure& failure) {
    if (const auto* e = std::get_if<ffi::EngineError>(&failure)) {
        if (e->kind == ffi::EngineError::Case::Busy)
            return {StartupProblem::Kind::busy, {}};
        if (e->kind == ffi::EngineError::Case::FutureData)
            return {StartupProblem::Kind::futureData, {}};
    }
    return {StartupProblem::Kind::other, QString::fromStdString(ffi::shortForm(failure))};
}

} // namespace

void AppModel::start() {
    // 1. Once: a start-up that ended, or one that runs, is not started again.
    if (phase_ != Phase::Starting || startRequested_)
        return;
    startRequested_ = true;
    // 2. Usage-metrics housekeeping.
    step("metrics");
    metrics_->pruneQueue();
    metrics_->save();
    metrics_->startWorker();
    // 3-5. The host is made with the engine below; first the folders.
    step("folders");
    auto cache = folders::cacheDirectory();
    if (!cache) {
        fail({StartupProblem::Kind::other, cache.error()});
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(cache->toStdString(), error);
    if (error) {
        fail({StartupProblem::Kind::other, QString::fromStdString(error.message())});
        return;
    }
    auto data = folders::dataDirectory();
    if (!data) {
        fail({StartupProblem::Kind::other, data.error()});
        return;
    }
    auto downloads = folders::downloadsDirectory();
    if (!downloads) {
        fail({StartupProblem::Kind::other, downloads.error()});
        return;
    }
    startEngine(*data, *cache, *downloads);
}

void AppModel::startEngine(QString data, QString cache, QString downloads) {
    // 6-8 away from the main thread, which keeps drawing while the engine checks and migrates its
    // database; the steps keep their order.
    step("engine");
    host_ = makeHost();
    QPointer<AppModel> self(this);
    std::thread([self, host = host_, data, cache, downloads]() mutable {
        // The engine builds its threads here: they inherit this thread's lower share, so a busy
        // engine does not keep the main thread from drawing.
        ffi::yieldToMainThread();
        auto started = ffi::Engine::start(data.toStdString(), cache.toStdString(), downloads.toStdString(),
                                          std::move(host));
        if (!started) {
            auto failure = started.error();
            if (self)
                runOn(self, [self, failure] { self->fail(problemOf(failure)); });
            return;
        }
        auto engine = *started;
        auto notice = engine->startupNotice();
        if (self)
            runOn(self, [self, engine, notice] { self->engineStarted(engine, notice); });
    }).detach();
}

void AppModel::engineStarted(std::shared_ptr<ffi::Engine> engine, std::optional<std::string> notice) {
    // 7. The client, then the engine.
    step("client");
    client_ = EngineClient(engine);
    Q_EMIT clientChanged();
    engine_ = std::move(engine);
    // 8. The start-up notice.
    step("startupNotice");
    std::optional<QString> text =
        notice ? std::optional<QString>(QString::fromStdString(*notice)) : std::nullopt;
    if (text != startupNotice_) {
        startupNotice_ = text;
        Q_EMIT startupNoticeChanged();
    }
    // 9. The hosted AI service's address and credential, awaited.
    step("aiAccess");
    QPointer<AppModel> self(this);
    setAIAccess(setting(deliverable::aiServer), setting(deliverable::aiToken), [self] {
        if (self)
            self->continueAfterAIAccess();
    });
}

void AppModel::continueAfterAIAccess() {
    // 10. The task store.
    step("tasks");
    tasks_->start(*client_);
    // 11. Two operations not waited for.
    step("textStatus");
    QPointer<AppModel> self(this);
    runOn(this, [self] { self->refreshTextStatus(); });
    step("locale");
    runOn(this, [self] {
        self->client_->call(command::task_set_locale(), {{QStringLiteral("locale"), QStringLiteral("pt-BR")}},
                            self, [](CallResult) {});
    });
    // 12. The first snapshot.
    step("gmailStart");
    // Decoded and assembled on the pool: the whole mailbox's first snapshot would hold the main
    // thread, and with it the waiting view, for as long.
    client_->call<std::expected<PreparedSnapshot, StartupProblem>>(
        command::gmail_start(), {}, this,
        [basis =
             assemblyBasis()](const CallResult& reply) -> std::expected<PreparedSnapshot, StartupProblem> {
            if (!reply)
                return std::unexpected(problemOf(reply.error().failure));
            // Read without keeping its messages: the start waits for this decode, and keeping them
            // costs about a fifth more. The next snapshot keeps them for the ones after it.
            auto snapshot = decodeSnapshot(*reply);
            if (!snapshot)
                return std::unexpected(
                    StartupProblem{StartupProblem::Kind::other, snapshot.error().describe()});
            return prepareSnapshot(std::move(*snapshot), *basis);
        },
        [self](std::expected<PreparedSnapshot, StartupProblem> reply) {
            if (self)
                self->firstSnapshot(std::move(reply));
        });
}

void AppModel::firstSnapshot(std::expected<PreparedSnapshot, StartupProblem> reply) {
    if (!reply) {
        fail(std::move(reply.error()));
        return;
    }
    // 13.
    apply(std::move(*reply));
    step("ready");
    setPhase(Phase::Ready);
    // 14.
    step("mcp");
    mcp_->attach(this);
    QPointer<AppModel> self(this);
    step("loads");
    // The start asks for every account's folders: a snapshot arriving meanwhile does not ask again.
    QStringList accounts;
    for (const auto& account : snapshot_->accounts)
        accounts.append(account.id);
    for (const QString& id : accounts)
        foldersAsked_.insert(id);
    runOn(this, [self, accounts] {
        if (self)
            self->loadMoveTargets({}, [self, accounts] {
                if (self)
                    self->foldersAnswered(accounts);
            });
    });
    runOn(this, [self] { self->loadSendDelay(); });
    runOn(this, [self] { self->loadSnoozeSync(); });
    runOn(this, [self] { self->loadSignatures(); });
    runOn(this, [self] { self->loadIdentities(); });
    // A change noted while the first snapshot was on its way (see refresh()).
    if (refreshAgain_)
        refresh();
}

} // namespace corvella::app
