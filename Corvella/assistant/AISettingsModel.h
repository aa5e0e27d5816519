#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>

// The AI tab of the settings: whether the local model can write summaries and reply suggestions,
// why not, and the tone of drafts written from notes ("ai.tone", "neutral" until chosen).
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

public:
    explicit AISettingsModel(QObject* parent = nullptr) : QObject(parent) {}

    QObject* appModelObject() const;
    void setAppModelObject(QObject* object);

    bool available() const;
    QString footer() const;
    QStringList toneLabels() const;
    // The stored tone's place among the choices; a tone outside them shows the first.
    int toneIndex() const;
    void setToneIndex(int index);
    // Asks the model's status afresh, each time the pane is shown.
    Q_INVOKABLE void refresh();

    // The footer for an availability word.
    static QString footerFor(const QString& word);
    // The stored value of each choice.
    static QStringList toneValues();

signals:
    void changed();

private:
    QPointer<AppModel> model_;
};

} // namespace corvella::app
