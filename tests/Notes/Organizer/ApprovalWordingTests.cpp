/*
 * Checks the English lines shown for an approval: what is asked, whom it waits for and how it was
 * decided. Each line is built only from the arguments passed in, including the time zone and
 * locale, so the results do not depend on the machine's settings. Missing parts are dropped or
 * replaced by a general word.
 */
#include "Notes/Organizer/ApprovalWording.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

using namespace std::chrono;

TEST(ApprovalWording, RequestAndWaitingLines) {
    ApprovalRequest request;
    request.stageName = QStringLiteral("Offer");
    EXPECT_EQ(ApprovalWording::request(request, std::nullopt), "Move to Offer");
    EXPECT_EQ(ApprovalWording::request(request, QStringLiteral("bo@example.com")),
              "Move to Offer, asked by bo@example.com");

    // Commas separate the names except before the last, which gets "or" without a comma; an empty
    // list drops the "from" part.
    const struct {
        QStringList names;
        QString line;
    } waiting[] = {
        {{}, "Waiting for approval"},
        {{"A"}, "Waiting for approval from A"},
        {{"A", "B"}, "Waiting for approval from A or B"},
        {{"A", "B", "C"}, "Waiting for approval from A, B or C"},
        // As given: not sorted, trimmed or made unique.
        {{"z ", "a", "a"}, "Waiting for approval from z , a or a"},
    };
    for (const auto& row : waiting)
        EXPECT_EQ(ApprovalWording::waiting(row.names), row.line) << row.names.join('|').toStdString();
}

TEST(ApprovalWording, DecisionLines) {
    // 23:30 UTC on 5 March is already 6 March in Berlin.
    const Clock::WallTime late = sys_days{2026y / March / 5} + 23h + 30min;
    const QTimeZone berlin("Europe/Berlin");
    const auto state = [](std::optional<ApprovalDecision> decision, std::optional<Clock::WallTime> at,
                          std::optional<QString> note) {
        ApprovalState s;
        s.decision = decision;
        s.decidedAt = at;
        s.note = std::move(note);
        // Set in every state but expected in no line: the name shown is the one passed in, or "an
        // approver" without one.
        s.decidedBy = QStringLiteral("someone");
        return s;
    };
    // Without a decision there is no line, even with a time, name and note present. A missing time
    // drops "on" and the date, and a note appears only after "Sent back", so the approved row's
    // note must stay out.
    const struct {
        ApprovalState state;
        std::optional<QString> name;
        // Decides the order of day and month: Mar 6 for the United States, 6 Mar for the United
        // Kingdom.
        QLocale locale;
        std::optional<QString> line;
    } rows[] = {
        {state(std::nullopt, late, QStringLiteral("n")), QStringLiteral("Ann"), QLocale::c(), std::nullopt},
        {state(ApprovalDecision::approved, std::nullopt, std::nullopt), std::nullopt,
         QLocale(QLocale::English), QStringLiteral("Approved by an approver")},
        {state(ApprovalDecision::approved, late, QStringLiteral("not shown")), QStringLiteral("Ann"),
         QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Approved by Ann on Mar 6")},
        {state(ApprovalDecision::approved, late, std::nullopt), QStringLiteral("Ann"),
         QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("Approved by Ann on 6 Mar")},
        {state(ApprovalDecision::sentBack, late, QStringLiteral("Needs a budget")), QStringLiteral("Bo"),
         QLocale(QLocale::English, QLocale::UnitedStates),
         QStringLiteral("Sent back by Bo on Mar 6: Needs a budget")},
        {state(ApprovalDecision::sentBack, std::nullopt, std::nullopt), std::nullopt,
         QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("Sent back by an approver")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ApprovalWording::decision(row.state, row.name, berlin, row.locale), row.line)
            << row.line.value_or("nothing").toStdString();
}

}  // namespace
}  // namespace vantel
