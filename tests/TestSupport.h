// Small helpers shared by the tests: a private temporary folder per test and the
// locations of the source and build trees.
#pragma once

#include <QString>

namespace vantel::test {

// A fresh folder that is removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const QString& path() const { return path_; }
    QString file(const QString& name) const { return path_ + "/" + name; }

private:
    QString path_;
};

QString sourceDir();                           // the repository root
QString binaryDir();                           // the build folder
QString fixture(const QString& relativePath);  // tests/Fixtures/<relativePath>

}  // namespace vantel::test
