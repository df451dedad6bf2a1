// A statement prepared once on a SQLiteDatabase and stepped many times, for writers that
// insert many rows of one shape in a row. Texts are bound as the UTF-8 given; the
// statement is finalized with the object, and the connection must outlive it. Every
// failure throws SQLiteError with SQLite's code and message.
#pragma once

#include "Notes/Database/SQLiteDatabase.h"

#include <QByteArray>

#include <cstdint>
#include <string_view>

namespace vantel {

class SQLiteStatement {
public:
    SQLiteStatement(SQLiteDatabase& db, const char* sql);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    void bindText(int position, std::string_view utf8);
    void bindBlob(int position, const QByteArray& bytes);
    void bindInt(int position, std::int64_t value);
    void bindNull(int position);
    // Steps the bound values to the end, then clears them; the connection's change count.
    std::int64_t run();

private:
    void check(int code);
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace vantel
