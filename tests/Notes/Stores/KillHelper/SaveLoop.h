// The save loop of the kill test: opens the note store and saves note <first>,
// <first+1>, ... forever; after each save has returned it writes "<n>\n" to `fd` in one
// write, so that a kill never tears a line. Returns only on failure, with an exit code.
#pragma once

#include "Notes/Stores/NoteStore.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace vantel::test {

inline QString savedLoopText(long long number) {
    return QStringLiteral("Note %1\n- [ ] follow up %1\n").arg(number) +
           QString(static_cast<int>(number % 50) * 20, QLatin1Char('x'));
}

inline int saveInALoop(const QString& path, long long first, int fd) {
    try {
        NoteStore::Options options;
        options.openLockTimeout = std::chrono::seconds(10);
        NoteStore store(path, options);
        for (long long number = first;; ++number) {
            store.save(savedLoopText(number), {MessageIdentity::rfc(QStringLiteral("kill"),
                                                                    QStringLiteral("id-%1@test").arg(number)),
                                               std::nullopt});
            const std::string line = std::to_string(number) + "\n";
            if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

}  // namespace vantel::test
