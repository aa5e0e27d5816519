#pragma once

#include "components/ModelBinding.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <QUrl>

// The AI tab of the settings: whether the local model can write summaries and reply suggestions,
// why not, the model file it runs (the setting "ai.local_model", which the pane's file chooser
// writes), and the tone of drafts written from notes ("ai.tone", "neutral" until chosen).
namespace corvella::app {

class AppModel;

class AISettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QStringList toneLabels READ toneLabels CONSTANT)
    Q_PROPERTY(int toneIndex READ toneIndex WRITE setToneIndex NOTIFY changed)
    Q_PROPERTY(QString modelFile READ modelFile NOTIFY changed)
    Q_PROPERTY(QString modelName READ modelName NOTIFY changed)
    Q_PROPERTY(QString modelProblem READ modelProblem NOTIFY changed)
    Q_PROPERTY(QUrl modelFolder READ modelFolder NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    explicit AISettingsModel(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);

    bool available() const;
    QString footer() const;
    QStringList toneLabels() const;
    // The stored tone's place among the choices; a tone outside them shows the first.
    int toneIndex() const;
    void setToneIndex(int index);
    // Asks the model's status afresh, each time the pane is shown, and again each second while the
    // model loads, so that the pane follows it to "available" (or "unavailable").
    Q_INVOKABLE void refresh();
    // Whether the pane is on screen: its tab chosen and its window shown. Each time it becomes
    // true the status is asked afresh (refresh()).
    bool shown() const;
    void setShown(bool shown);

    // The chosen model file, as stored; its name for the row ("Nenhum" when none); the folder the
    // file chooser opens in (the chosen file's, else none).
    QString modelFile() const;
    QString modelName() const;
    QUrl modelFolder() const;
    // Stores the file the chooser picked (a local file URL; an empty URL forgets the model) and asks
    // the status again. False when it could not be stored.
    Q_INVOKABLE bool chooseModel(const QUrl& file);

    // Why the chosen file did not open as a model, as one sentence under the "Modelo local" row;
    // empty while it opened, while none is chosen, or where no reason is known.
    QString modelProblem() const;

    // The footer for an availability word.
    static QString footerFor(const QString& word);
    // The sentence for a reason the local model gives (TextModel::unavailableReason); empty for
    // none or an unknown one.
    static QString problemFor(const QString& reason);
    // The stored value of each choice.
    static QStringList toneValues();

signals:
    void changed();
    void shownChanged();

private:
    ModelBinding<AppModel> model_;
    QTimer loading_;
    bool shown_ = false;
};

} // namespace corvella::app
