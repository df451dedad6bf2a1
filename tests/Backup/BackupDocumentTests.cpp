/*
 * Checks the backup document in both directions: snapshots and a fixture are turned into JSON text
 * whose bytes, key order and checksum are compared, and the text is decoded and compared with what
 * went in. Hand-written JSON goes through withData, which wraps a data object in a valid top
 * object so that a case can spoil one part at a time. decodeBackup, which gives header and
 * document together, is held to the results of the two separate decoders. Timestamps and error
 * texts are checked on their own, and the tests share no state.
 */
#include "Backup/BackupDecoding.h"
#include "Backup/BackupDocument.h"
#include "Backup/BackupError.h"
#include "BackupFixture.h"
#include "Notes/Database/SQLiteError.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vantel {
namespace {

using json = nlohmann::json;

TEST(BackupDocument, EmptyDatabaseWritesAllKeysSortedWithChecksum) {
    const auto document =
        BackupDocument::make({}, QDateTime::fromSecsSinceEpoch(1'714'555'800, Qt::UTC), "dev");
    EXPECT_EQ(document.exportedAt, "2024-05-01T09:30:00Z");
    const QByteArray bytes = document.encoded();
    // Encoding twice must give the same bytes, so nothing in the text may depend on the moment of
    // writing; the export time was fixed when the document was made.
    EXPECT_EQ(bytes, document.encoded());
    const json parsed = json::parse(bytes.toStdString());
    std::vector<std::string> top;
    for (const auto& [key, value] : parsed.items()) top.push_back(key);
    // nlohmann's json object keeps its keys sorted whatever order the text has, so this checks
    // which names exist. Their order in the text is checked on the raw bytes further down.
    EXPECT_EQ(top, (std::vector<std::string>{"appVersion", "data", "dataSha256", "exportedAt", "format",
                                             "schemaVersion"}));
    // The 34 record lists and reminders make 35 keys. An empty list is written as [] and not left
    // out, so a reader can tell it from a missing section.
    EXPECT_EQ(parsed["data"].size(), 35u);
    for (const auto& [key, value] : parsed["data"].items()) EXPECT_EQ(value, json::array()) << key;
    EXPECT_EQ(parsed["dataSha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(parsed["schemaVersion"], 14);
    EXPECT_EQ(parsed["format"], "com.tobrenz.backup");
    // Keys appear in sorted order in the text itself.
    EXPECT_LT(bytes.indexOf("\"appVersion\""), bytes.indexOf("\"data\""));
    // The names part at their sixth letter, and 'I' sorts before 's'.
    EXPECT_LT(bytes.indexOf("\"chainItems\""), bytes.indexOf("\"chains\""));
}

TEST(BackupDocument, WriterKeepsSlashesOmitsAbsentValuesAndEscapesControls) {
    BackupSnapshot s;
    s.references = {{"A", std::nullopt, "a/b", std::nullopt, "rfc_message_id", 0, 0}};
    // The length 5 is needed because the text starts with a zero byte, which would otherwise end
    // it at once. The five bytes are zero, x, newline, quote and backslash, and 0x7f follows them.
    s.notes = {{"N", "A", std::string("\0x\n\"\\", 5) + "\x7f", 0, 0}};
    const QByteArray bytes = BackupDocument::make(s, QDateTime::currentDateTimeUtc(), "1").encoded();
    EXPECT_TRUE(bytes.contains("\"a/b\""));
    // Searching the whole text works because no value in this snapshot contains the word null. The
    // one reference has no account key, so the next check can search for the key's name in the
    // same way.
    EXPECT_FALSE(bytes.contains("null"));
    EXPECT_FALSE(bytes.contains("accountKey"));
    // A raw literal, so the backslashes are those of the JSON text. It stops before the 0x7f,
    // which is covered by comparing the decoded notes below.
    EXPECT_TRUE(bytes.contains(R"("\u0000x\n\"\\)"));
    const auto decoded = decodeBackupDocument(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->data.notes, s.notes);
    EXPECT_EQ(decoded->data.emailReferences, s.references);
}

TEST(BackupDocument, FullDocumentDecodesToItself) {
    auto document = backupfixture::document();
    const auto decoded = decodeBackupDocument(document.encoded());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->dataSha256);
    // The decoded document carries the checksum that was written into the text. Taking it over
    // lets one comparison cover the other fields, but it also means that this test does not check
    // the digest's value.
    document.dataSha256 = decoded->dataSha256;
    EXPECT_EQ(*decoded, document);
}

// The text encoded in pieces is the whole text, byte for byte, wherever a piece ends (in
// a key, an escape, a long note).
TEST(BackupDocument, EncodedInPiecesIsTheWholeText) {
    auto document = backupfixture::document();
    // The note is far longer than the small pieces and ends in characters that need an escape, a
    // two-byte character and a slash, so that piece ends can fall in awkward places.
    document.data.notes.front().content = std::string(70'000, 'n') + "\"\\\n\u00e9/";
    const QByteArray whole = document.encoded();
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        QByteArray joined;
        int pieces = 0;
        document.encode(
            [&](const char* data, std::size_t size) {
                // The bytes are copied before the callback returns, so the test asks nothing of
                // how long the pointer stays valid.
                joined.append(data, static_cast<qsizetype>(size));
                ++pieces;
            },
            piece);
        EXPECT_EQ(joined, whole) << piece;
        // Joining alone would also pass if the text came in one call. The count shows that it was
        // split; at 1 << 20 bytes the text may fit in one piece, so nothing is asked there.
        if (piece < 70'000) EXPECT_GT(pieces, 2) << piece;
    }
}

// Both arguments are pasted in as they are, so a case can pass broken or mistyped JSON. The second
// one replaces the version as well as adding keys, so a caller that adds a key has to repeat
// schemaVersion. No checksum is written unless the caller puts one there.
QByteArray withData(const std::string& data, const std::string& top = R"("schemaVersion": 14)") {
    return QByteArray::fromStdString(
        R"({"format": "com.tobrenz.backup", "exportedAt": "2024-05-01T09:30:00Z", )"
        R"("appVersion": "1", )" +
        top + R"(, "data": )" + data + "}");
}

// A missing section and a null one both read as an absent optional, while [] reads as a present
// empty list. The difference matters because presence alone decides the format questions asked
// below.
TEST(BackupDocument, OptionalSectionsAbsentNullAndEmptyDiffer) {
    const auto absent = decodeBackupDocument(withData(R"({"emailReferences": [], "notes": []})"));
    const auto null =
        decodeBackupDocument(withData(R"({"emailReferences": [], "notes": [], "trackers": null})"));
    const auto empty =
        decodeBackupDocument(withData(R"({"emailReferences": [], "notes": [], "trackers": []})"));
    ASSERT_TRUE(absent && null && empty);
    EXPECT_FALSE(absent->data.trackers);
    EXPECT_EQ(absent->data, null->data);
    EXPECT_NE(absent->data, empty->data);

    struct Case {
        const char* key;
        bool extended, format8, format11;
    };
    // Each of the three sections is given as an empty list and must turn on its own question and
    // leave the other two off: noteTags answers for isExtended, companyNotes for hasFormat8Arrays
    // and itemEvents for hasFormat11Data.
    for (const Case c : {Case{"noteTags", true, false, false}, Case{"companyNotes", false, true, false},
                         Case{"itemEvents", false, false, true}}) {
        const auto d = decodeBackupDocument(
            withData(std::string(R"({"emailReferences": [], "notes": [], ")") + c.key + R"(": []})"));
        ASSERT_TRUE(d) << c.key;
        EXPECT_EQ(d->data.isExtended(), c.extended) << c.key;
        EXPECT_EQ(d->data.hasFormat8Arrays(), c.format8) << c.key;
        EXPECT_EQ(d->data.hasFormat11Data(), c.format11) << c.key;
    }
    EXPECT_FALSE(absent->data.isExtended() || absent->data.hasFormat8Arrays() ||
                 absent->data.hasFormat11Data());

    BackupDocument::Payload fields;
    // Here the question is about fields inside a record, not about a list. ends is present with
    // the value 0, and a present 0 counts; once it is reset, the same list no longer does.
    fields.customStages = {{BackupCustomStage{"S", "n", std::nullopt, 0, 0, std::nullopt, 0}}};
    EXPECT_TRUE(fields.hasFormat9Fields());
    fields.customStages->front().ends.reset();
    EXPECT_FALSE(fields.hasFormat9Fields());
}

TEST(BackupDocument, StrictDecoding) {
    // base leaves the notes list open and note leaves its record open, so a case can add keys
    // before closing. The plain case adds "}]}" to close the record, the list and the data object.
    const std::string base = R"({"emailReferences": [], "notes": [)";
    const std::string note =
        R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": 1, "updatedAt": 2)";
    struct Case {
        const char* name;
        QByteArray bytes;
        bool decodes;
    };
    // Unknown keys are skipped at the top, in data and in a record, but a known key must have its
    // exact type. Integers must be written without fraction or exponent and fit in 64 bits:
    // 9223372036854775807 passes and 9223372036854775808, one more, is refused. A flag such as
    // nameIsCustom is a number, so true is refused.
    const std::vector<Case> cases = {
        {"plain", withData(base + note + "}]}"), true},
        {"unknown keys skipped at every level",
         withData(base + note + R"(, "extra": {"deep": [1, {"x": null}]}}], "future": [[]]})",
                  R"("schemaVersion": 14, "more": {"a": 1})"),
         true},
        {"reserved values of any kind",
         withData(R"({"emailReferences": [], "notes": [], "reminders": [1, "x", {}, [2]]})"), true},
        {"reserved as object", withData(R"({"emailReferences": [], "notes": [], "reminders": {}})"), false},
        {"missing notes", withData(R"({"emailReferences": []})"), false},
        {"missing references", withData(R"({"notes": []})"), false},
        {"null notes", withData(R"({"emailReferences": [], "notes": null})"), false},
        {"version as text", withData(R"({"emailReferences": [], "notes": []})", R"("schemaVersion": "14")"),
         false},
        {"fraction",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": 1.0, "updatedAt": 2}]})"),
         false},
        {"exponent",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": 1e3, "updatedAt": 2}]})"),
         false},
        {"above int64",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": 9223372036854775808, "updatedAt": 2}]})"),
         false},
        {"below int64",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": -9223372036854775809, "updatedAt": 2}]})"),
         false},
        {"int64 extremes",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": 9223372036854775807, "updatedAt": -9223372036854775808}]})"),
         true},
        {"time as digits",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": "c", "createdAt": "1", "updatedAt": 2}]})"),
         false},
        {"required null",
         withData(
             base +
             R"({"id": "N", "emailReferenceId": "R", "content": null, "createdAt": 1, "updatedAt": 2}]})"),
         false},
        {"required missing",
         withData(base + R"({"id": "N", "emailReferenceId": "R", "createdAt": 1, "updatedAt": 2}]})"), false},
        {"number for text",
         withData(base +
                  R"({"id": 5, "emailReferenceId": "R", "content": "c", "createdAt": 1, "updatedAt": 2}]})"),
         false},
        {"nested record value",
         withData(base +
                  R"({"id": "N", "emailReferenceId": "R", "content": {}, "createdAt": 1, "updatedAt": 2}]})"),
         false},
        {"record not an object", withData(base + "5]}"), false},
        {"asks as array", withData(R"({"emailReferences": [], "notes": [], "applications": [{"asks": []}]})"),
         false},
        {"boolean flag",
         withData(
             R"({"emailReferences": [], "notes": [], "threads": [{"id": "T", "name": "n", "nameIsCustom": true, "createdAt": 1, "updatedAt": 1}]})"),
         false},
    };
    // One comparison serves both kinds of case, and the name tells a failing row from the others
    // in the log.
    for (const auto& c : cases) EXPECT_EQ(decodeBackupDocument(c.bytes).has_value(), c.decodes) << c.name;

    // An optional key missing or null reads the same, and is left out when written back.
    const auto missing = decodeBackupDocument(withData(
        R"({"emailReferences": [{"id": "R", "identityMethod": "m", "createdAt": 1, "updatedAt": 1}], "notes": []})"));
    const auto null = decodeBackupDocument(withData(
        R"({"emailReferences": [{"id": "R", "accountKey": null, "identityMethod": "m", "createdAt": 1, "updatedAt": 1}], "notes": []})"));
    // Both must have decoded before they are dereferenced, as reading an empty optional is
    // undefined.
    ASSERT_TRUE(missing && null);
    EXPECT_EQ(missing->data, null->data);
    EXPECT_FALSE(missing->encoded().contains("accountKey"));
}

// The one-pass decode gives exactly what the header and document decodes give alone,
// also where the document refuses early and the header still reads on to the end.
void expectOnePassAgrees(const QByteArray& bytes, const std::string& name) {
    const DecodedBackup both = decodeBackup(bytes);
    const auto header = decodeBackupHeader(bytes);
    // If one way has a header and the other has none, stopping here keeps the lines below from
    // reading an empty optional.
    ASSERT_EQ(both.header.has_value(), header.has_value()) << name;
    if (header) {
        EXPECT_EQ(both.header->format, header->format) << name;
        EXPECT_EQ(both.header->schemaVersion, header->schemaVersion) << name;
        EXPECT_EQ(both.header->checksum, header->checksum) << name;
        EXPECT_EQ(both.header->checksumText, header->checksumText) << name;
    }
    // Outside the header check, so the documents are compared even where no header could be read;
    // two empty optionals are equal.
    EXPECT_EQ(both.document, decodeBackupDocument(bytes)) << name;
}

TEST(BackupDocument, OnePassDecodeAgreesWithSeparateDecodes) {
    const std::string lists = R"({"emailReferences": [], "notes": []})";
    // The brackets stand under an unknown key, so the depth limit has to hold in values that are
    // skipped as well as in those that are kept.
    const auto nested = [&](int depth) {
        return withData(R"({"emailReferences": [], "notes": [], "x": )" + std::string(depth, '[') +
                        std::string(depth, ']') + "}");
    };
    // The rows carry no expected verdict, since agreement is the whole test. They cover a full
    // document, a refusal in the middle, nesting past the limit, text after the end, a missing
    // last brace, and input that is no object or no JSON.
    const std::vector<std::pair<std::string, QByteArray>> cases = {
        {"full document", backupfixture::document().encoded()},
        {"document refused, header after it",
         withData(R"({"notes": 5})", R"("schemaVersion": 14, "dataSha256": "ab")")},
        {"checksum of the wrong type", withData(lists, R"("schemaVersion": 14, "dataSha256": 7)")},
        {"future version", withData(lists, R"("schemaVersion": 99)")},
        {"31 deep", nested(31)},
        {"100,000 deep", nested(100000)},
        {"trailing text", withData(lists) + " x"},
        {"cut short", withData(lists).chopped(1)},
        {"array at the top", "[1, 2]"},
        {"not JSON", "not json"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) expectOnePassAgrees(bytes, name);
}

TEST(BackupDocument, NestingDeeperThan32IsRefusedWithoutCrashing) {
    const auto nested = [](int depth) {
        return withData(R"({"emailReferences": [], "notes": [], "x": )" + std::string(depth, '[') +
                        std::string(depth, ']') + "}");
    };
    EXPECT_TRUE(decodeBackupDocument(nested(30)));  // with the top object and data: 32 deep
    EXPECT_FALSE(decodeBackupDocument(nested(31)));
    // A reader that called itself once for each level could run out of stack here, so the refusal
    // has to come at the limit and not after reading to the bottom.
    EXPECT_FALSE(decodeBackupDocument(nested(100000)));
}

// A time needs the T, a zone and a real date. 11:30 at +02:00 is the same moment as 09:30Z, and
// .250 adds 250 milliseconds. A time without a zone, 30 February and hour 24 are refused instead
// of being moved to a nearby time.
TEST(BackupDocument, Timestamps) {
    struct Case {
        const char* text;
        std::optional<qint64> ms;
    };
    for (const Case c :
         {Case{"2024-05-01T09:30:00Z", 1'714'555'800'000},
          Case{"2024-05-01T11:30:00+02:00", 1'714'555'800'000},
          Case{"2024-05-01T09:30:00.250Z", 1'714'555'800'250}, Case{"2024-05-01T09:30:00", std::nullopt},
          Case{"2024-05-01 09:30:00Z", std::nullopt}, Case{"2024-05-01", std::nullopt},
          Case{"2024-02-30T09:30:00Z", std::nullopt}, Case{"2024-05-01T24:00:00Z", std::nullopt}}) {
        const auto parsed = BackupDocument::parseTimestamp(QString::fromLatin1(c.text));
        // Comparing optionals lets refused and accepted texts share one line, and comparing
        // milliseconds checks the moment without regard to the zone it was written in.
        EXPECT_EQ(parsed ? std::optional<qint64>(parsed->toMSecsSinceEpoch()) : std::nullopt, c.ms) << c.text;
    }
}

TEST(BackupError, MessagesAndConversion) {
    EXPECT_EQ(BackupError(BackupError::Case::tooLarge).message(),
              "The file is too large to be a Vantel backup.");
    // The detail is put after a fixed beginning and brings its own full stop, so a caller must
    // write it as the end of a sentence.
    EXPECT_EQ(BackupError::invalid("the app version is not valid.").message(),
              "The backup file is not valid: the app version is not valid.");
    // 15 is one above the version 14 that the writer puts in its documents.
    EXPECT_EQ(BackupError::unsupportedFutureVersion(15).message(),
              "This backup was made by a newer version of Vantel (format 15). Update Vantel to restore it.");
    EXPECT_EQ(BackupError::database(5).message(), "The notes database reported an error (code 5).");
    // The conversion goes by the type of the exception: an unrelated one becomes cannotWrite, a
    // SQLiteError keeps its code, and a BackupError comes through unchanged.
    EXPECT_EQ(BackupError::from(std::runtime_error("x")), BackupError(BackupError::Case::cannotWrite));
    EXPECT_EQ(BackupError::from(SQLiteError(19, "constraint")), BackupError::database(19));
    EXPECT_EQ(BackupError::from(BackupError(BackupError::Case::malformed)),
              BackupError(BackupError::Case::malformed));
}

TEST(BackupDocument, WritesTheTextByteForByte) {
    // Indentation, key order inside records, absent optionals, numbers at the int64 ends,
    // and the checksum over the records.
    BackupSnapshot s;
    // The lowest int64 is written as a subtraction because 9223372036854775808 does not fit in a
    // signed 64-bit literal before the minus sign is applied.
    s.references = {{"R1", "acct", "m@x", std::nullopt, "rfc_message_id", -9'223'372'036'854'775'807 - 1, 0},
                    {"R2", "acct", std::nullopt, std::string(3, 'f'), "composite_fingerprint", 7,
                     9'223'372'036'854'775'807}};
    s.notes = {{"N1", "R1", "line\nnext", 1, 2}};
    s.emailLabels = {{BackupEmailLabel{"R1", "t", std::nullopt, 5, 6}}};
    const QByteArray bytes =
        BackupDocument::make(s, QDateTime::fromSecsSinceEpoch(0, Qt::UTC), "1").encoded();
    // Keys are sorted by byte, so noteVersions stands before notes, as 'V' is less than 's';
    // records keep the order they were given. R1 has no fallbackFingerprint and R2 no messageId,
    // since both are absent there. In the raw literal \n is the two characters of the escape, and
    // the text ends with a newline after the last brace. Changing a record above changes the
    // digest too.
    EXPECT_EQ(bytes.toStdString(), R"({
  "appVersion": "1",
  "data": {
    "applicationAliases": [],
    "applicationEmails": [],
    "applicationIgnored": [],
    "applications": [],
    "chainItems": [],
    "chains": [],
    "companyNotes": [],
    "customStages": [],
    "emailLabels": [
      {
        "emailReferenceId": "R1",
        "mailDate": 5,
        "title": "t",
        "updatedAt": 6
      }
    ],
    "emailPins": [],
    "emailReferences": [
      {
        "accountKey": "acct",
        "createdAt": -9223372036854775808,
        "id": "R1",
        "identityMethod": "rfc_message_id",
        "messageId": "m@x",
        "updatedAt": 0
      },
      {
        "accountKey": "acct",
        "createdAt": 7,
        "fallbackFingerprint": "fff",
        "id": "R2",
        "identityMethod": "composite_fingerprint",
        "updatedAt": 9223372036854775807
      }
    ],
    "emailReminders": [],
    "emailStatus": [],
    "emailTags": [],
    "emailViews": [],
    "followUpReminders": [],
    "itemChecklist": [],
    "itemEvents": [],
    "itemFieldValues": [],
    "noteAttachments": [],
    "noteStatus": [],
    "noteTags": [],
    "noteTemplates": [],
    "noteVersions": [],
    "notes": [
      {
        "content": "line\nnext",
        "createdAt": 1,
        "emailReferenceId": "R1",
        "id": "N1",
        "updatedAt": 2
      }
    ],
    "personCards": [],
    "reminders": [],
    "replySnippets": [],
    "savedViews": [],
    "tags": [],
    "threadAliases": [],
    "threadItems": [],
    "threads": [],
    "trackerFields": [],
    "trackers": []
  },
  "dataSha256": "de793a2290276cfb09a58968d16cf48d0a16c6fa35fb72724c2b1aba148dc395",
  "exportedAt": "1970-01-01T00:00:00Z",
  "format": "com.tobrenz.backup",
  "schemaVersion": 14
}
)");
}

}  // namespace
}  // namespace vantel
