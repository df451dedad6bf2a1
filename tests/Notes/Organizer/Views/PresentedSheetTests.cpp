// Where the keyboard is while a sheet is presented: on the sheet's first field as it shows,
// typed text landing there, and back on the control that opened it once it closes.
#include "Appearance/Views/KeyboardFocus.h"
#include "Notes/Organizer/Views/PresentedSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace vantel;

namespace {

struct Opener : ::testing::Test {
    // Taken off again after each test, so that no other test of this program meets it.
    std::unique_ptr<QObject> watcher{KeyboardFocus::install(*qApp)};
    QWidget window;
    QPushButton* opener = new QPushButton(QStringLiteral("Add Tag"), &window);

    Opener() {
        new QVBoxLayout(&window);
        window.layout()->addWidget(opener);
        window.show();
        QApplication::setActiveWindow(&window);
        opener->setFocus();
        QApplication::processEvents();
    }

    // Settles the dialog's showing and activation.
    static void settle(QWidget* dialog) {
        if (dialog != nullptr) QApplication::setActiveWindow(dialog);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

TEST_F(Opener, ASheetsFirstFieldTakesWhatIsTypedAndTheOpenerGetsTheKeyboardBack) {
    auto* sheet = new QWidget;
    sheet->setAccessibleName(QStringLiteral("New tag"));
    auto* column = new QVBoxLayout(sheet);
    column->addWidget(new QLabel(QStringLiteral("New tag")));
    column->addWidget(new QCheckBox(QStringLiteral("Pin it")));  // a control before the field
    auto* field = new QLineEdit;
    column->addWidget(field);
    auto* save = new QPushButton(QStringLiteral("Create and Add"));
    save->setDefault(true);
    column->addWidget(save);

    QPointer<QDialog> dialog = PresentedSheet::present(opener, sheet);
    settle(dialog);
    ASSERT_EQ(dialog->focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Urgent"));
    EXPECT_EQ(field->text(), QStringLiteral("Urgent"));

    dialog->reject();
    settle(nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(opener->hasFocus());
}

// A window of its own (Settings) closed with Escape, after which the window manager gave
// the keyboard to no window: its opener has it again, so what is typed next lands.
TEST_F(Opener, AWindowClosedWithEscapeGivesTheKeyboardBackToItsOpener) {
    QWidget settings;
    settings.setWindowTitle(QStringLiteral("Settings"));
    new QVBoxLayout(&settings);
    settings.layout()->addWidget(new QCheckBox(QStringLiteral("Start at login")));
    KeyboardFocus::closesWithKeys(&settings);
    settings.show();
    settle(&settings);
    ASSERT_EQ(QApplication::activeWindow(), &settings);

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &settings, Qt::Key_Escape);
    ASSERT_FALSE(settings.isVisible());
    QApplication::setActiveWindow(nullptr);
    settle(nullptr);
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(opener->hasFocus());
}

TEST_F(Opener, ASheetWithoutAFieldGivesTheKeyboardToItsDefaultButtonAndCtrlWClosesIt) {
    QDialog dialog(&window);
    auto* column = new QVBoxLayout(&dialog);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* set = new QPushButton(QStringLiteral("Set"));
    set->setDefault(true);
    column->addWidget(cancel);
    column->addWidget(set);
    EXPECT_EQ(KeyboardFocus::firstControl(&dialog), set);
    dialog.setFocus();  // a focus the window itself takes is no choice of a control
    dialog.open();
    settle(&dialog);
    EXPECT_TRUE(set->hasFocus());
    QTest::keyClick(set, Qt::Key_W, Qt::ControlModifier);  // closes it, as Escape does
    EXPECT_FALSE(dialog.isVisible());
    settle(nullptr);
    EXPECT_TRUE(opener->hasFocus());
}

TEST_F(Opener, ReturnAndEnterPressTheFocusedButtonOfAWindow) {
    auto* tool = new QToolButton(&window);
    window.layout()->addWidget(tool);
    QApplication::processEvents();
    struct Row {
        QAbstractButton* button;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int clicks;
    };
    for (const Row& row :
         {Row{opener, Qt::Key_Return, Qt::NoModifier, 1}, Row{tool, Qt::Key_Return, Qt::NoModifier, 1},
          Row{opener, Qt::Key_Enter, Qt::KeypadModifier, 1},
          Row{opener, Qt::Key_Return, Qt::ControlModifier, 0}}) {
        int clicks = 0;
        auto counting = QObject::connect(row.button, &QAbstractButton::clicked, [&] { ++clicks; });
        row.button->setFocus();
        QTest::keyClick(row.button, row.key, row.modifiers);
        QTest::qWait(200);  // the click is animated
        EXPECT_EQ(clicks, row.clicks) << row.key << " " << row.modifiers.toInt();
        QObject::disconnect(counting);
    }
}

// Return on a focused button presses that button and no other: a custom button of a window
// (Settings' page rows), and in a dialog a button that is not its default (a sheet's Copy),
// while the default button is left alone.
TEST_F(Opener, ReturnPressesTheFocusedButtonAndNotTheDefaultOne) {
    struct Row final : QAbstractButton {
        void paintEvent(QPaintEvent*) override {}
    };
    auto* row = new Row;
    row->setFocusPolicy(Qt::StrongFocus);
    window.layout()->addWidget(row);
    QDialog dialog(&window);
    auto* column = new QVBoxLayout(&dialog);
    auto* copy = new QPushButton(QStringLiteral("Copy"));
    copy->setAutoDefault(false);
    auto* confirm = new QPushButton(QStringLiteral("I Saved It"));
    confirm->setDefault(true);
    column->addWidget(copy);
    column->addWidget(confirm);
    int rows = 0, copies = 0, confirms = 0;
    QObject::connect(row, &QAbstractButton::clicked, [&] { ++rows; });
    QObject::connect(copy, &QPushButton::clicked, [&] { ++copies; });
    QObject::connect(confirm, &QPushButton::clicked, [&] { ++confirms; });
    QApplication::processEvents();

    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    QTest::qWait(200);  // the click is animated
    EXPECT_EQ(rows, 1) << "the window's custom button";

    dialog.open();
    settle(&dialog);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        copy->setFocus();
        QTest::keyClick(copy, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::qWait(200);
    }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(confirms, 0) << "the default button is not pressed for the focused one";
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

TEST_F(Opener, ASheetThatChoseItsControlKeepsIt) {
    QDialog dialog(&window);
    auto* column = new QVBoxLayout(&dialog);
    auto* first = new QLineEdit;
    auto* chosen = new QLineEdit;
    column->addWidget(first);
    column->addWidget(chosen);
    chosen->setFocus();
    dialog.open();
    settle(&dialog);
    EXPECT_TRUE(chosen->hasFocus());
}

}  // namespace
