// One verified copy of the notes database, as recognised from its file name:
//   pre-migration-v<V>-<S>[-<N>].sqlite, pre-restore-<S>[-<N>].sqlite,
//   pre-restore-<YYYY-MM-DD-hh.mm.ss>[-<N>].sqlite, pre-identity-repair-<S>[-<N>].sqlite
// V, S and N are 1 to 18 ASCII digits; S is whole seconds since 1970; the restore's copies
// are named by the local date and time instead, which a user reads in the restore's
// summary; N only tells apart copies made in the same second and is not kept. A copy's
// companion files ("-wal", "-shm", "-journal" appended to the main name) belong to it.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vantel {

struct SafetyCopy {
    enum class Kind { preMigration, preRestore, preIdentityRepair };

    QString name;  // the main file's name, never a companion's
    Kind kind = Kind::preMigration;
    std::optional<std::int64_t> schemaVersion;  // preMigration only
    std::chrono::sys_seconds createdAt{};       // from the name, never from the file system
    std::int64_t size = 0;                      // bytes of the main file and its companions on disk

    bool operator==(const SafetyCopy&) const = default;

    // The copy a file name belongs to (a companion's name gives its main file's copy),
    // with size 0; nothing for any other name.
    static std::optional<SafetyCopy> recognise(const QString& fileName);

    // The name prefix of a kind, e.g. "pre-restore-".
    static QString prefix(Kind kind);

    // What follows the prefix for a copy made at `time`: "2026-12-19-17.39.15" (local
    // time) for a restore's copy, the seconds since 1970 for the others.
    static QString timeInName(Kind kind, std::chrono::sys_seconds time);
};

}  // namespace vantel
