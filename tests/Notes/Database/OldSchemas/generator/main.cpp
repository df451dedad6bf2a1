// Writes the committed old-version databases. Run once when a fixture is added:
//   vantel-schema-fixtures tests/Fixtures/Database
#include "OldSchemaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The program's own path is the first argument, so one folder makes a count of 2.
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: vantel-schema-fixtures <folder>\n");
        return 2;
    }
    try {
        for (int version : {1, 5, 8, 13, 15}) {
            const QString path = QDir(arguments[1]).filePath(QStringLiteral("notes-v%1.sqlite").arg(version));
            // The result isn't looked at, so a file that was never there is no error.
            QFile::remove(path);
            vantel::OldSchemaFixtures::writeFile(path, version);
            std::printf("%s\n", qPrintable(path));
        }
    } catch (const std::exception& error) {
        // The first version that throws ends the loop: files already written stay, and later
        // versions aren't tried.
        std::fprintf(stderr, "vantel-schema-fixtures: %s\n", error.what());
        return 1;
    }
    return 0;
}
