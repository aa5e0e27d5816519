/*
 * Holds one signature while it is edited and decides when it goes to the model. Edits pass through
 * schedule(), which compares text and flag with the stored ones and starts a timer held in wait_;
 * that pointer is the single mark of a change still to be sent. The timer and flush() both end in
 * save(), whose answer comes back later and sets failed_.
 */
#include "accounts/SignatureEditorState.h"

#include "platform/Timers.h"

namespace corvella::app {

SignatureEditorState::SignatureEditorState(QObject* parent) : QObject(parent) {}

SignatureEditorState::~SignatureEditorState() {
    flush();
}

void SignatureEditorState::setModel(AppModel* model) {
    if (model_ == model)
        return;
    model_ = model;
    load();
    Q_EMIT changed();
}

void SignatureEditorState::setAccountId(const QString& id) {
    if (accountId_ == id)
        return;
    // Another account: what the previous one still waited for goes now.
    flush();
    accountId_ = id;
    loaded_ = false;
    failed_ = false;
    load();
    Q_EMIT changed();
}

void SignatureEditorState::load() {
    if (!model_ || accountId_.isEmpty() || loaded_)
        return;
    const auto& stored = model_->signatures();
    if (auto found = stored.find(accountId_); found != stored.end()) {
        text_ = found->second.text;
        inReplies_ = found->second.inReplies;
    } else {
        // schedule() assumes the same two values for an account with nothing stored; they must
        // agree, or an edit taken back would still be saved.
        text_.clear();
        inReplies_ = true;
    }
    loaded_ = true;
}

void SignatureEditorState::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    schedule();
    Q_EMIT changed();
}

void SignatureEditorState::setInReplies(bool on) {
    if (inReplies_ == on)
        return;
    inReplies_ = on;
    schedule();
    Q_EMIT changed();
}

void SignatureEditorState::schedule() {
    // A new change restarts the wait.
    wait_.reset();
    if (!loaded_ || !model_)
        return;
    const auto& stored = model_->signatures();
    const auto found = stored.find(accountId_);
    const QString storedText = found != stored.end() ? found->second.text : QString();
    const bool storedFlag = found != stored.end() ? found->second.inReplies : true;
    // Typing a letter and deleting it again ends here with no wait left, so flush() has nothing to
    // send.
    if (text_ == storedText && inReplies_ == storedFlag)
        return;
    wait_ = model_->timers().start(saveDelayMs, false, [this] { save(); });
}

void SignatureEditorState::flush() {
    if (wait_)
        save();
}

void SignatureEditorState::save() {
    wait_.reset();
    if (!model_)
        return;
    // The answer may arrive after the editor is gone, as when the destructor flushed; the guarded
    // pointer is then null.
    QPointer<SignatureEditorState> self(this);
    model_->saveSignature(accountId_, text_, inReplies_, [self](bool ok) {
        // Every answer sets the error line, also one that a newer change overtook.
        if (!self || self->failed_ == !ok)
            return;
        self->failed_ = !ok;
        Q_EMIT self->changed();
    });
}

} // namespace corvella::app
