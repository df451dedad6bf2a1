// Vantel's entry point. For now it only reports its version; the application proper
// is built on top of the stores as they land.
#include "Mail/PIDAppleEvent.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

#include <cstring>

int main(int argc, char** argv) {
    // The mail helper runs before anything else is built: no application object,
    // no database, no single-instance check.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mail-helper") == 0) {
            QStringList arguments;
            for (int j = 0; j < argc; ++j) arguments << QString::fromLocal8Bit(argv[j]);
            return vantel::PIDAppleEvent::helperMain(arguments);
        }
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vantel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTEL_VERSION));
    QTextStream(stdout) << "Vantel " << VANTEL_VERSION << "\n";
    return 0;
}
