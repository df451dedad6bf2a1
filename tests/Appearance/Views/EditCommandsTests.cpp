#include "Appearance/Views/EditCommands.h"
#include "Appearance/Views/FindArea.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vantel;

namespace {

bool until(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

}  // namespace

// The commands follow the keyboard between menus: a text's commands go with the text (so
// a list keeps its own Ctrl+A), and a window whose focused control is being destroyed,
// inside a part with children of its own, is not walked while it goes.
TEST(EditCommands, FollowTheKeyboardAndSurviveAFocusedControlDestroyed) {
    EditCommands commands;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    layout->addWidget(list);
    auto* part = new QWidget;
    auto* inner = new QVBoxLayout(part);
    auto* field = new QLineEdit(QStringLiteral("words"));
    inner->addWidget(field);
    inner->addWidget(new QListWidget);
    layout->addWidget(part);
    new FindArea(part, [] {});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(until([&] { return QApplication::activeWindow() == &window; }));

    field->setFocus();
    field->selectAll();
    ASSERT_TRUE(until([&] { return field->hasFocus(); }));
    commands.refresh();
    EXPECT_TRUE(commands.selectAll()->isEnabled());
    EXPECT_TRUE(commands.copy()->isEnabled());
    EXPECT_TRUE(commands.find()->isEnabled());
    list->setFocus();
    ASSERT_TRUE(until([&] { return list->hasFocus(); }));
    EXPECT_FALSE(commands.selectAll()->isEnabled()) << "the list's own Ctrl+A";
    EXPECT_FALSE(commands.copy()->isEnabled());

    field->setFocus();
    ASSERT_TRUE(until([&] { return field->hasFocus(); }));
    delete part;  // the focused field goes with the part holding the find area
    ASSERT_TRUE(until([&] { return !commands.find()->isEnabled(); })) << "no find area left";
}
