#pragma once

#include "model/AppModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The state behind one account's signature editor: it reads the stored signature once, saves 0.7 s
// after the last change, and saves at once a change still waiting when the editor goes away (another
// account, another tab, the window closed), so the last keystrokes are never lost.
namespace corvella::app {

class SignatureEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvella::app::AppModel* model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString accountId READ accountId WRITE setAccountId NOTIFY changed)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool inReplies READ inReplies WRITE setInReplies NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool repliesEnabled READ repliesEnabled NOTIFY changed)
public:
    static constexpr int saveDelayMs = 700;
    static inline const QString errorText =
        QStringLiteral("Não foi possível guardar a assinatura (até 2.000 caracteres).");

    explicit SignatureEditorState(QObject* parent = nullptr);
    ~SignatureEditorState() override;

    AppModel* model() const { return model_; }
    void setModel(AppModel* model);
    QString accountId() const { return accountId_; }
    void setAccountId(const QString& id);
    QString text() const { return text_; }
    void setText(const QString& text);
    bool inReplies() const { return inReplies_; }
    void setInReplies(bool on);
    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    // "Usar também nas respostas" needs a signature with more than white space.
    bool repliesEnabled() const { return !text_.trimmed().isEmpty(); }
    // Whether a change waits for its save.
    bool pending() const { return bool(wait_); }

    // Sends a waiting change now; the editor calls it when it goes away.
    Q_INVOKABLE void flush();

signals:
    void changed();

private:
    // Reads the stored signature once both the model and the account are known.
    void load();
    void schedule();
    void save();

    QPointer<AppModel> model_;
    QString accountId_;
    QString text_;
    bool inReplies_ = true;
    bool loaded_ = false;
    bool failed_ = false;
    std::unique_ptr<QObject> wait_;
};

} // namespace corvella::app
