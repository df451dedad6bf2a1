// The shared prompts and message boxes at their largest (a refusal above the field, long
// sentences, long button titles) keep every button inside their window.
#include "Appearance/Views/Confirming.h"
#include "Appearance/Views/NamePrompting.h"
#include "Appearance/Views/SheetButtons.h"
#include "Appearance/Views/SheetSize.h"
#include "Appearance/Views/SystemAlerting.h"
#include "ViewSnapshot/SheetBounds.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantel {
namespace {

// Used both as a prompt's sentence and as a message box's text. The first paragraph is long enough
// to wrap, and the blank line made by \n\n starts a second one, so the text pushes on width and
// height together. fromUtf8 is needed for the typographic apostrophe, which Latin-1 does not have.
const QString longSentence = QString::fromUtf8(
    "That name can\u2019t be used. Use a shorter name that no other list has, and keep it to one line so "
    "that it fits the sidebar.\n\nGather emails you choose, from any company, in the order you add them.");

// The expected corners follow from centring the outer frame over its owner first and then moving
// it into the screen. In the second row 966 + (400 - 480) / 2 = 926, but 926 + 480 = 1406 passes
// the right edge at 1366, so x becomes 1366 - 480 = 886.
TEST(DialogBounds, SheetsAreCentredOverTheirWindowWithTheirFrameOnScreen) {
    // Frames (title bar included) on the two laptop screens users have; the note window
    // at the screen's right, beside the mail client, and at its left.
    struct Row {
        const char* name;
        QRect room;
        QRect owner;
        QSize outer;
        QPoint expected;
    };
    const QRect wide(0, 0, 1366, 768), narrow(0, 0, 1024, 768);
    // The later rows settle what wins when centring can't hold. A frame 800 high on a screen of
    // 768 would start at -16 and is put at 0, so its top wins over its bottom. A null QRect stands
    // for no owner, and the screen is centred on instead: (1024 - 400) / 2 = 312.
    const Row rows[] = {
        {"centred over the note window at the right", wide, QRect(886, 0, 480, 760), QSize(480, 400),
         QPoint(886, 180)},
        {"kept inside the right edge", wide, QRect(966, 0, 400, 760), QSize(480, 400), QPoint(886, 180)},
        {"Members over Settings", wide, QRect(303, 104, 760, 560), QSize(560, 480), QPoint(403, 144)},
        {"taller than the owner: its bottom on screen", wide, QRect(303, 300, 760, 400), QSize(520, 700),
         QPoint(423, 68)},
        {"taller than the screen: its title bar on it", narrow, QRect(0, 0, 1024, 768), QSize(520, 800),
         QPoint(252, 0)},
        {"no owner: the screen's middle", narrow, QRect(), QSize(400, 300), QPoint(312, 234)},
        {"an owner partly off the left", narrow, QRect(-300, 100, 500, 500), QSize(480, 300), QPoint(0, 200)},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the name says which row it was.
    for (const Row& row : rows)
        EXPECT_EQ(SheetSize::placed(row.outer, row.owner, row.room), row.expected) << row.name;
}

// A popover starts at its anchor's left edge, 4 pixels below it: 100 + 24 + 4 = 128. Sideways it
// is moved back onto the screen, to 1366 - 320 = 1046 in the second row. Downwards it changes
// sides instead, so that it does not cover its anchor: 700 + 24 + 4 + 200 = 928 passes 768, so it
// goes to 700 - 4 - 200 = 496.
TEST(DialogBounds, PopoversHangBelowTheirAnchorInsideTheScreen) {
    struct Row {
        const char* name;
        QRect room;
        QRect anchor;
        QSize size;
        QPoint expected;
    };
    const QRect wide(0, 0, 1366, 768), narrow(0, 0, 1024, 768);
    const Row rows[] = {
        {"room below and to the right", wide, QRect(100, 100, 80, 24), QSize(320, 200), QPoint(100, 128)},
        {"the note window at the right: moved left", wide, QRect(1200, 150, 80, 24), QSize(320, 200),
         QPoint(1046, 178)},
        {"near the bottom: above the anchor", narrow, QRect(500, 700, 80, 24), QSize(320, 200),
         QPoint(500, 496)},
        {"at the narrow screen's right edge", narrow, QRect(990, 60, 34, 24), QSize(320, 200),
         QPoint(704, 88)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SheetSize::below(row.anchor, row.size, row.room), row.expected) << row.name;
}

// The check every sheet's test runs finds a hand-made button row and a form of two edges.
TEST(DialogBounds, TheSheetCheckFindsButtonsOutsideTheRowAndFieldsOnTwoEdges) {
    QDialog sheet;
    auto* column = new QVBoxLayout(&sheet);
    // A QFormLayout sizes its label column from its own labels. Two forms in one column therefore
    // start their fields at different x, the one with the short label further left.
    auto* name = new QFormLayout;
    name->addRow(QStringLiteral("Name"), new QLineEdit);
    column->addLayout(name);
    auto* longer = new QFormLayout;
    longer->addRow(QStringLiteral("Is from the domain"), new QLineEdit);
    column->addLayout(longer);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(save);
    column->addLayout(row);
    // Showing the dialog activates its layouts, so the widgets have their real places before they
    // are measured.
    sheet.show();
    const QStringList found = SheetBounds::problems(sheet);
    EXPECT_EQ(found.size(), 3) << found.join('\n').toStdString();
    EXPECT_TRUE(found.join('\n').contains(QStringLiteral("starts at x"))) << found.join('\n').toStdString();

    // The same sheet as every sheet has it: one form, the shared button row.
    QDialog fixed;
    auto* fixedColumn = new QVBoxLayout(&fixed);
    // One form has one label column, as wide as its longest label, so both fields start at the
    // same x.
    QFormLayout* form = SheetButtons::form();
    form->addRow(QStringLiteral("Name"), new QLineEdit);
    form->addRow(QStringLiteral("Is from the domain"), new QLineEdit);
    fixedColumn->addLayout(form);
    QDialogButtonBox* buttons = SheetButtons::row();
    SheetButtons::addCancel(buttons);
    SheetButtons::addPrimary(buttons, QStringLiteral("Save"));
    fixedColumn->addWidget(buttons);
    fixed.show();
    EXPECT_EQ(SheetBounds::report(fixed), "");
}

TEST(DialogBounds, ThePromptWithARefusalKeepsItsButtonsInside) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    // This text stays if the callback finds no modal dialog, so the last check can't pass without
    // a dialog having been measured.
    std::string report = "the prompt never showed";
    // The prompt waits for its answer in an event loop of its own, so the measuring has to be
    // queued before the call. The zero timer fires inside that loop, and reject then ends it,
    // which makes prompt return without an answer.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        report = SheetBounds::report(*dialog);
        dialog->reject();
    });
    const auto answer = NamePrompting::dialogs().prompt(
        &owner, {QStringLiteral("New list"), longSentence, QStringLiteral("List name"),
                 QString(81, QLatin1Char('a')), QStringLiteral("Create List")});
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
    // The rows own their boxes and are declared after owner, so the boxes are destroyed first. A
    // box that is a child of owner then leaves it before owner would delete its children.
    Row rows[] = {
        {"a destructive confirmation",
         Confirming::messageBox(
             &owner, {QStringLiteral("Delete the tracker \u201CApplications and interviews\u201D?"),
                      longSentence, QStringLiteral("Delete Tracker and Its Items"), true})},
        {"an alert of three answers",
         SystemAlerting::box({QStringLiteral("Vantel can\u2019t reach the mail client."),
                              longSentence,
                              {QStringLiteral("Open Mail Connection Diagnostics"),
                               QStringLiteral("Try Again"), QStringLiteral("Cancel")}},
                             &owner)},
    };
    for (Row& row : rows) {
        // Unlike exec, show returns at once, so the box can be measured and closed in the same
        // pass.
        row.box->show();
        EXPECT_EQ(SheetBounds::report(*row.box), "") << row.name;
        row.box->close();
    }
}

}  // namespace
}  // namespace vantel
