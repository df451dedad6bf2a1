/*
 * Creates and deletes a uniquely named folder under the system's temporary path, and builds
 * source, build and fixture paths from two environment variables that fall back to the current
 * directory.
 */
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include <stdexcept>

namespace vantel::test {

TemporaryFolder::TemporaryFolder() {
    QTemporaryDir dir(QDir::tempPath() + "/vantel-test-XXXXXX");
    if (!dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
    // Without this, dir's destructor would delete the folder as the constructor returns.
    dir.setAutoRemove(false);
    path_ = dir.path();
}

TemporaryFolder::~TemporaryFolder() {
    QDir(path_).removeRecursively();
}

QString sourceDir() {
    return qEnvironmentVariable("VANTEL_SOURCE_DIR", QStringLiteral("."));
}
QString binaryDir() {
    return qEnvironmentVariable("VANTEL_BINARY_DIR", QStringLiteral("."));
}
QString fixture(const QString& relativePath) {
    return sourceDir() + "/tests/Fixtures/" + relativePath;
}

}  // namespace vantel::test
