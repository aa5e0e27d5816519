#pragma once

#include "components/ModelBinding.h"
#include "inbox/ListSelection.h"
#include "inbox/RowMenu.h"
#include "model/mail/Conversation.h"
#include "model/mail/InboxState.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <vector>

// The conversation list's rows and header, for the QML list: the visible conversations of the
// window's inbox state with everything each row draws (its section among them), applied by
// identifier so that the view keeps its scroll position and redraws only changed rows; the title,
// subtitle, bars and empty state; and the list's own selection by mouse and keys, written to the
// inbox state. Rebuilt when the model's conversations, the state or the task store's clock change.
namespace corvella::app {

class AppModel;
class InboxState;

struct InboxRow {
    QString id;
    QString section;
    QString title;
    QString counterpart; // the address whose photo the avatar shows, or ""
    QString subject;
    QString excerpt;
    bool own = false;
    QString date;
    qint64 unread = 0;
    QString unreadText;
    bool starred = false;
    bool muted = false;
    QString accountName;
    QString accountColor;     // light appearance
    QString accountColorDark; // dark appearance
    QVariantList chips;
    QString waiting;
    bool selected = false;
    bool operator==(const InboxRow&) const = default;
};

// What a screen reader says of a row, the whole row being one element: the title, then the marks
// the row shows ("Não lida", "Silenciada", "Com estrela"), the date, subject, excerpt and waiting
// line, the empty ones left out, joined with ", ".
QString rowAccessibleName(const InboxRow& row);

class InboxList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY wiringChanged)
    Q_PROPERTY(QObject* inbox READ inboxObject WRITE setInboxObject NOTIFY wiringChanged)
    Q_PROPERTY(int count READ count NOTIFY headerChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)
    Q_PROPERTY(bool showsTabs READ showsTabs NOTIFY headerChanged)
    Q_PROPERTY(bool showsAiNote READ showsAiNote NOTIFY headerChanged)
    Q_PROPERTY(bool showsWaitingOrder READ showsWaitingOrder NOTIFY headerChanged)
    Q_PROPERTY(QStringList segments READ segments NOTIFY headerChanged)
    // The same segments as {name, count}: a segment too narrow for its whole title cuts its name only.
    Q_PROPERTY(QVariantList segmentItems READ segmentItems NOTIFY headerChanged)
    Q_PROPERTY(int segment READ segment NOTIFY headerChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY headerChanged)
    Q_PROPERTY(QVariantMap empty READ empty NOTIFY headerChanged)
    Q_PROPERTY(QVariantMap folderStatus READ folderStatusValue NOTIFY headerChanged)
    Q_PROPERTY(QString mimeType READ mimeType CONSTANT)
    // Whether the view keeps its top in sight (the card of the day whole) as rows and the card come
    // and grow: from a list that showed nothing until the person moves it.
    Q_PROPERTY(bool pinnedToTop READ pinnedToTop NOTIFY pinnedToTopChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SectionRole,
        TitleRole,
        SubjectRole,
        ExcerptRole,
        OwnRole,
        DateRole,
        UnreadRole,
        UnreadTextRole,
        StarredRole,
        MutedRole,
        AccountNameRole,
        AccountColorRole,
        AccountColorDarkRole,
        ChipsRole,
        WaitingRole,
        SelectedRole,
        CounterpartRole,
        AccessibleNameRole,
    };

    explicit InboxList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<InboxRow>& rows() const { return rows_; }

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    QObject* inboxObject() const;
    void setInboxObject(QObject* inbox);

    int count() const { return int(rows_.size()); }
    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    bool showsTabs() const { return showsTabs_; }
    bool showsAiNote() const { return showsAiNote_; }
    bool showsWaitingOrder() const { return showsWaitingOrder_; }
    QStringList segments() const { return segments_; }
    QVariantList segmentItems() const { return segmentItems_; }
    // `sharedWidths` for the header's rows of segments and chips, from their natural widths.
    Q_INVOKABLE QVariantList shareRow(const QVariantList& natural, qreal room) const;
    int segment() const { return segment_; }
    QVariantList chips() const { return chips_; }
    QVariantMap empty() const { return empty_; }
    QVariantMap folderStatusValue() const { return folderStatus_; }
    bool pinnedToTop() const { return pinnedToTop_; }
    // Drags carry their identifiers under this type, never as plain text.
    static QString mimeType() { return QStringLiteral("application/x-corvella-conversations"); }

    // Builds everything now (it otherwise follows its inputs on the next turn of the event loop).
    Q_INVOKABLE void rebuild();
    // The person scrolled the list: what comes next no longer moves it back to the top.
    Q_INVOKABLE void leaveTop();
    // Mouse and keys; `modifiers` are Qt's keyboard modifier flags.
    Q_INVOKABLE void click(const QString& id, int modifiers);
    Q_INVOKABLE void step(int by, bool extend);
    Q_INVOKABLE void chooseSegment(int index);
    Q_INVOKABLE void pressChip(const QString& tab);
    Q_INVOKABLE void reloadFolder();
    Q_INVOKABLE QString dragPayload(const QString& id) const;
    Q_INVOKABLE int dragCount(const QString& id) const;
    Q_INVOKABLE int indexOf(const QString& id) const;
    // The row menu of one conversation, built from it as it is now; `runMenu` runs the entry at a
    // path of the last menu built, on that same copy of the conversation.
    Q_INVOKABLE QVariantList menuFor(const QString& id);
    Q_INVOKABLE void runMenu(const QString& path);
    // {symbol, text} of the label that follows a drag of this row.
    Q_INVOKABLE QVariantMap dragPreviewFor(const QString& id) const;
    const std::vector<MenuEntry>& menu() const { return menu_; }

signals:
    void wiringChanged();
    void headerChanged();
    void pinnedToTopChanged();
    // A newly chosen conversation has its row at `row`: the list brings it into view.
    void selectedRowChosen(int row);

private:
    void revealSelected();
    std::optional<QString> revealed_;
    template <class> friend struct ListModelSink;
    void schedule();
    QDateTime now() const;
    void applySelection(const ListSelection& next);
    ModelBinding<AppModel> model_;
    QPointer<InboxState> inbox_;
    std::vector<InboxRow> rows_;
    bool pinnedToTop_ = true;
    void setPinnedToTop(bool pinned);
    // What every row is made from besides its own conversation and selection mark. While it stays the
    // same, a rebuild remakes only the rows of conversations that changed since the last one (the
    // model's list tells which) and of those whose mark changed, and takes the others as they are.
    struct RowBasis {
        QDateTime at;
        InboxFilter filter;
        QStringList accounts; // identifier, name and colour of each account of the snapshot
        bool operator==(const RowBasis&) const = default;
    };
    std::optional<RowBasis> rowBasis_;
    QSet<QString> rowSelection_;        // the selection the rows were made with
    QSet<QString> changed_;             // conversations changed since the last rebuild
    QHash<qint64, QString> dateLabels_; // each date's label at the basis's time
    bool allChanged_ = true;            // or any of them, as far as is known
    QStringList order_;
    ListSelection selection_;
    QTimer pending_;
    QString title_, subtitle_;
    bool showsTabs_ = true, showsAiNote_ = false, showsWaitingOrder_ = false;
    QStringList segments_;
    QVariantList segmentItems_;
    int segment_ = 0;
    QVariantList chips_;
    QVariantMap empty_;
    QVariantMap folderStatus_;
    std::optional<ConversationFolder> lastFolder_;
    std::vector<MenuEntry> menu_;
    SearchTexts searchTexts_;
    std::optional<Conversation> menuConversation_;
};

} // namespace corvella::app
