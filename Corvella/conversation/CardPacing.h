#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// How many of a conversation's cards the reading column makes now. A long conversation opens with
// only the cards that fill the column's window, so its first frame waits for those alone; the rest
// follow a batch at a time, one batch per frame drawn, from the top down: a card made below the
// window moves nothing the user sees. A position asked for further down (the newest message placed,
// a focus request, the user scrolling there) makes every card down to it at once.
namespace corvella::app {

class CardPacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(int made READ made NOTIFY changed)
    Q_PROPERTY(bool complete READ complete NOTIFY changed)

public:
    // Cards made per frame once the first one is drawn.
    static constexpr int batch = 8;

    explicit CardPacing(QObject* parent = nullptr);

    int count() const { return count_; }
    // The conversation's cards. Once every card is made, a card added later is made with them (a
    // new message, an update of the same conversation); before that (the view just made, or the
    // opening under way) it waits for its batch.
    void setCount(int count);
    int made() const { return made_; }
    bool complete() const { return made_ >= count_; }

    // Another conversation: none of its cards is made yet.
    Q_INVOKABLE void restart();
    // The cards made so far end `madeBottom` pixels down the column and its window ends at
    // `windowBottom`: one more card while they leave part of the window empty. Whether it made one.
    Q_INVOKABLE bool fill(double madeBottom, double windowBottom);
    // A frame is on screen: the next batch.
    Q_INVOKABLE void frameDrawn();
    // The card at `index` is wanted in place: it and every card above it are made.
    Q_INVOKABLE void reach(int index);

signals:
    void changed();

private:
    void setMade(int made);

    int count_ = 0;
    int made_ = 0;
    // Every card was made (and none since restart): cards added later are made with them.
    bool whole_ = false;
};

} // namespace corvella::app
