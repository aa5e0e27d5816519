import QtQuick

// RuleSheet in a comment is no use.
Item {
    property string name: "RuleSheet"
    RuleSheet {}
}
