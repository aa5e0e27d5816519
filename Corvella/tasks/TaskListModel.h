#pragma once

#include "components/ModelBinding.h"
#include "model/session/TaskRecords.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqml.h>
#include <optional>

// The task list column: section headers and task rows in one list, brought to each new list or
// clock tick by id (never reset), with the column's subtitle, empty state and failure line. The
// group and the selected task live in the window's inbox state.
namespace corvella::app {

class AppModel;
class InboxState;

class TaskListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY headerChanged)
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY headerChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY headerChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY headerChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY headerChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY headerChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        IdRole,
        TextRole,
        RedRole,
        StateRole,
        SourceRole,
        AccountRole,
        AccountColorRole
    };
    struct Row {
        QString id; // "section:<group>" or the task's id
        bool header = false;
        QString text; // header text or title
        bool red = false;
        QString state;
        QString sourceTitle;
        QString accountName;
        QString accountColor;
        bool operator==(const Row&) const = default;
    };

    explicit TaskListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);
    QString subtitle() const;
    bool empty() const;
    QString emptyText() const;
    bool failed() const;
    QString selectedId() const;
    const std::vector<Row>& rows() const { return rows_; }

    Q_INVOKABLE void select(const QString& taskId);
    // The keyboard's Up (-1) and Down (+1): selects the task before or after the selected one,
    // over the section headers, and stays on the first or last task at the ends; with nothing
    // selected, Down takes the first task and Up the last. Answers the selected task's row, or -1
    // when the list shows no task.
    Q_INVOKABLE int step(int delta);
    // The row of a task, or -1.
    Q_INVOKABLE int rowOf(const QString& taskId) const;

    // Rebuilds the rows from the store's tasks at its `now`.
    void refresh();

signals:
    void headerChanged();

private:
    template <class> friend struct ListModelSink;
    std::optional<TaskGroup> group() const;

    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    std::vector<Row> rows_;
};

} // namespace corvella::app
