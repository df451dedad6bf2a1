// The files of an SQLite database: the main file and the "-wal", "-shm" and "-journal"
// beside it. Only SQLite may open them: closing any descriptor of a file drops every POSIX
// lock the process holds on it, SQLite's own among them, and replacing one swaps the data
// under SQLite's feet. A file the user chose to read or to replace is checked here first,
// by its path (links followed, dangling ones too) and by device and inode (hard links),
// with stat(2) alone, which takes no descriptor.
#pragma once

#include <QString>

namespace vantel {

namespace DatabaseFiles {

// The path after following symbolic links, dangling ones too, at most 32 of them.
QString resolvedPath(const QString& path);

// Whether `path` is the database at `databasePath` or one of its companions.
bool belongsTo(const QString& path, const QString& databasePath);

// Whether `path` belongs to a database this process has open (see Open).
bool areOpen(const QString& path);

// Marks a database as open for as long as the object lives (the note store holds one).
class Open {
public:
    explicit Open(QString databasePath);
    ~Open();
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;

private:
    QString path_;
};

}  // namespace DatabaseFiles

}  // namespace vantel
