// The shared prompts and message boxes at their largest (a refusal above the field, long
// sentences, long button titles) keep every button inside their window.
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SystemAlerting.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantel {
namespace {

const QString longSentence = QString::fromUtf8(
    "That name can\u2019t be used. Use a shorter name that no other list has, and keep it to one line so "
    "that it fits the sidebar.\n\nGather emails you choose, from any company, in the order you add them.");

TEST(DialogBounds, ThePromptWithARefusalKeepsItsButtonsInside) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    std::string report = "the prompt never showed";
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        report = SheetBounds::report(*dialog);
        dialog->reject();
    });
    const auto answer = NamePrompting::dialogs().prompt(
        &owner, {QStringLiteral("New list"), longSentence, QStringLiteral("List name"), QString(81, QLatin1Char('a')),
                 QStringLiteral("Create List")});
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(report, "");
}

TEST(DialogBounds, MessageBoxesKeepTheirButtonsInside) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    struct Row {
        const char* name;
        std::unique_ptr<QMessageBox> box;
    };
    Row rows[] = {
        {"a destructive confirmation",
         Confirming::messageBox(&owner, {QStringLiteral("Delete the tracker \u201CApplications and interviews\u201D?"),
                                         longSentence, QStringLiteral("Delete Tracker and Its Items"), true})},
        {"an alert of three answers",
         SystemAlerting::box({QStringLiteral("Vantel can\u2019t reach the mail client."), longSentence,
                              {QStringLiteral("Open Mail Connection Diagnostics"), QStringLiteral("Try Again"),
                               QStringLiteral("Cancel")}},
                             &owner)},
    };
    for (Row& row : rows) {
        row.box->show();
        EXPECT_EQ(SheetBounds::report(*row.box), "") << row.name;
        row.box->close();
    }
}

}  // namespace
}  // namespace vantel
