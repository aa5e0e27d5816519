#pragma once

#include "conversation/DrawnFrames.h"
#include "model/mail/Conversation.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// The first conversation a window opens pays once for what every later opening finds ready: the
// reading view's types made the first time, the fonts and pictures of its first cards, and the
// renderer's first meeting with their shaders and glyphs (under a software renderer the largest
// part). So once the workspace has drawn and stood still for a moment, the window makes a reading
// view of a small conversation of its own out of sight, right of its edge (the renderer draws every
// item it is given, on screen or not; the screen has no pixel there), has the renderer draw it once
// into a picture of the window, and lets it go, all in one call: no event, timer or frame of the
// window runs while the view exists, so nothing else that walks the window's items ever meets it.
// What it leaves is what the first opening would have left anyway: the loaded types, the fonts,
// pictures and glyphs cached, the renderer's pipelines.
//
// It keeps out of the user's way: it waits while the reading column shows anything but its empty
// state (a composer, the agenda, a task), and never runs once a conversation was shown, whose
// opening has paid already. The view is disabled (it takes no focus, no key and no click) and calls
// nothing: it has no model behind it. A process warms once, in the first window that stands still:
// the types, fonts and pictures it leaves are the process's, and later windows of the same kind find
// them ready.
namespace corvella::app {

namespace warmup {

enum class Stage {
    waiting,  // for a frame on screen while the reading column is free
    settling, // drawn: until the window has drawn no frame for a quiet moment
    held,     // the column shows something else; waits until it is free again
    done,     // made, drawn once and let go
    skipped,  // a conversation was shown first (or the warm-up is off, or this process warmed)
};

enum class Event {
    frameDrawn,        // a frame is on screen
    settled,           // the quiet moment passed: the view is made, drawn and let go at once
    columnBusy,        // the reading column shows something else than its empty state
    columnFree,        // it is back to its empty state
    conversationShown, // it shows a conversation
};

// The stage after `event`; an event a stage does not wait for leaves it as it is.
Stage next(Stage stage, Event event);
// Whether the quiet moment starts again: on entering settling, and on every frame drawn while
// settling (the window is not still: the list scrolls, something moves, the start's last rows come).
bool restartsQuiet(Stage stage, Event event);
// What the reading column's state says, from the window's detail kind and whether a composer
// covers the column.
Event columnEvent(const QString& detailKind, bool composing);
QString stageName(Stage stage);

// The conversation the view shows: four messages of one thread that carry what most cards carry
// (a day divider, a plain body with Portuguese accents, a folded quote and signature, an attachment,
// a deadline, the user's own reply in the account's colour, a body with a link, a bill alert).
// Its ids are its own, none of any account.
Conversation conversation(const QDateTime& now);

} // namespace warmup

class ReadingWarmup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window whose frames count; none: nothing happens.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    // The window's detail kind ("empty" when the column shows nothing) and whether a composer
    // covers the column.
    Q_PROPERTY(QString detailKind READ detailKind WRITE setDetailKind NOTIFY columnChanged)
    Q_PROPERTY(bool composing READ composing WRITE setComposing NOTIFY columnChanged)
    // The reading view to make, the item it is laid in while it is drawn, and where in that item.
    Q_PROPERTY(QQmlComponent* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(QQuickItem* place READ place WRITE setPlace NOTIFY viewChanged)
    Q_PROPERTY(QRectF viewRect READ viewRect WRITE setViewRect NOTIFY viewChanged)
    Q_PROPERTY(QString stage READ stageText NOTIFY stageChanged)

public:
    // The quiet moment the window must stand still, drawing no frame, after the workspace's first
    // frame (or the column's return to its empty state): the start's last work, a scroll or any
    // animation comes first.
    static constexpr int quietMilliseconds = 400;

    // Whether windows made from now on warm their reading view: on, unless a benchmark measures a
    // first opening that was not warmed. Turned on, the process counts as not warmed yet.
    static void setEnabled(bool enabled);

    explicit ReadingWarmup(QObject* parent = nullptr);

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    QString detailKind() const { return detailKind_; }
    void setDetailKind(const QString& kind);
    bool composing() const { return composing_; }
    void setComposing(bool composing);
    warmup::Stage stage() const { return stage_; }
    QString stageText() const { return warmup::stageName(stage_); }
    QQmlComponent* view() const { return view_; }
    void setView(QQmlComponent* view);
    QQuickItem* place() const { return place_; }
    void setPlace(QQuickItem* place);
    QRectF viewRect() const { return viewRect_; }
    void setViewRect(const QRectF& rect);

signals:
    void windowChanged();
    void columnChanged();
    void stageChanged();
    void viewChanged();

private:
    void handle(warmup::Event event);
    void columnMoved();
    void warm();

    QPointer<QQuickWindow> window_;
    QPointer<QQmlComponent> view_;
    QPointer<QQuickItem> place_;
    QRectF viewRect_;
    QString detailKind_;
    bool composing_ = false;
    warmup::Stage stage_ = warmup::Stage::waiting;
    DrawnFrames frames_;
    QTimer quiet_;
};

} // namespace corvella::app
