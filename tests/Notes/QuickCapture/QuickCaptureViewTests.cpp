/*
 * Drives the quick capture view with real key presses and clicks, over the editor fixture's store
 * and model. Return hands the field's text to the capture model; success clears the field and asks
 * to close, while a failure keeps the text and shows a message. A test that assigns a new `target`
 * must call `targetChanged()` before it checks what the view shows.
 */
#include "Notes/Editor/EditorFixture.h"
#include "Notes/QuickCapture/Views/QuickCaptureView.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vantel::test {
namespace {

// Visibility is judged relative to `root`, so a label hidden inside the view is left out even
// though its text is set.
QStringList visibleTexts(const QWidget& root) {
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

// Saved for a look when VANTEL_SHOTS names a folder.
void keepShot(QWidget& widget, const QString& name) {
    const QByteArray folder = qgetenv("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(folder));
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// `target` and `closes` are declared before `view`, so they are initialized before the callbacks
// that use them can run.
class QuickCaptureViewTest : public EditorFixture {
protected:
    QuickCaptureModel::Target target =
        QuickCaptureModel::Ready{identityOf(QStringLiteral("a")), QStringLiteral("Offer letter")};
    int closes = 0;
    QuickCaptureView view{std::make_unique<QuickCaptureModel>([this] { return target; }, store, &model),
                          [this] { ++closes; }};
};

TEST_F(QuickCaptureViewTest, ReadyTakesALineAndCloses) {
    view.show();
    EXPECT_EQ(visibleTexts(view), QStringList{QStringLiteral("Note on \u201COffer letter\u201D")});
    ASSERT_TRUE(view.field()->isVisible());
    EXPECT_EQ(view.field()->placeholderText(), QStringLiteral("Add a line to its note"));
    keepShot(view, QStringLiteral("quick-note-ready"));

    QTest::keyClick(view.field(), Qt::Key_Return);  // blank: silent, still open
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(view.message(), std::nullopt);

    QTest::keyClicks(view.field(), QStringLiteral("Ask about the start date"));
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    // The view is closed by a callback and not destroyed, so it must be empty for its next use.
    EXPECT_TRUE(view.field()->text().isEmpty());
    EXPECT_EQ(storedContent(QStringLiteral("a")), QStringLiteral("Ask about the start date"));

    target = QuickCaptureModel::Ready{identityOf(QStringLiteral("a")), std::nullopt};
    view.targetChanged();
    EXPECT_EQ(visibleTexts(view), QStringList{QStringLiteral("Note on the selected email")});

    for (QPushButton* button : view.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Close")) button->click();
    // One close came from the successful add and one from the button.
    EXPECT_EQ(closes, 2);
}

TEST_F(QuickCaptureViewTest, FailuresAndUnavailableTargetsAreSaid) {
    view.show();
    store.failUnknownNext = true;
    QTest::keyClicks(view.field(), QStringLiteral("A line"));
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(view.message(), QStringLiteral("Couldn't save the line. Try again."));
    // The typed line stays in the field, so pressing Return again can retry it.
    EXPECT_EQ(view.field()->text(), QStringLiteral("A line"));
    EXPECT_EQ(closes, 0);
    keepShot(view, QStringLiteral("quick-note-failed"));

    target =
        QuickCaptureModel::Unavailable{QStringLiteral("Select one email in Mail Stand-in, not several.")};
    view.targetChanged();
    // With no email to write to, the field is hidden and the reason takes its place.
    EXPECT_FALSE(view.field()->isVisible());
    EXPECT_TRUE(
        visibleTexts(view).contains(QStringLiteral("Select one email in Mail Stand-in, not several.")));
    keepShot(view, QStringLiteral("quick-note-unavailable"));
}

}  // namespace
}  // namespace vantel::test
