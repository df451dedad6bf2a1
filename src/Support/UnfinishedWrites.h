// Temporary files and folders that a write keeps beside a destination the user chose
// until it renames or removes them: a backup's hidden temporary file, an export's staging
// folder, readable copies of every note. A kill in between would leave them there, so each
// is noted in a private folder before it is created and forgotten once it is gone; the
// next launch removes what a killed process noted. Nothing is noted until the application
// names the folder, so tests and tools note nothing.
#pragma once

#include <QString>

#include <functional>

namespace vantel {

namespace UnfinishedWrites {

// The folder of the notes (created owner-only when needed); empty notes nothing.
void setFolder(const QString& folder);

// Notes `path` for as long as the object lives. A note that cannot be written is no
// failure: the write goes on.
class Noted {
public:
    explicit Noted(const QString& path);
    ~Noted();
    Noted(const Noted&) = delete;
    Noted& operator=(const Noted&) = delete;

private:
    QString note_;
};

// Hands each path that a process no longer running noted to `remove`, then forgets it.
// `remove` itself makes sure the file is one of ours: its own name pattern, a regular
// file or folder of the user, never a link.
void removeLeftovers(const std::function<void(const QString& path)>& remove);

}  // namespace UnfinishedWrites

}  // namespace vantel
