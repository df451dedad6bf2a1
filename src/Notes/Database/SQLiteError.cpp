/*
 * Builds errors whose printable text is composed once, at construction, so what() can return a
 * pointer that lives as long as the error.
 */
#include "Notes/Database/SQLiteError.h"

namespace vantel {

// description() reads code_ and message_, so what_ must stay declared after them.
SQLiteError::SQLiteError(int code, QString message)
    : code_(code), message_(std::move(message)), what_(description().toStdString()) {}

QString SQLiteError::description() const {
    return QStringLiteral("SQLite error %1: %2").arg(code_).arg(message_);
}

SQLiteError SQLiteError::closed() {
    return SQLiteError(closedCode, QStringLiteral("database is closed"));
}

}  // namespace vantel
