// The feed and the downloader against a real HTTPS server on loopback, trusted only
// through the CA seam.
#include "Peers/TestCertificate.h"
#include "Peers/TestHttpsServer.h"
#include "TestSupport.h"
#include "Updates/HTTPUpdateDownloader.h"
#include "Updates/HTTPUpdateFeed.h"
#include "Updates/UpdateDownload.h"
#include "Updates/UpdateDownloadError.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vantel {
namespace {

using test::TestHttpsServer;
using Kind = UpdateDownloadError::Kind;

// Serves prepared answers by path from a local server, then reads them back through the real feed
// and download clients and compares what comes out. Tests call feed() or fetch(), which build a
// new client for each call and turn its outcome into a plain value: a missing list or an error
// kind. Every path must be given to the server before it is requested. The last test needs no
// server and checks the checksum and the final move on ordinary files.
class HttpsTransfer : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Members are built in the order they are declared: the certificate needs the folder's path
    // and the server needs the certificate, so these lines can't be swapped.
    test::TestCertificate certificate = test::TestCertificate::make(folder.path());
    TestHttpsServer server{certificate};

    // An empty optional means that no list was obtained, while an empty vector is a valid feed
    // without releases. With trusted false the client gets no certificate file.
    std::optional<std::vector<ReleaseInfo>> feed(const QString& path, bool trusted = true) {
        return HTTPUpdateFeed(QUrl(server.url(path)),
                              trusted ? std::optional(certificate.certificateFile) : std::nullopt)
            .releasesNow();
    }

    struct Fetched {
        std::optional<Kind> error;
        std::vector<double> progress;
    };

    // Turns an UpdateDownloadError into a value that a table can compare; an exception of another
    // type passes through and fails the test. Progress reported before a failure is kept.
    Fetched fetch(const QString& path, const QString& destination, std::int64_t limit, bool trusted = true) {
        Fetched fetched;
        try {
            HTTPUpdateDownloader(trusted ? std::optional(certificate.certificateFile) : std::nullopt)
                .fetchNow(QUrl(server.url(path)), destination, limit,
                          [&](double fraction) { fetched.progress.push_back(fraction); });
        } catch (const UpdateDownloadError& error) {
            fetched.error = error.kind();
        }
        return fetched;
    }
};

// A valid feed document padded with white space to exactly `size` bytes.
QByteArray paddedFeed(qsizetype size) {
    QByteArray body = R"({"releases":[{"version":"1.5.0","date":"d","notes":[],"important":[]}]})";
    // JSON allows white space after the document, so the size changes and the content doesn't. The
    // text has 71 bytes, so a size of 100 adds 29 spaces; size must not be below 71.
    return body + QByteArray(size - body.size(), ' ');
}

TEST_F(HttpsTransfer, FeedNeedsStatus200AndAtMostTheLimit) {
    const struct {
        const char* path;
        int status;
        QByteArray body;
        // With false the size isn't known up front, so the limit has to be noticed while the body
        // arrives.
        bool announce;
        // The limit is inclusive: 262,144 bytes (256 KiB) are read, one byte more is refused.
        std::optional<std::size_t> releases;
    } cases[] = {
        {"/ok", 200, paddedFeed(100), true, 1},
        {"/empty", 200, R"({"releases":[]})", true, 0},
        {"/at-limit", 200, paddedFeed(262'144), true, 1},
        {"/past-limit", 200, paddedFeed(262'145), true, std::nullopt},
        {"/past-limit-chunked", 200, paddedFeed(262'145), false, std::nullopt},
        {"/not-modified", 304, {}, true, std::nullopt},
        {"/non-authoritative", 203, paddedFeed(100), true, std::nullopt},
        {"/server-error", 500, paddedFeed(100), true, std::nullopt},
        {"/malformed", 200, "{\"releases\":", true, std::nullopt},
    };
    for (const auto& c : cases) server.serve(c.path, {c.status, c.body, c.announce, {}});
    for (const auto& c : cases) {
        const auto releases = feed(QString::fromLatin1(c.path));
        // Must be an ASSERT: it stops the test before an empty c.releases could be dereferenced
        // below.
        ASSERT_EQ(releases.has_value(), c.releases.has_value()) << c.path;
        if (releases) {
            EXPECT_EQ(releases->size(), *c.releases) << c.path;
        }
    }
    EXPECT_FALSE(feed("/missing"));
}

TEST_F(HttpsTransfer, RefusesAServerOutsideTheTrustedAuthorities) {
    server.serve("/releases.json", {200, paddedFeed(100), true, {}});
    server.serve("/file", {200, "abc", true, {}});
    EXPECT_FALSE(feed("/releases.json", false));
    const QString target = folder.file("refused.part");
    EXPECT_EQ(fetch("/file", target, 100, false).error, Kind::failed);
    // The refusal comes before the target is created, so there is no partial file to clear up.
    EXPECT_FALSE(QFileInfo::exists(target));
    // The same answer is read once the certificate is given, so the refusal above came from the
    // missing trust and not from the document.
    EXPECT_TRUE(feed("/releases.json"));
}

TEST_F(HttpsTransfer, FollowsRedirectsOnlyToHttps) {
    server.serve("/releases.json", {200, paddedFeed(100), true, {}});
    // The fourth field is the address to redirect to, as UTF-8 bytes; the other tests leave it
    // empty.
    server.serve("/moved", {301, {}, true, server.url("/releases.json").toUtf8()});
    server.serve(
        "/plain",
        {302, {}, true, QStringLiteral("http://127.0.0.1:%1/releases.json").arg(server.port()).toUtf8()});
    EXPECT_TRUE(feed("/moved"));
    EXPECT_FALSE(feed("/plain"));
}

TEST_F(HttpsTransfer, DownloadHoldsToTheLimit) {
    constexpr std::int64_t limit = 100'000;
    const struct {
        const char* path;
        int status;
        qsizetype size;
        bool announce;
        std::optional<Kind> error;
        // An announced size over the limit is refused before the file is created. A body that
        // grows past the limit leaves its partial file behind, so removing it is up to the caller.
        bool fileExists;
        // Reports come per 65,536 bytes and at the end: 100,000 bytes give 0.65536 and then 1.0,
        // while 65,535 bytes give only 1.0. Without an announced size the fraction is taken of the
        // limit.
        std::vector<double> progress;
    } cases[] = {
        {"/announced-too-large", 200, limit + 1, true, Kind::tooLarge, false, {}},
        {"/grows-too-large", 200, limit + 1, false, Kind::tooLarge, true, {65'536.0 / limit}},
        {"/exactly-the-limit", 200, limit, true, std::nullopt, true, {65'536.0 / limit, 1.0}},
        {"/empty", 200, 0, true, std::nullopt, true, {1.0}},
        {"/under-one-buffer", 200, 65'535, true, std::nullopt, true, {1.0}},
        {"/not-found", 404, 10, true, Kind::failed, false, {}},
    };
    for (const auto& c : cases) server.serve(c.path, {c.status, QByteArray(c.size, 'x'), c.announce, {}});
    for (const auto& c : cases) {
        // Adding 1 skips the leading slash, so "/empty" is saved as "empty.part".
        const QString target = folder.file(QString::fromLatin1(c.path + 1) + ".part");
        const Fetched fetched = fetch(QString::fromLatin1(c.path), target, limit);
        EXPECT_EQ(fetched.error, c.error) << c.path;
        EXPECT_EQ(QFileInfo::exists(target), c.fileExists) << c.path;
        EXPECT_EQ(fetched.progress, c.progress) << c.path;
        if (!c.error) {
            EXPECT_EQ(QFileInfo(target).size(), c.size) << c.path;
        }
    }
}

TEST_F(HttpsTransfer, RefusesASymlinkedPartialAndEmptiesAnOldOne) {
    server.serve("/file", {200, "new", true, {}});
    const QString victim = folder.file("victim.txt");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const QString link = folder.file(".linked.part");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);
    // The link itself must be refused. Following it would overwrite victim.txt, which is read back
    // below.
    EXPECT_EQ(fetch("/file", link, 100).error, Kind::failed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");

    const QString old = folder.file(".old.part");
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    // Longer than the new body on purpose: writing "new" without emptying the file first would
    // leave the old tail behind it.
    oldFile.write("a longer stale partial download");
    oldFile.close();
    EXPECT_FALSE(fetch("/file", old, 100).error);
    EXPECT_EQ(fetch("/file", folder.file("missing-folder/.x.part"), 100).error, Kind::failed);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldFile.readAll(), "new");
}

TEST(UpdateDownloadFiles, ChecksumsAndMovesWithoutReplacing) {
    test::TemporaryFolder folder;
    const QString empty = folder.file("empty");
    // The temporary QFile closes at the end of the statement and leaves a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(UpdateDownload::sha256Hex(empty),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_THROW(UpdateDownload::sha256Hex(folder.file("missing")), std::exception);

    const SemanticVersion version{1, 5, 0};
    // The QFile closes when the lambda returns, so the bytes are on disk before the file is moved.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.file(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    write("Vantel-1.5.0.tar.gz", "the user's own");
    write(UpdateDownload::partialName(version), "first");
    // The plain name is taken, so the number starts at 2 and goes before the whole ".tar.gz". The
    // literal path also fixes what partialName() must return.
    EXPECT_EQ(UpdateDownload::moveIntoPlace(folder.file(".Vantel-1.5.0.tar.gz.part"), folder.path(), version),
              folder.file("Vantel-1.5.0 (2).tar.gz"));
    write(UpdateDownload::partialName(version), "second");
    EXPECT_EQ(UpdateDownload::moveIntoPlace(folder.file(".Vantel-1.5.0.tar.gz.part"), folder.path(), version),
              folder.file("Vantel-1.5.0 (3).tar.gz"));
    QFile own(folder.file("Vantel-1.5.0.tar.gz"));
    own.open(QIODevice::ReadOnly);
    EXPECT_EQ(own.readAll(), "the user's own");
    // A partial that is gone gives an empty result, not an exception as sha256Hex() does.
    EXPECT_FALSE(UpdateDownload::moveIntoPlace(folder.file("gone.part"), folder.path(), version));
}

}  // namespace
}  // namespace vantel
