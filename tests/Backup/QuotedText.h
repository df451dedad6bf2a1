#pragma once

#include <QString>

#include <ostream>

// Readable failures for the sentences these tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
