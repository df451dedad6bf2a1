// The link the Outlook add-in opens to hand over its token:
// vantel://connect?app=outlook&token=<32 to 128 letters, digits, "_" or "-">, the two
// items in either order, scheme and host in any case, nothing else.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vantel {

namespace OutlookConnectLink {

bool hasTokenForm(const QString& token);
std::optional<QString> token(const QUrl& url);

}  // namespace OutlookConnectLink

}  // namespace vantel
