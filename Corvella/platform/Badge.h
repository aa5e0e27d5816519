#pragma once

#include <QObject>
#include <QString>

// The launcher badge: a label ("", "999", "999+") that the desktop shows on the application's entry.
namespace corvella::app {

class Badge {
public:
    virtual ~Badge() = default;
    // An empty label removes the badge.
    virtual void setLabel(const QString& label) = 0;
};

// The com.canonical.Unity.LauncherEntry "Update" signal for corvella.desktop. The signal carries a
// number, so the label's digits ("999+" counts as 1000) become "count"; an empty label hides it.
class LauncherEntryBadge : public Badge {
public:
    static constexpr const char* appUri = "application://corvella.desktop";
    static constexpr const char* objectPath = "/com/corvella/app/LauncherEntry";
    void setLabel(const QString& label) override;
};

} // namespace corvella::app
