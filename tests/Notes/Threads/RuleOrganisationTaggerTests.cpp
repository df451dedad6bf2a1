/*
 * Checks the rule-based tagger that finds organisation names in plain text, and the detector call
 * that relies on it. The tagger splits text into word tokens and joins a run of capitalised words
 * ending in a designator such as "Inc" into one token marked as an organisation. Tokens hold
 * positions, not text, so the tests cut the names out of the original string.
 */
#include "Notes/Threads/CompanyDetector.h"
#include "Notes/Threads/RuleOrganisationTagger.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

QStringList organisations(const QString& text) {
    QStringList found;
    for (const TaggedToken& token : RuleOrganisationTagger::shared().tokens(text))
        if (token.isOrganisation) found << text.mid(token.range.location, token.range.length);
    return found;
}

TEST(RuleOrganisationTagger, TagsRunsEndingInADesignator) {
    // The run reaches to the last designator: "Woodgrove Bank PLC" is not cut after "Bank". The
    // designator is not counted among the four name words, so a result can have five words.
    const std::pair<const char*, QStringList> rows[] = {
        {"Welcome to Acme Inc.", {"Acme Inc"}},
        {"Contoso LLC and Fabrikam GmbH", {"Contoso LLC", "Fabrikam GmbH"}},
        {"signed, Northwind Traders Ltd", {"Northwind Traders Ltd"}},
        {"at Acme Holdings Group today", {"Acme Holdings Group"}},
        // Four name words at most: the run keeps its last four.
        {"One Two Three Four Five Corp", {"Two Three Four Five Corp"}},
        // A line break, punctuation or a lower-case word ends a run.
        {"Acme\nInc", {}},
        {"Acme, Inc", {}},
        {"acme Inc", {}},
        // A designator alone, or in lower case, is not a name.
        {"Group meeting at noon", {}},
        {"Acme inc", {}},
        {"the Bank", {}},
        {"", {}},
        {"Émile Zola Labs", {"Émile Zola Labs"}},
        {"Woodgrove Bank PLC", {"Woodgrove Bank PLC"}},
    };
    for (const auto& [text, expected] : rows)
        EXPECT_EQ(organisations(QString::fromUtf8(text)), expected) << text;
}

TEST(RuleOrganisationTagger, TokensAreWordsOnly) {
    const QString text = QStringLiteral("Hi, Acme Robotics Inc! 42");
    const std::vector<TaggedToken> tokens = RuleOrganisationTagger::shared().tokens(text);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(text.mid(tokens[0].range.location, tokens[0].range.length), QStringLiteral("Hi"));
    // The three words of the name form one token. It starts at 4, after "Hi, ", and its length is
    // 4 + 1 + 8 + 1 + 3 = 17, without the exclamation mark.
    EXPECT_EQ(tokens[1], (TaggedToken{{4, 17}, true}));
    EXPECT_EQ(text.mid(tokens[2].range.location, tokens[2].range.length), QStringLiteral("42"));
}

TEST(RuleOrganisationTagger, FindsTheFirstNameInALongBody) {
    // The filler is lower-case and so holds no name, and it puts the only one beyond 20000
    // characters. A limit on how far the body is read would make the first check fail.
    QString body;
    while (body.size() < 20000) body += QStringLiteral("lorem ipsum dolor sit amet, consectetur. ");
    // The comma keeps "Regards" out of the run, although it is capitalised.
    const QString tail = QStringLiteral("Regards, Tailspin Toys Company");
    EXPECT_EQ(CompanyDetector::organisation(body + tail), QStringLiteral("Tailspin Toys Company"));
    EXPECT_EQ(CompanyDetector::organisation(body), std::nullopt);
    EXPECT_EQ(CompanyDetector::organisation(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace vantel
