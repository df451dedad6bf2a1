// A database failure: SQLite's primary result code and message, passed through unchanged
// so that stores can match on them (code 19 with "name_key", trigger messages, ...).
#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vantel {

class SQLiteError : public std::exception {
public:
    SQLiteError(int code, QString message);

    int code() const { return code_; }
    const QString& message() const { return message_; }

    // "SQLite error <code>: <message>"
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    bool operator==(const SQLiteError& other) const {
        return code_ == other.code_ && message_ == other.message_;
    }

    static constexpr int closedCode = 21;
    static SQLiteError closed();

private:
    int code_;
    QString message_;
    std::string what_;
};

}  // namespace vantel
