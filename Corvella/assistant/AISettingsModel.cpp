/*
 * Joins three sources for the AI tab: the app model's status word, the stored model file and the
 * stored tone. The getters read these on each call and keep no copy, so the one changed() signal
 * makes the whole pane read again. refresh() only asks; the answer comes back through the app
 * model's signals. While the word is "notReady" the timer asks again each second, and it stops
 * itself at the first tick that finds another word.
 */
#include "assistant/AISettingsModel.h"

#include "model/AppModel.h"
#include "platform/DeliverableSettings.h"
#include "platform/TextModel.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QHash>

namespace corvella::app {

namespace {

const QString toneKey = QStringLiteral("ai.tone");

const QString notReady = QStringLiteral("notReady");

} // namespace

AISettingsModel::AISettingsModel(QObject* parent) : QObject(parent) {
    loading_.setInterval(1000);
    connect(&loading_, &QTimer::timeout, this, [this] {
        if (model_ && model_->textModel() == notReady)
            model_->refreshTextStatus();
        else
            loading_.stop();
    });
}

QObject* AISettingsModel::appModelObject() const {
    return model_;
}

void AISettingsModel::setAppModelObject(QObject* object) {
    if (!model_.take(object, [this](AppModel& model) {
            model_.connect(&model, &AppModel::textModelChanged, this, &AISettingsModel::changed);
            // The reason under the row may change while the word stays "unavailable".
            model_.connect(&model, &AppModel::textStatusAnswered, this, &AISettingsModel::changed);
            // start() on a running QTimer begins the interval anew, so without the isActive() test
            // status changes less than a second apart could keep putting the tick off.
            model_.connect(&model, &AppModel::textModelChanged, this, [this] {
                if (model_->textModel() == notReady && !loading_.isActive())
                    loading_.start();
            });
            if (UserDefaults* defaults = model.platform().defaults)
                model_.connect(defaults, &UserDefaults::changed, this, [this](const QString& key) {
                    if (key == toneKey)
                        Q_EMIT changed();
                });
        }))
        return;
    Q_EMIT changed();
    // The pane may have been shown before it had an app model, when refresh() could do nothing, so
    // the question is asked now.
    if (shown_)
        refresh();
}

bool AISettingsModel::available() const {
    return model_ && model_->textModel() == QLatin1String("available");
}

QString AISettingsModel::footerFor(const QString& word) {
    if (word == QLatin1String("available"))
        // "✦" stands for the writing help's sparkles button: the desktop's fonts have no "✨".
        return QStringLiteral("Com o modelo local, neste computador. Escreva notas curtas no compositor "
                              "(\"aceitar e pedir prazo até sexta\") e toque em ✦.");
    if (word == QLatin1String("notEnabled"))
        return QStringLiteral(
            "Ative o modelo local em Configurações › IA para usar resumo e sugestão de resposta.");
    if (word == QLatin1String("notEligible"))
        return QStringLiteral("Este computador não pode rodar o modelo local.");
    if (word == QLatin1String("notReady"))
        return QStringLiteral("O modelo local ainda está sendo carregado.");
    // Reached by "unavailable" and by a word not listed above, so an unknown status reads as no
    // local model.
    return QStringLiteral("Disponível só com um modelo local, feito no próprio computador.");
}

QString AISettingsModel::problemFor(const QString& reason) {
    static const QHash<QString, QString> sentences{
        {QStringLiteral("notFound"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: ele não foi encontrado.")},
        {QStringLiteral("noPermission"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: não há permissão para lê-lo.")},
        {QStringLiteral("notGGUF"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: ele não é um arquivo GGUF.")},
        {QStringLiteral("unknownArchitecture"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: a arquitetura dele não é conhecida.")},
        {QStringLiteral("damaged"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: ele está danificado ou incompleto.")},
        {QStringLiteral("ended"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: ao carregá-lo, o modelo local parou. "
                        "Uma nova tentativa é feita de tempos em tempos.")},
        {QStringLiteral("tooSlow"),
         QStringLiteral("O arquivo escolhido não abriu como modelo: ele levou tempo demais para carregar.")},
        {QStringLiteral("tooLarge"),
         QStringLiteral(
             "O arquivo escolhido não abriu como modelo: ao carregar, ele ocupou memória demais.")},
    };
    // value() gives an empty string for a reason missing from the table, so a new reason stays
    // silent until it has a sentence here.
    return sentences.value(reason);
}

QString AISettingsModel::modelProblem() const {
    // The null test comes first because the later ones go through the app model. A reason counts
    // only for a chosen file: with none stored the result is empty, whatever the text model would
    // answer.
    if (!model_ || model_->textModel() != QLatin1String("unavailable") || modelFile().isEmpty() ||
        !model_->platform().textModel)
        return {};
    return problemFor(model_->platform().textModel->unavailableReason());
}

QString AISettingsModel::footer() const {
    return footerFor(model_ ? model_->textModel() : QStringLiteral("unavailable"));
}

QStringList AISettingsModel::toneLabels() const {
    return {QStringLiteral("Natural"), QStringLiteral("Formal"), QStringLiteral("Leve")};
}

// Runs parallel to toneLabels(): the same index names one choice in both, so 2 is "Leve" on screen
// and "casual" in the store. A change of order or length must be made in both.
QStringList AISettingsModel::toneValues() {
    return {QStringLiteral("neutral"), QStringLiteral("formal"), QStringLiteral("casual")};
}

int AISettingsModel::toneIndex() const {
    if (!model_ || !model_->platform().defaults || !model_->platform().defaults->contains(toneKey))
        return 0;
    // indexOf() gives -1 for a stored tone outside the list, which max() lifts to 0; "formal"
    // gives 1.
    return std::max(0, int(toneValues().indexOf(model_->platform().defaults->value(toneKey).toString())));
}

void AISettingsModel::setToneIndex(int index) {
    if (!model_ || !model_->platform().defaults || index < 0 || index >= toneValues().size())
        return;
    // An unset tone also reads as index 0, so equality alone proves nothing: without contains(), a
    // first choice of "Natural" would not be stored.
    if (model_->platform().defaults->contains(toneKey) && index == toneIndex())
        return;
    model_->platform().defaults->setValue(toneKey, toneValues().at(index));
    Q_EMIT changed();
}

void AISettingsModel::refresh() {
    if (model_)
        model_->refreshTextStatus();
}

bool AISettingsModel::shown() const {
    return shown_;
}

void AISettingsModel::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    // The settings window is kept when it closes: each time it (or the tab) comes back the status
    // is asked afresh, so the row never shows what the model was when the pane was last open.
    if (shown_)
        refresh();
    Q_EMIT shownChanged();
}

QString AISettingsModel::modelFile() const {
    return deliverable::setting(deliverable::aiLocalModel);
}

QString AISettingsModel::modelName() const {
    const QString file = modelFile();
    return file.isEmpty() ? QStringLiteral("Nenhum") : QFileInfo(file).fileName();
}

QUrl AISettingsModel::modelFolder() const {
    const QString file = modelFile();
    return file.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(file).absolutePath());
}

bool AISettingsModel::chooseModel(const QUrl& file) {
    // An empty URL is not a local file either, so it is let through explicitly: it means forget
    // the model and is stored as an empty string.
    if (!file.isEmpty() && !file.isLocalFile())
        return false;
    if (!deliverable::setSetting(deliverable::aiLocalModel, file.isEmpty() ? QString() : file.toLocalFile()))
        return false;
    Q_EMIT changed();
    refresh();
    // Started here as well as in the textModelChanged handler, so polling does not depend on that
    // signal. If the first tick, a second later, finds a word other than "notReady", the timer
    // stops again.
    loading_.start();
    return true;
}

} // namespace corvella::app
