#pragma once

#include "bindings/Objects.h"
#include "model/access/MCPAccess.h"
#include "model/access/MCPLocalClient.h"
#include "model/access/MCPReadRequest.h"
#include "model/mail/Conversation.h"
#include "model/session/EngineClient.h"
#include "model/session/MailRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Local MCP access as the application owns it: copies of the sharing choices that the settings pane
// shows and changes, the engine's bridge while access is on, and the answers to the bridge's reads.
// A bridge thread hands each request to the main thread (the native reader) and waits at most 20 s;
// there the read handler checks readiness, parses strictly, checks the sharing, reads from the model
// or from a read-only engine command, checks the sharing again and answers one tool result.
// Everything but the native reader's wait runs on the main thread.
namespace corvella::app {

class Clock;
class UserDefaults;

// What the read tools read: the snapshot's accounts and status, the engine client for read-only
// commands, and the assembled conversations. The application model is one; `lifetime` is the object
// whose end makes the controller stop reading it.
class MCPModel {
public:
    virtual const std::optional<Snapshot>& snapshotValue() const = 0;
    virtual const std::optional<EngineClient>& client() const = 0;
    virtual const std::vector<Conversation>& conversationValues() const = 0;
    virtual QObject* lifetime() = 0;

protected:
    ~MCPModel() = default;
};

class MCPController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(QStringList selected READ selectedList NOTIFY selectedChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    Q_PROPERTY(QDateTime lastReadAt READ lastReadAtValue NOTIFY lastReadAtChanged)
public:
    MCPController(UserDefaults* defaults, Clock* clock, QObject* parent = nullptr);
    ~MCPController() override;

    // Once the model is ready: keeps it weakly, copies the stored choices, prunes them against the
    // snapshot and starts the bridge when access is on.
    void attach(MCPModel* model);
    // After every rebuild of the model's conversations: drops shared accounts that the snapshot no
    // longer lists (and saves, clearing the last read) when any went.
    void accountsChanged();
    // The pane's switches. Used before attach, they first take the stored choices, as attach does,
    // so that empty copies never replace them.
    Q_INVOKABLE void setEnabled(bool enabled);
    Q_INVOKABLE void setSharing(const QString& accountId, bool on);
    // Stops any bridge and starts a new one when access is on.
    void restartBridge();

    // The read handler: one request text in, one tool result text out (through `done`, on the main
    // thread; possibly later, after an engine command). Never fails.
    void read(const QByteArray& request, std::function<void(QString)> done);

    // The set-up text for one kind of assistant application, with this installation's paths.
    QString configuration(MCPLocalClient client) const;
    Q_INVOKABLE QString configurationFor(const QString& clientRawValue) const;
    // corvella-mcp beside the running program, and the socket in the data folder.
    QString serverPath() const;
    QString socketPath() const;
    QString bridgeFolder() const;

    bool enabled() const { return enabled_; }
    const QSet<QString>& selected() const { return selected_; }
    QStringList selectedList() const;
    bool running() const { return running_; }
    bool failed() const { return failed_; }
    const std::optional<QDateTime>& lastReadAt() const { return lastReadAt_; }
    QDateTime lastReadAtValue() const { return lastReadAt_.value_or(QDateTime()); }
    const MCPAccess& access() const { return access_; }

    // The reader handed to the engine's bridge; `waitMs` is how long a bridge thread waits for the
    // main thread (20 s; tests shrink it).
    std::shared_ptr<ffi::McpReader> makeReader();
    void setReaderWait(int waitMs) { readerWaitMs_ = waitMs; }

signals:
    void enabledChanged();
    void selectedChanged();
    void runningChanged();
    void failedChanged();
    void lastReadAtChanged();

private:
    void adoptStoredChoices();
    void setSelected(QSet<QString> selected);
    void setRunning(bool running);
    void setFailed(bool failed);
    void setLastReadAt(std::optional<QDateTime> at);

    // The read handler's pieces (MCPReadHandler.cpp).
    QSet<QString> currentAccountIds() const;
    bool isShared(const QString& accountId, const QUuid& startGeneration) const;
    std::expected<QString, MCPReadError> successResult(QJsonObject payload, const MCPReadRequest& request,
                                                       const QUuid& startGeneration);
    void answerAccounts(const MCPReadRequest& request, const QUuid& start, std::function<void(QString)> done);
    void answerSearch(const EngineClient& client, const MCPReadRequest& request, const QUuid& start,
                      std::function<void(QString)> done);
    void answerConversation(const EngineClient& client, const MCPReadRequest& request, const QUuid& start,
                            std::function<void(QString)> done);
    void answerTurns(const MCPReadRequest& request, const QUuid& start, std::function<void(QString)> done);
    void answerTasks(const EngineClient& client, const MCPReadRequest& request, const QUuid& start,
                     std::function<void(QString)> done);
    void finish(std::expected<QString, MCPReadError> result, const std::function<void(QString)>& done);
    QDateTime now() const;

    Clock* clock_;
    MCPAccess access_;
    // The model while its lifetime lasts, else none.
    MCPModel* model() const { return alive_ ? model_ : nullptr; }
    MCPModel* model_ = nullptr;
    QPointer<QObject> alive_;
    bool adopted_ = false;
    bool enabled_ = false;
    QSet<QString> selected_;
    bool running_ = false;
    bool failed_ = false;
    std::optional<QDateTime> lastReadAt_;
    std::shared_ptr<ffi::McpBridge> bridge_;
    int readerWaitMs_ = 20000;
};

} // namespace corvella::app
