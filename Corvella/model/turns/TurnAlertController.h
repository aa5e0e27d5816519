#pragma once

#include "model/turns/TurnAlerts.h"
#include "platform/DesktopEvents.h"
#include "platform/Waits.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The floating alert panel's cards and everything that decides when they come and go: adding and
// replacing cards, the cap on turn cards, the expiry, hover and focus, expansion, the inline
// composer, the copy state of sign-in codes and suspension. The window itself stays behind
// `TurnPanel`, made on first show and never destroyed. Main thread.
namespace corvella::app {

// Which of the panel's cards their conversations still back, asked after every apply: the
// application model answers from its list in one pass.
class TurnAlertBacker {
public:
    virtual std::vector<TurnAlert> backedAlerts(const std::vector<TurnAlert>& cards) const = 0;

protected:
    ~TurnAlertBacker() = default;
};

// The window of the panel. Implemented by a frameless, always-on-top window that takes no focus,
// and by a fake in tests.
class TurnPanel {
public:
    virtual ~TurnPanel() = default;
    // Shows the panel at `frame` (sliding and fading in when it was hidden) or moves it there.
    virtual void present(const QRect& frame) = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // The window's current frame (what the pointer is compared with).
    virtual QRect frame() const = 0;
    // Makes the panel the focused window (the composer types into it).
    virtual void activate() = 0;
};

class TurnAlertController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList items READ itemValues NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(bool anySignIn READ anySignIn NOTIFY itemsChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(QStringList copied READ copiedList NOTIFY copyStateChanged)
    Q_PROPERTY(QStringList copying READ copyingList NOTIFY copyStateChanged)
    Q_PROPERTY(QStringList copyFailed READ copyFailedList NOTIFY copyStateChanged)
    Q_PROPERTY(QObject* composer READ composer NOTIFY composerChanged)
    Q_PROPERTY(bool canCompose READ canCompose CONSTANT)

public:
    static constexpr int maxTurnCards = 20;
    static constexpr double hoverExitSeconds = 0.25;

    explicit TurnAlertController(QObject* parent = nullptr);
    ~TurnAlertController() override;

    // ---- supplied by the creator ----
    std::function<void(const TurnAlert&)> open;
    std::function<void(const TurnAlert&)> remind;
    // Copies a sign-in card's code; answers on the main thread.
    std::function<void(const TurnAlert&, std::function<void(bool)>)> copy;
    std::function<TurnAlertDuration()> duration = [] {
        return TurnAlertDuration::manual;
    };
    Sleep sleep;
    std::function<QPoint()> mouseLocation = [] {
        return QPoint();
    };
    // Whether a screen reader is running: no card then leaves by itself.
    std::function<bool()> screenReaderOn = [] {
        return false;
    };
    // Builds the inline composer for a turn card; without it no card offers one. The controller owns
    // what it answers.
    std::function<QObject*(const TurnAlert&, TurnAlertComposeAction)> compose;
    // The screens, the primary among them; none: nothing can be shown.
    std::function<std::vector<PanelScreen>()> screens;
    // Makes the window on first show.
    std::function<std::unique_ptr<TurnPanel>(TurnAlertController&)> makePanel;

    // ---- state ----
    const std::vector<TurnAlert>& items() const { return items_; }
    QVariantList itemValues() const;
    int count() const { return int(items_.size()); }
    bool anySignIn() const;
    bool expanded() const { return expanded_; }
    const QSet<QString>& copiedIds() const { return copied_; }
    const QSet<QString>& copyingIds() const { return copying_; }
    const QSet<QString>& copyFailedIds() const { return copyFailed_; }
    QStringList copiedList() const { return QStringList(copied_.begin(), copied_.end()); }
    QStringList copyingList() const { return QStringList(copying_.begin(), copying_.end()); }
    QStringList copyFailedList() const { return QStringList(copyFailed_.begin(), copyFailed_.end()); }
    QObject* composer() const { return composer_.get(); }
    bool hasComposer() const { return composer_ != nullptr; }
    bool canCompose() const { return bool(compose); }
    TurnPanel* panel() const { return panel_.get(); }
    const std::optional<QString>& screen() const { return screen_; }
    const std::optional<QRect>& targetFrame() const { return targetFrame_; }
    bool hovered() const { return hovered_; }
    bool focused() const { return focused_; }
    bool suspended() const { return suspended_; }
    bool expiryPending() const { return expiry_ != nullptr; }
    bool hoverExitPending() const { return hoverExit_ != nullptr; }

    // ---- operations ----
    void show(const TurnAlert& card);
    Q_INVOKABLE void dismiss(const QString& id);
    void clearTurns();
    Q_INVOKABLE void clear();
    void removeStale(const TurnAlertBacker& backer);
    void removeStale(const std::function<bool(const TurnAlert&)>& backs);
    Q_INVOKABLE void setExpanded(bool value);
    Q_INVOKABLE void setHovering(bool inside);
    void startCompose(const TurnAlert& card, TurnAlertComposeAction action);
    Q_INVOKABLE void startCompose(const QString& id, const QString& action);
    // Takes the composer out of the panel (the model's close and open-conversation).
    void closeComposer();
    void copyCode(const TurnAlert& card);
    Q_INVOKABLE void copyCode(const QString& id);
    // The view's open and remind buttons: the card leaves first.
    Q_INVOKABLE void openCard(const QString& id);
    Q_INVOKABLE void remindCard(const QString& id);
    Q_INVOKABLE void setFocused(bool value);
    Q_INVOKABLE void scheduleExpiry();
    void updatePanel();
    // The panel lost keyboard focus.
    Q_INVOKABLE void resignedKey();
    void suspend();
    void resume();
    // Follows the desktop's sleep, session, screen and screen-reader events.
    void observe(DesktopEvents* events);

    // ---- the panel's place ----
    struct Layout {
        bool composer = false;
        bool anySignIn = false;
        bool expanded = false;
        int count = 0;
    };
    static QSize preferredSize(const Layout& layout);
    // The frame on a screen, y growing downwards: hung from the top of the usable area, centred on
    // the whole screen and kept 12 px clear of the usable area's sides and bottom.
    static QRect frame(const Layout& layout, const QRect& full, const QRect& usable);
    // The screen kept while it exists, else the one under the pointer, else the primary one.
    static std::optional<PanelScreen> chooseScreen(const std::optional<QString>& kept,
                                                   const std::vector<PanelScreen>& screens,
                                                   const QPoint& pointer);
    Layout layout() const;

signals:
    void itemsChanged();
    void expandedChanged();
    void copyStateChanged();
    void composerChanged();

private:
    void setItems(std::vector<TurnAlert> items);
    void setExpandedValue(bool value);
    void setCopyState(QSet<QString> copied, QSet<QString> copying, QSet<QString> failed);
    void setComposer(std::unique_ptr<QObject> composer);
    void afterItemsChanged();
    void pruneCopyState();
    void cancelExpiry();
    void cancelHoverExit();
    const TurnAlert* find(const QString& id) const;
    bool hasTurnCard() const;

    std::vector<TurnAlert> items_;
    bool expanded_ = false;
    std::unique_ptr<TurnPanel> panel_;
    QSet<QString> copied_, copying_, copyFailed_;
    std::unique_ptr<QObject> composer_;
    std::optional<QString> screen_;
    CancelHandle expiry_;
    CancelHandle hoverExit_;
    std::optional<QRect> targetFrame_;
    bool hovered_ = false;
    bool focused_ = false;
    bool suspended_ = false;
};

} // namespace corvella::app
