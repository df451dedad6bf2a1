// note_store_kill_helper <database> <first number>
// Opens the note store and saves note <n>, <n+1>, ... forever; after each save has
// returned it writes "<n>\n" to standard output (one write, so a kill never tears a line).
#include "Notes/Stores/NoteStore.h"

#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    long long number = std::stoll(argv[2]);
    try {
        vantel::NoteStore::Options options;
        options.openLockTimeout = std::chrono::seconds(10);
        vantel::NoteStore store(path, options);
        for (;; ++number) {
            const QString text = QStringLiteral("Note %1\n- [ ] follow up %1\n").arg(number) +
                                 QString(static_cast<int>(number % 50) * 20, QLatin1Char('x'));
            store.save(text, {vantel::MessageIdentity::rfc(QStringLiteral("kill"), QStringLiteral("id-%1@test").arg(number)),
                              std::nullopt});
            const std::string line = std::to_string(number) + "\n";
            if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
