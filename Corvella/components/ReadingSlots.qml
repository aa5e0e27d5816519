import QtQml

// The views of other features that the reading view places, one Component each, filled by the
// shell; an empty slot shows nothing. Each view is given `conversationId` once loaded.
QtObject {
    property Component followupBar
    property Component turnAnalysisBar
    property Component summaryCard
    property Component replyComposer
    // Per message card: each is given `conversationId` and `messageId`, the composed text `bodyText`.
    property Component composedText
    property Component sendAttachments
}
