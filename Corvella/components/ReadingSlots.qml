import QtQml

// The views of other features that the reading view places, one Component each, filled by the
// shell; an empty slot shows nothing. Each view is given `conversationId` once loaded.
QtObject {
    property Component followupBar
    property Component turnAnalysisBar
    property Component summaryCard
    property Component replyComposer
    // Per message card: each is given `conversationId` and `messageId`, the composed text `bodyText`
    // and `foreground` (its text colour on the card), when it has such properties.
    property Component composedText
    property Component sendAttachments
}
