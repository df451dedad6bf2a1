/*
 * Runs the preview loader against an in-memory note source that counts its reads, lacks some notes
 * and throws for one chosen ID. Notes that cannot be previewed must be left out of the result, and
 * reading must end at a cap or when the caller cancels.
 */
#include "Notes/Previews/NotePreviewLoader.h"

#include <gtest/gtest.h>

#include <QCoroTask>

#include <stdexcept>

using namespace vantel;

namespace {

class FakeNotes : public NoteBrowsing {
public:
    QCoro::Task<std::optional<NoteRecord>> noteRecord(QUuid id) override {
        ++reads;
        // Thrown inside the coroutine, so it is stored in the task and surfaces where the loader
        // awaits it; the read is already counted.
        if (id == failing) throw std::runtime_error("unreadable");
        auto found = contents.find(id);
        if (found == contents.end()) co_return std::nullopt;
        NoteRecord record;
        record.id = id;
        record.content = *found;
        co_return record;
    }
    QHash<QUuid, QString> contents;
    QUuid failing;
    int reads = 0;
};

}  // namespace

TEST(NotePreviewLoader, PreviewsFoundNotesAndSkipsTheRest) {
    FakeNotes notes;
    const QUuid plain = QUuid::createUuid(), fenced = QUuid::createUuid(), missing = QUuid::createUuid();
    notes.failing = QUuid::createUuid();
    notes.contents[plain] = "# Call back\nabout the offer";
    notes.contents[fenced] = "```\n\n```\n";
    const auto result =
        QCoro::waitFor(NotePreviewLoader::previews({plain, fenced, missing, notes.failing}, &notes));
    EXPECT_EQ(result.size(), 2);
    EXPECT_EQ(result.value(plain), "Call back");
    EXPECT_EQ(result.value(fenced), "(No text)");
    EXPECT_TRUE(QCoro::waitFor(NotePreviewLoader::previews({plain}, nullptr)).isEmpty());
}

TEST(NotePreviewLoader, ReadsAtMost200NotesAndStopsWhenCancelled) {
    FakeNotes notes;
    QList<QUuid> ids;
    for (int i = 0; i < 250; ++i) {
        ids << QUuid::createUuid();
        notes.contents[ids.back()] = QString("note %1").arg(i);
    }
    EXPECT_EQ(QCoro::waitFor(NotePreviewLoader::previews(ids, &notes)).size(), 200);
    EXPECT_EQ(notes.reads, 200);

    notes.reads = 0;
    const auto partial =
        QCoro::waitFor(NotePreviewLoader::previews(ids, &notes, [&] { return notes.reads >= 3; }));
    // The callback is false at 0, 1 and 2 reads and true at 3, so the three previews made by then
    // are still returned.
    EXPECT_EQ(partial.size(), 3);
}
