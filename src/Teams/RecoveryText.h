// The Base32 text of recovery keys and invite codes: the Crockford alphabet, five bits a
// symbol from the most significant on, no padding; shown in groups of four joined by "-".
// Typed text is read forgivingly (case, spaces, dashes, O for 0, I and L for 1).
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vantel::recoverytext {

QString encode(const QByteArray& bytes);
QString grouped(const QString& symbols);
// The canonical form of typed text, when it decodes to 32 bytes; otherwise nothing.
std::optional<QString> canonical(const QString& typed);
// Exactly 52 symbols of the alphabet with zero leftover bits, to 32 bytes.
std::optional<QByteArray> decode(const QString& symbols);

}  // namespace vantel::recoverytext
