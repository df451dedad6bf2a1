/*
 * Pins the text in which a saved view's definition is stored, and the checks on the way in and
 * out. Encoding validates the definition and writes compact JSON with sorted keys; decoding checks
 * the size before it parses, then the version and the fields, and returns either a supported
 * definition or the number of a newer version. Refusals arrive as exceptions, which encodeError
 * and decodeError turn into optional values so that tables can compare them. The last test sends
 * generated definitions through both directions.
 */
#include "Notes/SavedViews/SavedViewCoding.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantel;
using namespace Qt::StringLiterals;

namespace {

using Def = SavedViewDefinition;
using Error = SavedViewDefinitionError;
using Case = Error::Case;

QUuid tag(int n) {
    return QUuid::fromString(u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QLatin1Char('0')));
}

// Ids run from tag(1) to tag(count) without a repeat, so a list that is too long fails on its
// length and not on a repeated tag.
QList<QUuid> tags(int count) {
    QList<QUuid> ids;
    for (int i = 0; i < count; ++i) ids.append(tag(i + 1));
    return ids;
}

std::optional<Error> encodeError(const Def& definition) {
    try {
        SavedViewCoding::encode(definition);
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// The decoded content is dropped, so a row expecting nullopt proves that the text is accepted, but
// not what was read from it.
std::optional<Error> decodeError(const QString& text) {
    try {
        SavedViewCoding::decode(text);
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// Gives the inside of a JSON array without the brackets, so a row can join two lists to get a
// repeated id.
QString tagList(int count) {
    QStringList texts;
    for (const QUuid& id : tags(count)) texts.append(u"\"%1\""_s.arg(id.toString(QUuid::WithoutBraces)));
    return texts.join(u',');
}

}  // namespace

// The stored form must never change: these texts live in databases and backups.
TEST(SavedViewCoding, PinnedTexts) {
    const QString empty = SavedViewCoding::encode(Def{});
    // Keys are in alphabetical order without spaces, and default values are written out too. Only
    // withinDays is left out when unset, which also makes this version 1.
    EXPECT_EQ(empty, R"({"due":"any","statuses":[],"tagMatch":"any","tags":[],"text":"","version":1})");
    EXPECT_EQ(empty.toUtf8().size(), 76);

    Def full;
    full.text = u"a/b"_s;
    full.tagMatch = Def::TagMatch::all;
    full.statuses = {Def::StatusFilter::noStatus, Def::StatusFilter::open};
    full.due = Def::DueFilter::today;
    full.withinDays = 30;
    const QString text = SavedViewCoding::encode(full);
    // Statuses went in as noStatus, open and come out as open, noStatus: neither insertion nor
    // alphabetical order, but the order of the cases. The slash isn't escaped, and withinDays
    // makes this version 2.
    EXPECT_EQ(
        text,
        R"({"due":"today","statuses":["open","noStatus"],"tagMatch":"all","tags":[],"text":"a/b","version":2,"withinDays":30})");
    EXPECT_EQ(text.toUtf8().size(), 114);
    EXPECT_EQ(SavedViewCoding::decode(text), SavedViewContent::supported(full));

    // Non-ASCII as UTF-8, quotes and backslashes escaped, upper-case ids, statuses in case order.
    Def other;
    other.text = u"caf\u00e9 \"x\" \\ \U0001F600"_s;
    other.tagIDs = {QUuid::fromString(u"abcdef01-2345-4678-9abc-def012345678"_s)};
    other.statuses = {Def::StatusFilter::done, Def::StatusFilter::open};
    EXPECT_EQ(SavedViewCoding::encode(other),
              u"{\"due\":\"any\",\"statuses\":[\"open\",\"done\"],\"tagMatch\":\"any\","
              u"\"tags\":[\"ABCDEF01-2345-4678-9ABC-DEF012345678\"],"
              u"\"text\":\"caf\u00e9 \\\"x\\\" \\\\ \U0001F600\",\"version\":1}"_s);
}

TEST(SavedViewCoding, ValidationLimits) {
    struct Row {
        const char* name;
        Def definition;
        std::optional<Error> error;
    };
    auto with = [](auto change) {
        Def definition;
        change(definition);
        return definition;
    };
    // The rows sit on both sides of the limits: 200 and 201 scalars, 20 and 21 tags, 0, 1, 3650
    // and 3651 days. Control characters are refused, including U+007F and U+0085, while U+00A0,
    // just past the control range, passes. A day count out of range names its field; text and tag
    // errors have cases of their own.
    const Row rows[] = {
        {"200 scalars", with([](Def& d) { d.text = QString(200, u'x'); }), std::nullopt},
        {"201 scalars", with([](Def& d) { d.text = QString(201, u'x'); }), Error(Case::textTooLong)},
        // 100 emoji are 200 UTF-16 units but only 100 scalars; 67 three-scalar flags pass 200.
        {"100 emoji", with([](Def& d) { d.text = u"\U0001F600"_s.repeated(100); }), std::nullopt},
        {"201 scalars of emoji parts",
         with([](Def& d) { d.text = u"\U0001F1E9\U0001F1EA\u200D"_s.repeated(67); }),
         Error(Case::textTooLong)},
        {"tab", with([](Def& d) { d.text = u"a\tb"_s; }), Error(Case::invalidText)},
        {"line break", with([](Def& d) { d.text = u"a\nb"_s; }), Error(Case::invalidText)},
        {"delete", with([](Def& d) { d.text = u"a\u007f"_s; }), Error(Case::invalidText)},
        {"U+0085", with([](Def& d) { d.text = u"a\u0085"_s; }), Error(Case::invalidText)},
        {"U+00A0", with([](Def& d) { d.text = u"a\u00a0b"_s; }), std::nullopt},
        {"20 tags", with([](Def& d) { d.tagIDs = tags(20); }), std::nullopt},
        {"21 tags", with([](Def& d) { d.tagIDs = tags(21); }), Error(Case::tooManyTags)},
        {"repeated tag", with([](Def& d) { d.tagIDs = {tag(1), tag(2), tag(1)}; }), Error(Case::repeatedTag)},
        {"1 day", with([](Def& d) { d.withinDays = 1; }), std::nullopt},
        {"3650 days", with([](Def& d) { d.withinDays = 3650; }), std::nullopt},
        {"0 days", with([](Def& d) { d.withinDays = 0; }), Error::invalidValue(u"withinDays"_s)},
        {"-1 days", with([](Def& d) { d.withinDays = -1; }), Error::invalidValue(u"withinDays"_s)},
        {"3651 days", with([](Def& d) { d.withinDays = 3651; }), Error::invalidValue(u"withinDays"_s)},
        // The first failing check wins.
        {"long text before tags", with([](Def& d) {
             d.text = QString(201, u'x');
             d.tagIDs = tags(21);
         }),
         Error(Case::textTooLong)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(encodeError(row.definition), row.error) << row.name;
        // A refused definition has no text to decode, and encoding it again below would throw out
        // of the test.
        if (row.error) continue;
        // What passes must come back equal.
        EXPECT_EQ(SavedViewCoding::decode(SavedViewCoding::encode(row.definition)),
                  SavedViewContent::supported(row.definition))
            << row.name;
    }
}

TEST(SavedViewCoding, VersionFollowsWithinDays) {
    Def definition;
    // Decoding refuses withinDays in a version 1 text as an unknown field, so the version has to
    // rise exactly when the value is set.
    EXPECT_FALSE(SavedViewCoding::encode(definition).contains(u"withinDays"_s));
    definition.withinDays = 7;
    EXPECT_TRUE(SavedViewCoding::encode(definition).endsWith(uR"("version":2,"withinDays":7})"_s));
}

TEST(SavedViewCoding, DecodingTable) {
    // The five fields other than version and withinDays, without braces, so rows can build whole
    // documents around them.
    const QString base = uR"("due":"any","statuses":[],"tagMatch":"any","tags":[],"text":"")"_s;
    // extra has to bring its own leading comma. Without it the text is 76 ASCII characters, so
    // padding it to 4096 bytes takes 4020 spaces.
    auto v1 = [&](const QString& extra = {}) { return u"{"_s + base + u",\"version\":1"_s + extra + u"}"_s; };
    // QString::replace leaves the text alone when from isn't found, so from has to match the v1
    // text to the letter; otherwise the row would test the plain valid document.
    auto replaced = [&](const QString& from, const QString& to) { return v1().replace(from, to); };
    struct Row {
        const char* name;
        QString text;
        std::optional<Error> error;
    };
    // A wrong JSON type, a missing field or a version below 1 is malformed, though a missing
    // version has its own error; a bad enum name, id or day count is invalidValue with the field's
    // name. Enum names are matched with their case, so Any and Open are refused. Unknown fields
    // are reported in sorted order: alpha comes before withinDays and zeta, and capital Any before
    // withinDays. A 50-character name is cut to 40. As a version, 1.0 doesn't count as an integer.
    const Row rows[] = {
        {"valid v1", v1(), std::nullopt},
        {"valid v2", u"{"_s + base + uR"(,"version":2,"withinDays":3650})"_s, std::nullopt},
        // White space counts: the limit is on the stored bytes, checked before parsing.
        {"4096 bytes", v1() + QString(4096 - v1().size(), u' '), std::nullopt},
        {"4097 bytes", v1() + QString(4097 - v1().size(), u' '), Error(Case::tooLarge)},
        {"4097 non-JSON bytes", QString(4097, u'x'), Error(Case::tooLarge)},
        {"4098 bytes in 2049 characters", QString(2049, u'\u00e9'), Error(Case::tooLarge)},
        {"not JSON", u"{\"version\":1"_s, Error(Case::malformed)},
        {"empty", u""_s, Error(Case::malformed)},
        {"array", u"[1]"_s, Error(Case::malformed)},
        {"string fragment", u"\"version\""_s, Error(Case::malformed)},
        {"no version", u"{"_s + base + u"}"_s, Error(Case::missingVersion)},
        {"version string", replaced(u"\"version\":1"_s, u"\"version\":\"1\""_s), Error(Case::malformed)},
        {"version fraction", replaced(u"\"version\":1"_s, u"\"version\":1.0"_s), Error(Case::malformed)},
        {"version true", replaced(u"\"version\":1"_s, u"\"version\":true"_s), Error(Case::malformed)},
        {"version null", replaced(u"\"version\":1"_s, u"\"version\":null"_s), Error(Case::malformed)},
        {"version 0", replaced(u"\"version\":1"_s, u"\"version\":0"_s), Error(Case::malformed)},
        {"version -1", replaced(u"\"version\":1"_s, u"\"version\":-1"_s), Error(Case::malformed)},
        {"v2 without withinDays", replaced(u"\"version\":1"_s, u"\"version\":2"_s), Error(Case::malformed)},
        {"v1 with withinDays", v1(u",\"withinDays\":3"_s), Error::unknownField(u"withinDays"_s)},
        {"first unknown sorted", v1(u",\"zeta\":1,\"alpha\":2,\"withinDays\":3"_s),
         Error::unknownField(u"alpha"_s)},
        {"unknown before withinDays", v1(u",\"withinDays\":3,\"Any\":1"_s), Error::unknownField(u"Any"_s)},
        {"unknown cut to 40", v1(u",\""_s + QString(50, u'k') + u"\":1"_s),
         Error::unknownField(QString(40, u'k'))},
        {"text missing", replaced(u",\"text\":\"\""_s, u""_s), Error(Case::malformed)},
        {"text null", replaced(u"\"text\":\"\""_s, u"\"text\":null"_s), Error(Case::malformed)},
        {"tags not strings", replaced(u"\"tags\":[]"_s, u"\"tags\":[1]"_s), Error(Case::malformed)},
        {"statuses not array", replaced(u"\"statuses\":[]"_s, u"\"statuses\":\"open\""_s),
         Error(Case::malformed)},
        {"withinDays fraction", u"{"_s + base + uR"(,"version":2,"withinDays":1.5})"_s,
         Error(Case::malformed)},
        {"withinDays 0", u"{"_s + base + uR"(,"version":2,"withinDays":0})"_s,
         Error::invalidValue(u"withinDays"_s)},
        {"withinDays 3651", u"{"_s + base + uR"(,"version":2,"withinDays":3651})"_s,
         Error::invalidValue(u"withinDays"_s)},
        {"20 tags", replaced(u"\"tags\":[]"_s, u"\"tags\":["_s + tagList(20) + u"]"_s), std::nullopt},
        // Counted before any id is parsed.
        {"21 non-ids",
         replaced(u"\"tags\":[]"_s, u"\"tags\":["_s + QStringList(21, u"\"x\""_s).join(u',') + u"]"_s),
         Error(Case::tooManyTags)},
        {"not an id", replaced(u"\"tags\":[]"_s, u"\"tags\":[\"x\"]"_s), Error::invalidValue(u"tags"_s)},
        {"repeated id",
         replaced(u"\"tags\":[]"_s, u"\"tags\":["_s + tagList(1) + u","_s + tagList(1) + u"]"_s),
         Error(Case::repeatedTag)},
        {"tagMatch Any", replaced(u"\"tagMatch\":\"any\""_s, u"\"tagMatch\":\"Any\""_s),
         Error::invalidValue(u"tagMatch"_s)},
        {"unknown status", replaced(u"\"statuses\":[]"_s, u"\"statuses\":[\"Open\"]"_s),
         Error::invalidValue(u"statuses"_s)},
        {"status twice", replaced(u"\"statuses\":[]"_s, u"\"statuses\":[\"open\",\"open\"]"_s),
         Error::invalidValue(u"statuses"_s)},
        {"unknown due", replaced(u"\"due\":\"any\""_s, u"\"due\":\"tomorrow\""_s),
         Error::invalidValue(u"due"_s)},
        {"text with a tab", replaced(u"\"text\":\"\""_s, u"\"text\":\"a\\tb\""_s), Error(Case::invalidText)},
    };
    for (const Row& row : rows) EXPECT_EQ(decodeError(row.text), row.error) << row.name;
}

TEST(SavedViewCoding, NewerVersionsAndLowerCaseIds) {
    // Versions 3 and 7 come back as unsupported with their number and without an error, though the
    // first text lacks the other fields and the second has an unknown one: newer versions aren't
    // held to the field rules of versions 1 and 2.
    EXPECT_EQ(SavedViewCoding::decode(uR"({"version":3})"_s), SavedViewContent::unsupported(3));
    // After the replace the text is {"version":7,"bogus":null}, which is valid JSON, so only the
    // unknown field is at stake.
    EXPECT_EQ(SavedViewCoding::decode(uR"({"version":7,"bogus":[}]})"_s.replace(u"[}]"_s, u"null"_s)),
              SavedViewContent::unsupported(7));

    // Lower-case ids and statuses out of order are accepted on reading, and encoding the result
    // brings both to the stored form. A decoded text therefore need not come back byte for byte.
    const QString lower =
        uR"({"due":"any","statuses":["done","open"],"tagMatch":"any","tags":["abcdef01-2345-4678-9abc-def012345678"],"text":"","version":1})"_s;
    const SavedViewContent content = SavedViewCoding::decode(lower);
    ASSERT_EQ(content.kind, SavedViewContent::Kind::supported);
    EXPECT_EQ(content.definition.tagIDs,
              QList<QUuid>{QUuid::fromString(u"ABCDEF01-2345-4678-9ABC-DEF012345678"_s)});
    EXPECT_EQ(
        SavedViewCoding::encode(content.definition),
        QString(lower)
            .replace(u"abcdef01-2345-4678-9abc-def012345678"_s, u"ABCDEF01-2345-4678-9ABC-DEF012345678"_s)
            .replace(u"\"done\",\"open\""_s, u"\"open\",\"done\""_s));
}

TEST(SavedViewCoding, GeneratedDefinitionsRoundTrip) {
    // A fixed seed repeats these draws from run to run, but the tag ids come from createUuid and
    // differ.
    std::mt19937 random(45);
    // Ten UTF-16 units, the last two being the emoji's surrogate pair. Drawing from 0 to size - 3
    // = 7 stops at U+00A0, so half a pair is never drawn; the emoji is only added whole.
    const QString alphabet = u"ab /\"\\\u00e9\u00a0\U0001F600"_s;
    for (int round = 0; round < 300; ++round) {
        Def definition;
        const int length = std::uniform_int_distribution<>(0, 60)(random);
        for (int i = 0; i < length; ++i)
            definition.text += alphabet.at(std::uniform_int_distribution<>(0, alphabet.size() - 3)(random));
        if (random() % 4 == 0) definition.text += u"\U0001F600"_s;
        // Sizes stay inside the limits, with at most 61 scalars, 20 tags and 3650 days, so
        // encoding must not throw in any round.
        const int tagCount = std::uniform_int_distribution<>(0, 20)(random);
        for (int i = 0; i < tagCount; ++i) definition.tagIDs.append(QUuid::createUuid());
        definition.tagMatch = random() % 2 ? Def::TagMatch::all : Def::TagMatch::any;
        for (const auto status : allCases<Def::StatusFilter>())
            if (random() % 2) definition.statuses.insert(status);
        // The 5 has to equal the number of due cases: with fewer the index would leave the list,
        // with more the last ones would never be drawn.
        definition.due = allCases<Def::DueFilter>()[random() % 5];
        if (random() % 2) definition.withinDays = std::uniform_int_distribution<>(1, 3650)(random);
        const QString text = SavedViewCoding::encode(definition);
        // Stops at the first round that differs and prints its text, since the random ids can't be
        // produced again.
        ASSERT_EQ(SavedViewCoding::decode(text), SavedViewContent::supported(definition))
            << text.toStdString();
    }
}
