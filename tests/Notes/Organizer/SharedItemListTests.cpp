// Lists of tracker items two models read alike are kept once.
#include "Notes/Organizer/SharedItemList.h"

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

std::vector<ApplicationSummary> items(int count, const QString& role = QStringLiteral("Analyst")) {
    std::vector<ApplicationSummary> made(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        made[std::size_t(n)].id = QUuid::createUuid();
        made[std::size_t(n)].companyName = QStringLiteral("Company %1").arg(n);
        made[std::size_t(n)].role = role;
    }
    return made;
}

TEST(SharedItemListTest, EqualListsAreKeptOnceWhileOneLives) {
    const std::vector<ApplicationSummary> read = items(300);
    ItemList first = sharedItemList(read);
    EXPECT_EQ(sharedItemList(read), first);

    // One field apart, another size, or too small to be worth it: a list of its own.
    std::vector<ApplicationSummary> other = read;
    other.back().role = QStringLiteral("Engineer");
    EXPECT_NE(sharedItemList(other), first);
    std::vector<ApplicationSummary> shorter(read.begin(), read.end() - 1);
    EXPECT_NE(sharedItemList(shorter), first);
    const std::vector<ApplicationSummary> small = items(10);
    EXPECT_NE(sharedItemList(small), sharedItemList(small));

    // Once no one holds it, an equal list is made anew and then kept in its place.
    first.reset();
    const ItemList again = sharedItemList(read);
    EXPECT_EQ(*again, read);
    EXPECT_EQ(sharedItemList(read), again);
}

}  // namespace
}  // namespace vantel::test
