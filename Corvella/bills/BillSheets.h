#pragma once

#include "components/ModelBinding.h"
#include "model/bills/BillRecords.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The two sheets of the bills area as QML binds to them: the bill editor (amount and due day of a
// bill, or a conversation added to the bills) and the password of a locked bill PDF. Each starts from
// the model's draft or request; closing clears it. They send nothing themselves: the model's
// operations do.
namespace corvella::app {

class AppModel;

class BillEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
    Q_PROPERTY(QString amount READ amount WRITE setAmount NOTIFY changed)
    Q_PROPERTY(bool hasDue READ hasDue WRITE setHasDue NOTIFY changed)
    // The due moment the date field shows (the day only) and sets; the current moment without one.
    Q_PROPERTY(QDateTime due READ due WRITE setDue NOTIFY changed)
    // The due day as "yyyy-MM-dd"; empty without one.
    Q_PROPERTY(QString dueDay READ dueDay WRITE setDueDay NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    explicit BillEditor(QObject* parent = nullptr);
    QObject* modelObject() const;
    void setModelObject(QObject* model);
    // Starts over from a draft (the model's when it is set).
    void load(const BillDraft& draft);
    const BillDraft& draft() const { return draft_; }

    QString heading() const;
    QString title() const { return draft_.title; }
    QString confirmText() const;
    QString amount() const { return draft_.amount; }
    void setAmount(const QString& amount);
    bool hasDue() const { return draft_.due.has_value(); }
    // On: today, now; the earlier date is not kept once the switch went off.
    void setHasDue(bool on);
    QDateTime due() const;
    // A new moment from the date field; an invalid one leaves the date as it was.
    void setDue(const QDateTime& due);
    QString dueDay() const;
    void setDueDay(const QString& day);
    bool saving() const { return saving_; }

    // Saves once (a second press does nothing) and asks to close when the model answers, whatever it
    // answers.
    Q_INVOKABLE void save();
    // Clears the model's draft.
    Q_INVOKABLE void close();

signals:
    void changed();
    void closeRequested();

private:
    ModelBinding<AppModel> model_;
    BillDraft draft_;
    bool saving_ = false;
};

class PDFPasswordPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(QString rememberText READ rememberText NOTIFY changed)
    Q_PROPERTY(bool wrong READ wrong NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    explicit PDFPasswordPrompt(QObject* parent = nullptr);
    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void load(const PDFPasswordRequest& request);

    QString explanation() const;
    QString rememberText() const;
    bool wrong() const { return request_.wrong; }
    QString password() const { return password_; }
    void setPassword(const QString& password);
    bool remember() const { return remember_; }
    void setRemember(bool on);
    bool canSubmit() const { return !password_.isEmpty(); }

    // Nothing while the field is empty or when the conversation has left the list (the sheet stays);
    // otherwise asks to close and reads the PDF with the password.
    Q_INVOKABLE void submit();
    // Clears the model's request; no reading starts.
    Q_INVOKABLE void close();

signals:
    void changed();
    void closeRequested();

private:
    ModelBinding<AppModel> model_;
    PDFPasswordRequest request_;
    QString password_;
    bool remember_ = true;
};

} // namespace corvella::app
