#pragma once

#include "components/ModelBinding.h"
#include "model/AppModel.h"
#include "model/mail/OperationRecords.h"
#include "model/session/MailRecords.h"
#include "palette/PaletteRowModel.h"
#include "palette/PaletteRules.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <expected>
#include <functional>
#include <memory>

// The command palette's state: the typed query, the account filter, the keyboard selection, the
// local search (one per pause of 120 ms, only the latest answer lands) and the server search (one at
// a time, its answer kept for its term). From these and the window's actions it builds the sections
// the view lists; keys, pointer and Return work on the flattened item list. Main thread only.
namespace corvella::app {

class AppModel;
class TimerSource;
class Workspace;

namespace palette {

// What the palette reads of the application model, and its two searches; tests pass a double.
class PaletteSource {
public:
    virtual ~PaletteSource() = default;
    virtual const std::vector<Conversation>& conversations() const = 0;
    // The accounts of the current snapshot, in its order; none before the first.
    virtual std::vector<MailAccount> accounts() const = 0;
    virtual bool hasSnapshot() const = 0;
    virtual std::optional<MailAccount> mailAccount(const QString& id) const = 0;
    virtual void
    search(const QString& term, std::optional<QString> accountId,
           std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) = 0;
    virtual void
    serverSearch(const QString& term, std::optional<QString> accountId,
                 std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done) = 0;
    virtual QDateTime now() const = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

// The application model as the palette's source.
class AppModelPaletteSource final : public PaletteSource {
public:
    explicit AppModelPaletteSource(AppModel& model) : model_(&model) {}
    const std::vector<Conversation>& conversations() const override;
    std::vector<MailAccount> accounts() const override;
    bool hasSnapshot() const override;
    std::optional<MailAccount> mailAccount(const QString& id) const override;
    void search(const QString& term, std::optional<QString> accountId,
                std::function<void(std::expected<std::vector<SearchHit>, OperationFailure>)> done) override;
    void serverSearch(const QString& term, std::optional<QString> accountId,
                      std::function<void(std::expected<ServerSearchReply, OperationFailure>)> done) override;
    QDateTime now() const override;
    void openUrl(const QUrl& url) override;

private:
    QPointer<AppModel> model_;
};

} // namespace palette

class PaletteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set by the view: the application model (the AppModel singleton), the window's actions as
    // {id, title, symbol, shortcut, needsConversation} maps, and whether a conversation is selected.
    Q_PROPERTY(QObject* app READ app WRITE setApp NOTIFY appChanged)
    Q_PROPERTY(QVariantList actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool hasConversation READ hasConversation WRITE setHasConversation NOTIFY actionsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString accountId READ accountIdText WRITE setAccountIdText NOTIFY accountIdChanged)
    Q_PROPERTY(int active READ activeIndex WRITE setActiveIndex NOTIFY activeChanged)
    Q_PROPERTY(QString term READ term NOTIFY queryChanged)
    Q_PROPERTY(bool commandMode READ commandMode NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY searchChanged)
    Q_PROPERTY(bool serverSearching READ serverSearching NOTIFY serverChanged)
    Q_PROPERTY(QStringList serverFailed READ serverFailed NOTIFY serverChanged)
    // What the view lists: section headers and items in order; items carry their position.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY rowsChanged)
    Q_PROPERTY(bool sectionsEmpty READ sectionsEmpty NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged)
    // The same rows as a list model that changes only what changed, for the view's list.
    Q_PROPERTY(QAbstractListModel* rowModel READ rowModel CONSTANT)
    Q_PROPERTY(QVariantList accountChips READ accountChips NOTIFY chipsChanged)
    Q_PROPERTY(QVariantList gmailButtons READ gmailButtons NOTIFY gmailButtonsChanged)

public:
    explicit PaletteModel(QObject* parent = nullptr);
    PaletteModel(std::shared_ptr<palette::PaletteSource> source, TimerSource& timers,
                 QObject* parent = nullptr);
    ~PaletteModel() override;

    QObject* app() const { return app_.object(); }
    void setApp(QObject* app);
    QVariantList actions() const { return actionList_; }
    void setActions(const QVariantList& actions);
    void setActions(std::vector<palette::PaletteAction> actions);
    bool hasConversation() const { return hasConversation_; }
    void setHasConversation(bool has);

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    const std::optional<QString>& accountId() const { return accountId_; }
    void setAccountId(std::optional<QString> accountId);
    QString accountIdText() const { return accountId_.value_or(QString()); }
    void setAccountIdText(const QString& id) {
        setAccountId(id.isEmpty() ? std::nullopt : std::optional(id));
    }
    const std::optional<int>& active() const { return active_; }
    void setActive(std::optional<int> active);
    int activeIndex() const { return active_.value_or(-1); }
    // The pointer's choice: from then on the selection stays where it was put as the lists change.
    void setActiveIndex(int index) {
        activeChosen_ = true;
        setActive(index < 0 ? std::nullopt : std::optional(index));
    }

    QString term() const { return palette::paletteTerm(query_); }
    bool commandMode() const { return palette::isCommandMode(query_); }
    const std::vector<palette::PaletteHit>& hits() const { return hits_; }
    bool searching() const { return searching_; }
    bool failed() const { return failed_; }
    const std::optional<QString>& serverTerm() const { return serverTerm_; }
    const std::vector<palette::PaletteHit>& serverHits() const { return serverHits_; }
    bool serverSearching() const { return serverSearching_; }
    QStringList serverFailed() const { return serverFailed_; }

    std::vector<palette::PaletteSection> sections(const std::vector<palette::PaletteAction>& actions,
                                                  bool hasConversation) const;
    // The sections for the view's own actions; every item in one list.
    std::vector<palette::PaletteSection> currentSections() const;
    std::vector<palette::PaletteItem> items() const;

    // Starts the server search for the current term; one at a time.
    Q_INVOKABLE void searchServer();

    // The keys the monitor hands over (Qt::Key_Up, Key_Down, Key_Return/Key_Enter, Key_Escape);
    // always true: they never reach the search field.
    enum class Key { up, down, enter, escape };
    bool handle(Key key);
    Q_INVOKABLE bool handleKey(int qtKey);
    Q_INVOKABLE void openAt(int position);
    // The pointer entered a row.
    Q_INVOKABLE void hover(int position) { setActiveIndex(position); }
    // "Todas as contas" (empty id) or an account chip.
    Q_INVOKABLE void chooseAccount(const QString& id);
    Q_INVOKABLE void openGmailSearch(const QString& accountId);
    void open(const palette::PaletteItem& item);

    QVariantList rows() const { return rows_; }
    // The row (headers counted) that shows the selected item; -1 without one.
    Q_INVOKABLE int rowOfActive() const;
    QAbstractListModel* rowModel() const { return rowModel_; }
    int itemCount() const { return itemCount_; }
    bool sectionsEmpty() const { return sectionsEmpty_; }
    QString emptyText() const;
    QVariantList accountChips() const;
    QVariantList gmailButtons() const;

signals:
    void appChanged();
    void actionsChanged();
    void queryChanged();
    void accountIdChanged();
    void activeChanged();
    void searchChanged();
    void serverChanged();
    void rowsChanged();
    // The account chips, or Gmail's buttons, changed (only then: their views are remade).
    void chipsChanged();
    void gmailButtonsChanged();
    // Opening an item other than the server search: the palette hides first.
    void closeRequested();
    void hitOpened(const QString& id, const QString& accountId, const QString& threadId,
                   const QString& messageId, bool outside);
    void actionRun(const QString& id);

private:
    void changed();
    void refresh();
    void rebuildRows();
    void setSearchState(bool searching, bool failed);

    ModelBinding<AppModel> app_;
    std::shared_ptr<palette::PaletteSource> source_;
    TimerSource* timers_;
    QVariantList actionList_;
    std::vector<palette::PaletteAction> actions_;
    bool hasConversation_ = false;

    QString query_;
    std::optional<QString> accountId_;
    std::optional<int> active_;
    // The selection was moved by a key or the pointer since the query last changed; until then it
    // follows the start position as the local and server answers change the lists.
    bool activeChosen_ = false;
    std::vector<palette::PaletteHit> hits_;
    bool searching_ = false;
    bool failed_ = false;
    std::optional<QString> serverTerm_;
    std::vector<palette::PaletteHit> serverHits_;
    bool serverSearching_ = false;
    QStringList serverFailed_;

    // The running local search: its wait, and a serial that a newer refresh moves on.
    std::unique_ptr<QObject> wait_;
    quint64 serial_ = 0;

    QVariantList rows_;
    std::vector<int> rowOfPosition_; // each item's row among rows_
    PaletteRowModel* rowModel_;
    QVariantList chips_;
    QVariantList buttons_;
    int itemCount_ = 0;
    bool sectionsEmpty_ = true;
};

} // namespace corvella::app
