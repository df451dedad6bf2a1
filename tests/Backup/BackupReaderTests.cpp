/*
 * Feeds backup texts and files to BackupReader and compares the result with the fixture's
 * snapshot, or the kind of the BackupError with the one expected. Texts come from encoding the
 * fixture, from small hand-written JSON or from damaging a good text, and go to parse whole or to
 * parsePieces in slices. The file tests write a plain or sealed backup into a temporary folder
 * before they load it. For a sealed one, load gives only a description, and open needs that, the
 * passphrase and the unchanged file.
 */
#include "Backup/BackupReader.h"
#include "Backup/SecretBytes.h"
#include "BackupFixture.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using Case = BackupError::Case;
using ordered = nlohmann::ordered_json;

std::optional<Case> parseError(const QByteArray& bytes, BackupLimits limits = {}) {
    try {
        BackupReader::parse(bytes, limits);
        return std::nullopt;
    } catch (const BackupError& error) {
        return error.kind();
    }
}

// extra lands between appVersion and data, so it must be a whole member ending in a comma. The
// note names its reference in upper case while the reference's own id is lower case, so reading
// this text depends on ids being brought to one form first.
QByteArray schemaOne(const std::string& extra = "") {
    return QByteArray::fromStdString(
        R"({"format": "com.tobrenz.backup", "schemaVersion": 1, "exportedAt": "2024-05-01T09:30:00Z", "appVersion": "1", )" +
        extra +
        R"("data": {"emailReferences": [{"id": "aaaaaaaa-0000-4000-8000-000000000001", "messageId": "m@x", )"
        R"("identityMethod": "rfc_message_id", "createdAt": 0, "updatedAt": 0}], "notes": [{"id": )"
        R"("bbbbbbbb-0000-4000-8000-000000000001", "emailReferenceId": "AAAAAAAA-0000-4000-8000-000000000001", )"
        R"("content": "x", "createdAt": 0, "updatedAt": 0}]}})");
}

TEST(BackupReader, ReadsBackWhatWasWritten) {
    const QByteArray bytes = backupfixture::document().encoded();
    const ValidatedBackup backup = BackupReader::parse(bytes, {});
    EXPECT_TRUE(backup.integrityVerified);
    EXPECT_EQ(backup.schemaVersion, 14);
    EXPECT_TRUE(backup.isFormat11);
    EXPECT_EQ(backup.appVersion, "1.0");
    EXPECT_EQ(backup.exportedAt.toSecsSinceEpoch(), 1'714'555'800);
    const BackupSnapshot s = backupfixture::snapshot();
    EXPECT_EQ(backup.references, s.references);
    EXPECT_EQ(backup.notes, s.notes);
#define VANTEL_X(key, Type, level) EXPECT_EQ(backup.key, s.key) << #key;
    VANTEL_BACKUP_OPTIONAL_SECTIONS(VANTEL_X)
#undef VANTEL_X
}

TEST(BackupReader, ReindentedAndReorderedFileKeepsItsChecksum) {
    // ordered_json keeps keys in the order they were added; the plain json type sorts them, which
    // would undo the reversal below.
    const ordered original = ordered::parse(backupfixture::document().encoded().toStdString());
    ordered data = ordered::object();
    for (auto it = original["data"].rbegin(); it != original["data"].rend(); ++it)
        data[it.key()] = it.value();
    ordered top = ordered::object();
    for (auto it = original.rbegin(); it != original.rend(); ++it)
        top[it.key()] = it.key() == "data" ? data : it.value();
    top["somethingNew"] = {1, 2};
    data["unknownSection"] = ordered::array();
    // Indented by 7 and with its keys moved, the text has other bytes than the encoded one, so
    // this passes only if the checksum depends on the data's content and not on its layout.
    EXPECT_EQ(parseError(QByteArray::fromStdString(top.dump(7))), std::nullopt);
}

struct RefusalRow {
    const char* name;
    QByteArray bytes;
    std::optional<Case> error;
};

// Texts a reader must refuse (or, for schema 1, read unverified), each with its answer.
std::vector<RefusalRow> refusalRows() {
    const QByteArray good = backupfixture::document().encoded();
    // The key and its value take 30 characters, so a cut 40 after this point keeps the format
    // name. The encoded text puts data before format, so the other cut, 20 into data, loses it.
    // That is what separates malformed from notABackup.
    const qsizetype formatAt = good.indexOf("\"format\"");
    QByteArray changed = good;
    changed.replace("\"Hello\"", "\"Hellp\"");
    // Versions are judged early: 15 and 0 get their answer although those texts have no data.
    // Schema 1 may lack a checksum and schema 2 may not, but one that is present must be 64
    // lower-case hex digits that match, even in schema 1.
    return {
        {"empty file", "", Case::notABackup},
        {"text file", "hello world\n", Case::notABackup},
        {"top level array", "[1]", Case::notABackup},
        {"first byte removed", good.mid(1), Case::malformed},
        {"cut after format", good.left(formatAt + 40), Case::malformed},
        {"cut before format", good.left(good.indexOf("\"data\"") + 20), Case::notABackup},
        {"format not a string", R"({"format": 42, "schemaVersion": 14})", Case::notABackup},
        {"other format", R"({"format": "com.example", "schemaVersion": 14})", Case::notABackup},
        {"version 15", R"({"format": "com.tobrenz.backup", "schemaVersion": 15})",
         Case::unsupportedFutureVersion},
        {"version 0", R"({"format": "com.tobrenz.backup", "schemaVersion": 0})", Case::malformed},
        {"version as text", R"({"format": "com.tobrenz.backup", "schemaVersion": "14"})", Case::malformed},
        {"schema 1 without checksum", schemaOne(), std::nullopt},
        {"schema 2 without checksum",
         QByteArray(schemaOne()).replace("\"schemaVersion\": 1", "\"schemaVersion\": 2"),
         Case::integrityCheckFailed},
        {"checksum null", schemaOne(R"("dataSha256": null, )"), Case::integrityCheckFailed},
        {"checksum upper case", schemaOne(R"("dataSha256": ")" + std::string(64, 'A') + R"(", )"),
         Case::integrityCheckFailed},
        {"checksum of 63", schemaOne(R"("dataSha256": ")" + std::string(63, 'a') + R"(", )"),
         Case::integrityCheckFailed},
        {"checksum wrong", schemaOne(R"("dataSha256": ")" + std::string(64, 'a') + R"(", )"),
         Case::integrityCheckFailed},
        {"one character changed", changed, Case::integrityCheckFailed},
        {"record type wrong", QByteArray(good).replace("\"createdAt\": 1000", "\"createdAt\": \"1000\""),
         Case::malformed},
        // Not JSON from its first byte, the format's name only far after.
        {"garbage naming the format", "garbage " + QByteArray(5000, 'x') + " com.tobrenz.backup",
         Case::malformed},
    };
}

// The fixture's backup with thousands of notes of every kind of text.
QByteArray largeDocument() {
    BackupSnapshot s = backupfixture::snapshot();
    for (int i = 0; i < 4000; ++i) {
        // For i = 255 the id is 100000FF-0000-4000-8000-0000000000FF. Notes start from 0x20000000
        // instead, so no note made here shares an id with a reference made here.
        const std::string ref =
            QString::asprintf("%08X-0000-4000-8000-%012X", 0x10000000 + i, i).toStdString();
        s.references.push_back(
            {ref, "acc", "m" + std::to_string(i) + "@x", std::nullopt, "rfc_message_id", 1000 + i, 2000 + i});
        // Each note belongs to the reference of the same round. Escapes, characters of two and
        // four bytes and a tail of 0 to 299 letters shift where pieces end, so a border can fall
        // inside a character or an escape.
        s.notes.push_back(
            {QString::asprintf("%08X-0000-4000-8000-%012X", 0x20000000 + i, i).toStdString(), ref,
             "Note " + std::to_string(i) + " with \"quotes\", \\, caf\u00e9 \U0001F600 and a\nline " +
                 std::string(static_cast<std::size_t>(i % 300), 'x'),
             1000 + i, 2000 + i});
    }
    return BackupDocument::make(std::move(s), QDateTime::fromSecsSinceEpoch(1'714'555'800, Qt::UTC), "1.0")
        .encoded();
}

// What a read gives: the checked backup, or the error it was refused with.
struct ReadResult {
    std::optional<ValidatedBackup> backup;
    std::optional<Case> error;
    bool operator==(const ReadResult&) const = default;
};

// read must return a ValidatedBackup or throw a BackupError; afterwards just one of the two
// members is set.
template <typename Read>
ReadResult resultOf(const Read& read) {
    ReadResult result;
    try {
        result.backup = read();
    } catch (const BackupError& error) {
        result.error = error.kind();
    }
    return result;
}

// The text handed to the decoder `size` bytes at a time, as a sealed file's chunks are.
ReadResult inPieces(const QByteArray& text, std::size_t size, BackupLimits limits = {}) {
    std::size_t at = 0;
    return resultOf([&] {
        // The callback points data at the next bytes and returns false once there are none. With
        // 10 bytes in pieces of 4 it hands out 4, 4 and 2, then a length of 0. at never passes the
        // text's size, so the subtraction cannot wrap.
        return BackupReader::parsePieces(
            [&](const char*& data, std::size_t& length) {
                length = std::min(size, static_cast<std::size_t>(text.size()) - at);
                data = text.constData() + at;
                at += length;
                return length > 0;
            },
            limits);
    });
}

TEST(BackupReader, RefusesWhatIsNotAnIntactBackup) {
    const QByteArray good = backupfixture::document().encoded();
    const std::vector<RefusalRow> rows = refusalRows();
    for (const auto& row : rows) EXPECT_EQ(parseError(row.bytes), row.error) << row.name;

    // The real checksum in upper case is refused although it would match.
    const qsizetype at = good.indexOf("\"dataSha256\": \"") + 15;
    QByteArray upper = good;
    // at is the first digit of the checksum: the key, colon, space and opening quote before it
    // take 15 characters.
    upper.replace(at, 64, good.mid(at, 64).toUpper());
    EXPECT_EQ(parseError(upper), Case::integrityCheckFailed);
}

TEST(BackupReader, ATextReadInPiecesGivesWhatTheWholeTextGives) {
    QFile format3(test::fixture(QStringLiteral("Backup/format3-backup.json")));
    ASSERT_TRUE(format3.open(QIODevice::ReadOnly));
    std::vector<RefusalRow> rows = refusalRows();
    rows.push_back({"the fixture's backup", backupfixture::document().encoded(), std::nullopt});
    rows.push_back({"a kept older-format backup", format3.readAll(), std::nullopt});
    rows.push_back({"a large backup", largeDocument(), std::nullopt});
    for (const RefusalRow& row : rows) {
        const ReadResult whole = resultOf([&] { return BackupReader::parse(row.bytes, {}); });
        // The whole text's answer is pinned to the table first; otherwise two ways of reading that
        // are wrong alike would agree.
        ASSERT_EQ(whole.error, row.error) << row.name;
        for (const std::size_t size :
             {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(1) << 20}) {
            if (size == 1 && row.bytes.size() > 100'000) continue;  // a byte at a time is for the small ones
            EXPECT_TRUE(inPieces(row.bytes, size) == whole) << row.name << ", pieces of " << size;
        }
    }
    const QByteArray large = largeDocument();
    BackupLimits limits;
    // The limit must count the bytes of all pieces together, since a single piece of 4096 is far
    // below it.
    limits.maxFileBytes = large.size() - 1;
    EXPECT_EQ(inPieces(large, 4096, limits).error, Case::tooLarge);
    limits.maxFileBytes = large.size();
    EXPECT_TRUE(inPieces(large, 4096, limits).backup);
}

TEST(BackupReader, SchemaOneWithoutChecksumIsNotVerified) {
    const auto backup = BackupReader::parse(schemaOne(), {});
    EXPECT_FALSE(backup.integrityVerified);
    EXPECT_EQ(backup.references.front().id, "AAAAAAAA-0000-4000-8000-000000000001");
    EXPECT_EQ(backup.notes.front().id, "BBBBBBBB-0000-4000-8000-000000000001");
    // The text has no trackers, so the reader supplies this one itself.
    ASSERT_EQ(backup.trackers.size(), 1u);
    EXPECT_EQ(backup.trackers.front().name, "Applications");
    EXPECT_FALSE(backup.isFormat2);
}

TEST(BackupReader, SizeLimitIsExact) {
    const QByteArray bytes = backupfixture::document().encoded();
    BackupLimits limits;
    limits.maxFileBytes = bytes.size();
    EXPECT_EQ(parseError(bytes, limits), std::nullopt);
    limits.maxFileBytes = bytes.size() - 1;
    EXPECT_EQ(parseError(bytes, limits), Case::tooLarge);
}

TEST(BackupReader, Keys) {
    // Bytes are written as hex joined by dots: "ab" is 61.62 and "x" is 78. The r form is used
    // when the second argument is there, the f form when only the third is.
    EXPECT_EQ(BackupReader::identityKey("ab", "x", std::nullopt), "r/61.62/78");
    EXPECT_EQ(BackupReader::identityKey(std::nullopt, std::nullopt, "a"), "f//61");
    // The newline becomes a, with no leading zero, and 0xff becomes ff, so bytes are taken as
    // unsigned. The third argument plays no part once the second is given.
    EXPECT_EQ(BackupReader::identityKey("\n", "\xff", "zz"), "r/a/ff");
    EXPECT_TRUE(BackupReader::isDigest(std::string(64, 'f')));
    EXPECT_FALSE(BackupReader::isDigest(std::string(64, 'F')));
    EXPECT_EQ(BackupReader::canonicalId("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"),
              "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    for (const char* bad :
         {"{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}", "aaaaaaaabbbb4ccc8dddeeeeeeeeeeee",
          "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeeg", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeee", ""})
        EXPECT_FALSE(BackupReader::canonicalId(bad)) << bad;
    ValidatedBackup backup;
    backup.references = {
        {"1", "A", {}, {}, "", 0, 0}, {"2", "A", {}, {}, "", 0, 0}, {"3", {}, {}, {}, "", 0, 0}};
    // Account A counts once though two references carry it, and the reference without an account
    // adds nothing.
    EXPECT_EQ(backup.accountCount(), 1);
}

class BackupLoad : public ::testing::Test {
protected:
    QString path(const char* name) { return folder_.path() + u'/' + QString::fromLatin1(name); }
    // A sealed file that only needs its passphrase gives no error either, since it is loaded and
    // not opened.
    std::optional<Case> loadError(const QString& file, BackupLimits limits = {}) {
        try {
            BackupReader::load(file, limits);
            return std::nullopt;
        } catch (const BackupError& error) {
            return error.kind();
        }
    }
    // Replaces an existing file, and out closes on return, so the bytes are written before the
    // caller reads them. ASSERT_TRUE here ends only this helper, not the test.
    void write(const QString& file, const QByteArray& bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    test::TemporaryFolder folder_;
};

TEST_F(BackupLoad, PlainFileWithinTheLimit) {
    const QByteArray bytes = backupfixture::document().encoded();
    write(path("b.json"), bytes);
    BackupLimits limits;
    limits.maxFileBytes = bytes.size();
    EXPECT_EQ(loadError(path("b.json"), limits), std::nullopt);
    EXPECT_TRUE(BackupReader::load(path("b.json"), limits).plaintext.integrityVerified);
    limits.maxFileBytes = bytes.size() - 1;
    EXPECT_EQ(loadError(path("b.json"), limits), Case::tooLarge);
    write(path("empty"), "");
    EXPECT_EQ(loadError(path("empty")), Case::notABackup);
}

TEST_F(BackupLoad, EnvelopeBoundOnSparseFiles) {
    // The bound is the payload limit plus the envelope's own bytes, which grow with the payload:
    // 107 for none, and 269,484,123 - 268,435,456 = 1,048,667 for this limit.
    EXPECT_EQ(BackupReader::envelopeBound(268'435'456), 269'484'123);
    EXPECT_EQ(BackupReader::envelopeBound(0), 107);
    // Within the bound the zeros after the magic are judged as a header: version 0.
    for (const auto& [size, error] :
         {std::pair{269'484'123LL, Case::notABackup}, std::pair{269'484'124LL, Case::tooLarge}}) {
        const QString file = path("sealed");
        write(file, "TBRZSENC");
        // Extends the 8 written bytes with zeros, which take up no disk space where the file
        // system supports holes. The next round's write empties the file again first.
        ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), size), 0);
        EXPECT_EQ(loadError(file), error) << size;
    }
}

TEST_F(BackupLoad, AnEnvelopeWaitsForItsPassphrase) {
    const QByteArray payload = backupfixture::document().encoded();
    SecretBytes passphrase(QStringLiteral("a long passphrase"));
    const QByteArray sealed = BackupEnvelope::seal(payload, passphrase, 14, {600'000, 12}, 600'000);
    write(path("b.tobrenzbackup"), sealed);
    const auto loaded = BackupReader::load(path("b.tobrenzbackup"), BackupLimits{});
    ASSERT_TRUE(loaded.encrypted);
    EXPECT_TRUE(loaded.encrypted->sealed.container.isEmpty())
        << "only the header is read until the passphrase";
    EXPECT_EQ(loaded.encrypted->sealed.payloadLength, payload.size());
    // open goes back to the file, so it must still be in place here.
    EXPECT_TRUE(BackupReader::open(*loaded.encrypted, passphrase, BackupLimits{}).integrityVerified);
    // A reader requires 600,000 rounds whatever the writer chose.
    write(path("weak.tobrenzbackup"), BackupEnvelope::seal(payload, passphrase, 14, {599'999, 12}, 1));
    // 599,999 is one short of the minimum. The last argument to seal falls from 600,000 to 1 so
    // that the writer goes along with it, and load refuses with no passphrase given.
    EXPECT_EQ(loadError(path("weak.tobrenzbackup")), Case::unsupportedEncryption);
}

// The chosen file is read again, a chunk at a time, each time a passphrase is tried; a file
// that is no longer the one chosen is refused as such, and a changed byte the size and time
// don't show is still caught by its chunk.
TEST_F(BackupLoad, ASealedFileIsReadAgainWhenOpenedAndRefusedOnceChanged) {
    const QByteArray payload = largeDocument();
    SecretBytes passphrase(QStringLiteral("a long passphrase"));
    const QByteArray sealed = BackupEnvelope::seal(payload, passphrase, 14, {600'000, 12}, 600'000);
    const QString file = path("b.tobrenzbackup");
    const auto opened = [&](const BackupReader::SealedFile& chosen, const SecretBytes& secret) {
        return resultOf([&] { return BackupReader::open(chosen, secret, BackupLimits{}); });
    };
    const ReadResult expected = resultOf([&] { return BackupReader::parse(payload, {}); });
    ASSERT_TRUE(expected.backup);

    write(file, sealed);
    const auto chosen = BackupReader::load(file, BackupLimits{}).encrypted;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(opened(*chosen, SecretBytes(QStringLiteral("not the passphrase"))).error,
              Case::wrongPassphrase);
    EXPECT_TRUE(opened(*chosen, passphrase) == expected) << "the same choice opens after a wrong try";

    // In place, keeping the file's size and modification time.
    const auto changeInPlace = [&](qsizetype at) {
        struct stat before{};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        out.seek(at);
        // Flips the lowest bit, so the byte is sure to differ from the sealed one while the size
        // stays.
        const char flipped = static_cast<char>(sealed[at] ^ 1);
        out.write(&flipped, 1);
        // Closing flushes the buffered byte. If that came after the times were put back, the write
        // would change them again.
        out.close();
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    struct Row {
        const char* name;
        std::function<void()> change;
        std::optional<Case> error;  // none: it opens as chosen
    };
    // The last two rows keep size and times. A changed header byte is still seen as another file,
    // so the header is compared as well; a byte near the end shows only when its chunk is read.
    const std::vector<Row> rows = {
        // FAT, exFAT and some network mounts number a file afresh once it leaves the cache;
        // a copy kept with its times is the same file too.
        {"the same bytes under a new inode",
         [&] {
             struct stat before{};
             ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
             write(path("copy"), sealed);
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("copy")).constData(), times, 0), 0);
             // The rename puts the copy under the chosen name in one step, so path, size, times
             // and bytes agree while the inode is another.
             ASSERT_EQ(
                 ::rename(QFile::encodeName(path("copy")).constData(), QFile::encodeName(file).constData()),
                 0);
         },
         std::nullopt},
        {"removed", [&] { QFile::remove(file); }, Case::changedSinceChosen},
        {"another backup put in its place",
         [&] {
             write(path("other"), BackupEnvelope::seal(backupfixture::document().encoded(), passphrase, 14,
                                                       {600'000, 12}, 600'000));
             ASSERT_EQ(
                 ::rename(QFile::encodeName(path("other")).constData(), QFile::encodeName(file).constData()),
                 0);
         },
         Case::changedSinceChosen},
        {"cut short",
         [&] { ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), sealed.size() - 1), 0); },
         Case::changedSinceChosen},
        {"grown",
         [&] {
             QFile out(file);
             ASSERT_TRUE(out.open(QIODevice::Append));
             out.write("x", 1);
         },
         Case::changedSinceChosen},
        {"a header byte changed", [&] { changeInPlace(20); }, Case::changedSinceChosen},
        {"a byte of the last chunk changed", [&] { changeInPlace(sealed.size() - 20); },
         Case::encryptedFileDamaged},
    };
    for (const Row& row : rows) {
        // The order matters: a fresh intact file undoes the previous row, load records the choice,
        // and only then does the change happen.
        write(file, sealed);
        const auto again = BackupReader::load(file, BackupLimits{}).encrypted;
        ASSERT_TRUE(again) << row.name;
        row.change();
        const ReadResult result = opened(*again, passphrase);
        EXPECT_EQ(result.error, row.error) << row.name;
        if (!row.error) EXPECT_TRUE(result == expected) << row.name;
    }
}

TEST_F(BackupLoad, OnlyRegularFilesAreRead) {
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO to read normally blocks until a writer appears, so a reader that opened it
    // plainly would hang the test here.
    EXPECT_EQ(loadError(fifo), Case::cannotRead);  // at once, without waiting for a writer
    EXPECT_EQ(loadError(folder_.path()), Case::cannotRead);
    EXPECT_EQ(loadError(path("missing")), Case::cannotRead);
}

TEST(BackupReadBounded, ReadsUpToTheLimitAndNoMore) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Six bytes fit in the pipe's buffer, so the write needs no reader running. Closing this end
    // afterwards gives the reader its end of file; left open, the read could wait for more.
    ASSERT_EQ(::write(fds[1], "abcdef", 6), 6);
    ::close(fds[1]);
    EXPECT_EQ(BackupReader::readBounded(fds[0], 6), "abcdef");
    ::close(fds[0]);
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "abcdefg", 7), 7);
    ::close(fds[1]);
    // One byte over the limit must throw, not return the first six bytes.
    EXPECT_THROW(BackupReader::readBounded(fds[0], 6), BackupError);
    ::close(fds[0]);
    // One more than this limit does not fit in 64 bits, so reading up to limit plus one would
    // overflow; the limit itself is refused. Descriptor 0 is standard input, where a read could
    // wait for typing.
    EXPECT_THROW(BackupReader::readBounded(0, std::numeric_limits<std::int64_t>::max()), BackupError);
}

}  // namespace
}  // namespace vantel
