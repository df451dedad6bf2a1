// A self-signed certificate for 127.0.0.1 made for one test run (EC P-256, valid a day),
// written as PEM files into a folder: the certificate doubles as the CA file to trust.
#pragma once

#include <QByteArray>
#include <QString>

namespace vantel::test {

struct TestCertificate {
    QByteArray certificatePem;
    QByteArray keyPem;
    QString certificateFile;  // also the CA file a client trusts

    static TestCertificate make(const QString& folder);
};

}  // namespace vantel::test
