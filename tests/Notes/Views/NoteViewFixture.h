// A note window over the editor fixture's model: held in-memory store, virtual time,
// recorded announcements, in-memory preferences. The view is shown offscreen.
#pragma once

#include "Appearance/PreferencesStore.h"
#include "Appearance/Views/UnavailableStateView.h"
#include "Appearance/Views/VantelEmptyState.h"
#include "EditorFixture.h"
#include "Markdown/Views/MarkdownEditor.h"
#include "Markdown/Views/MarkdownTextView.h"
#include "Notes/Views/NoteEditorView.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace vantel::test {

class NoteViewFixture : public EditorFixture {
protected:
    NoteEditorView& makeView(NoteEditorView::Options options = NoteEditorView::Options(),
                             std::function<void()> automation = {}, QSize size = {480, 560}) {
        options.announcer = &announcer;
        options.timers = &timers;
        options.clock = &clock;
        view =
            std::make_unique<NoteEditorView>(model, *preferences, std::move(automation), std::move(options));
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return *view;
    }
    QString placeholderTitle() const {
        auto* placeholder = view->placeholderView();
        return placeholder != nullptr ? placeholder->emptyState()->content().title : QString();
    }
    // Types at the end of the note, as the user does.
    void type(const QString& text) {
        QWidget* editor = view->editor()->textView();
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }

    std::unique_ptr<PreferencesStore> preferences = PreferencesStore::ephemeral();
    std::unique_ptr<NoteEditorView> view;
};

}  // namespace vantel::test
