// Vantel's entry point. For now it only reports its version; the application proper
// is built on top of the stores as they land.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vantel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTEL_VERSION));
    QTextStream(stdout) << "Vantel " << VANTEL_VERSION << "\n";
    return 0;
}
