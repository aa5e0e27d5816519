#include "model/access/MCPAccess.h"

#include "platform/UserDefaults.h"

#include <QStringList>
#include <algorithm>

namespace corvella::app {

namespace {
const QString enabledKey = QStringLiteral("mcp.enabled");
const QString accountsKey = QStringLiteral("mcp.accounts");
} // namespace

MCPAccess::MCPAccess(UserDefaults* defaults) : generation_(QUuid::createUuid()), defaults_(defaults) {
    if (!defaults_)
        return;
    enabled_ = defaults_->flag(enabledKey, false);
    // INI files cannot tell a one-item list from a text: toStringList() reads both; a number or
    // a map reads as no list at all.
    const QVariant stored = defaults_->value(accountsKey);
    if (stored.canConvert<QStringList>() &&
        (stored.typeId() == QMetaType::QStringList || stored.typeId() == QMetaType::QString ||
         stored.typeId() == QMetaType::QVariantList)) {
        for (const QString& id : stored.toStringList())
            if (!id.isEmpty())
                accounts_.insert(id);
    }
}

void MCPAccess::save(bool enabled, const QSet<QString>& accounts) {
    generation_ = QUuid::createUuid();
    enabled_ = enabled;
    accounts_ = accounts;
    if (!defaults_)
        return;
    defaults_->setValue(enabledKey, enabled);
    QStringList sorted(accounts.begin(), accounts.end());
    std::sort(sorted.begin(), sorted.end());
    defaults_->setValue(accountsKey, sorted);
}

} // namespace corvella::app
