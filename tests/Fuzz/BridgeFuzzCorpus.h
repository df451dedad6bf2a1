// The seeds of the bridge fuzzer: a valid request for every route and answer of the
// bridge, and the tokens its mutations insert (framing, header names, JSON pieces,
// numbers and dates at the edges of what the readers hold).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vantel::fuzz {

inline const QString outlookOrigin = QStringLiteral("https://localhost:3000");
inline const QString gmailOrigin = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop");
inline const QString token = QStringLiteral("fuzz_token_0123456789abcdefghijklmnop");

QList<QByteArray> corpus();
QList<QByteArray> dictionary();

}  // namespace vantel::fuzz
