#pragma once

#include "components/ModelBinding.h"
#include "model/agenda/AgendaMonth.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>

// The agenda's sidebar: two quick rows and a month calendar bound to the window's agenda day. The
// month shown follows every change of the day; the arrows browse months without changing the day.
namespace corvella::app {

// ---- the sidebar's month calendar ----

struct AgendaQuickRow {
    QString title;
    QString symbol;
    QDateTime day;
    QString dateText; // "5 mar"
    bool selected = false;
};
std::vector<AgendaQuickRow> agendaQuickRows(const QDateTime& date, const QDateTime& now,
                                            const AgendaMonth& calendar);

struct AgendaMonthCell {
    QDateTime day;
    int number = 0;
    bool selected = false;
    bool today = false;
    bool inMonth = false;
    QString spoken; // "quarta-feira, 5 de março de 2025", ", hoje" added for today
};
std::vector<AgendaMonthCell> agendaMonthCells(const QDateTime& month, const QDateTime& date,
                                              const QDateTime& now, const AgendaMonth& calendar);
// The weekday labels in column order: short, without ".", lower-case.
QStringList agendaWeekdayLabels(const AgendaMonth& calendar);
QString agendaMonthTitle(const QDateTime& month); // "Março"
QString agendaYearText(const QDateTime& month);   // "2025"

class AppModel;

class AgendaSidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Today follows the task store's clock when a model is set.
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY changed)
    Q_PROPERTY(QDateTime now READ now WRITE setNow NOTIFY changed)
    Q_PROPERTY(QDateTime month READ month NOTIFY changed)
    Q_PROPERTY(QVariantList quickRows READ quickRows NOTIFY changed)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(QStringList weekdays READ weekdays NOTIFY changed)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
    Q_PROPERTY(QString yearText READ yearText NOTIFY changed)
public:
    explicit AgendaSidebarModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    QDateTime date() const { return date_; }
    // A new day moves the month to it.
    void setDate(const QDateTime& date);
    QDateTime now() const { return now_; }
    void setNow(const QDateTime& now);
    QDateTime month() const { return month_; }
    QVariantList quickRows() const;
    QVariantList cells() const;
    QStringList weekdays() const;
    QString monthTitle() const;
    QString yearText() const;

    // The start of the day, and its month (also when the day did not change).
    Q_INVOKABLE void select(const QDateTime& day);
    Q_INVOKABLE void shiftMonth(int months);

    void setCalendar(const AgendaMonth& calendar);

Q_SIGNALS:
    void changed();
    // A day chosen here, for the window's agenda day.
    void dateChosen(const QDateTime& date);

private:
    ModelBinding<AppModel> model_;
    AgendaMonth calendar_;
    QDateTime date_;
    QDateTime now_;
    QDateTime month_;
};

} // namespace corvella::app
