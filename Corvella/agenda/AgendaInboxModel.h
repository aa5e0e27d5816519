#pragma once

#include "agenda/AgendaTexts.h"
#include "components/ModelBinding.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>

// The list beside the agenda's day: open tasks that are overdue or have no due date, narrowed by
// a filter that starts at "Todas" and is never stored, following the task store and its clock.
namespace corvella::app {

class AppModel;

class AgendaInboxModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed)
    Q_PROPERTY(QStringList filters READ filters CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QVariantList overdueRows READ overdueRows NOTIFY changed)
    Q_PROPERTY(QVariantList undatedRows READ undatedRows NOTIFY changed)
    Q_PROPERTY(bool showsOverdue READ showsOverdue NOTIFY changed)
    Q_PROPERTY(bool showsUndated READ showsUndated NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString filterHelp READ filterHelp NOTIFY changed)
    Q_PROPERTY(QString showing READ showing NOTIFY changed)
public:
    explicit AgendaInboxModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QString filter() const { return agendaFilterText(filter_); }
    // Exactly one of the three texts; any other leaves the filter as it is.
    void setFilter(const QString& text);
    QStringList filters() const;
    int count() const { return int(overdue_.size() + undated_.size()); }
    QVariantList overdueRows() const { return rows(overdue_); }
    QVariantList undatedRows() const { return rows(undated_); }
    bool showsOverdue() const { return blocks().overdue; }
    bool showsUndated() const { return blocks().undated; }
    bool empty() const { return blocks().empty; }
    QString emptyTitle() const { return blocks().emptyTitle; }
    QString emptyText() const { return blocks().emptyText; }
    // "Filtrar pendências: Todas".
    QString filterHelp() const;
    // "Exibindo: atrasadas" while the filter is not "Todas", else empty.
    QString showing() const;

    void refresh();

Q_SIGNALS:
    void changed();

private:
    AgendaInboxBlocks blocks() const;
    QVariantList rows(const std::vector<MailTask>& tasks) const;

    ModelBinding<AppModel> model_;
    AgendaFilter filter_ = AgendaFilter::all;
    std::vector<MailTask> overdue_;
    std::vector<MailTask> undated_;
    QDateTime now_;
};

} // namespace corvella::app
