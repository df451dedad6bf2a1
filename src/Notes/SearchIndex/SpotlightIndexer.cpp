/*
 * Keeps the search index in step with the emails that have a note, rebuilding it as a whole each
 * time. refresh reads the emails, then the texts of those with a note, and passes what entries
 * builds to the index. Other work can run during both reads, so a guarded pointer and a generation
 * number tell it whether its object is gone or a later refresh has started. A failed read leaves
 * the index alone, while a switched-off setting empties it.
 */
#include "Notes/SearchIndex/SpotlightIndexer.h"

#include "Notes/NoteLink.h"
#include "Support/Text.h"

#include <QPointer>

namespace vantel {

namespace {

// Nothing but white space and line breaks, without copying the text.
bool blank(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane takes two code units; they are judged together and
        // the second is skipped.
        if (c.isHighSurrogate() && i + 1 < text.size()) {
            if (!Text::isWhitespaceOrNewline(QChar::surrogateToUcs4(c, text.at(i + 1)))) return false;
            ++i;
        } else if (!Text::isWhitespaceOrNewline(c.unicode())) {
            return false;
        }
    }
    return true;
}

}  // namespace

SpotlightIndexer::SpotlightIndexer(ServiceCalls<EmailTagServing> store, SpotlightIndexing& index,
                                   std::function<bool()> enabled, Timers& timers, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      index_(index),
      enabled_(std::move(enabled)),
      timers_(timers) {}

std::vector<SpotlightEntry> SpotlightIndexer::entries(const std::vector<ThreadItem>& emails,
                                                      const QHash<QUuid, QString>& texts) {
    std::vector<SpotlightEntry> result;
    for (const ThreadItem& email : emails) {
        const auto text = texts.constFind(email.id);
        if (text == texts.constEnd()) continue;
        if (blank(*text)) continue;
        // Most notes hold no link to an email; they go in as they are.
        const bool linked = text->contains(QStringLiteral("](message://"));
        result.push_back({email.id, email.title.value_or(QStringLiteral("Vantel note")),
                          linked ? NoteLink::titlesOnly(*text) : *text});
    }
    return result;
}

std::optional<QUuid> SpotlightIndexer::emailID(const SearchActivity& activity) {
    if (activity.type != SearchActivity::openItemType) return std::nullopt;
    const QUuid id = QUuid::fromString(activity.identifier);
    // fromString gives a null id for text it cannot parse, so this covers both malformed and
    // all-zero identifiers.
    if (id.isNull()) return std::nullopt;
    return id;
}

QCoro::Task<void> SpotlightIndexer::refresh() {
    QPointer<SpotlightIndexer> self(this);
    // Raised before the setting is looked at, so a refresh that only clears the index also stops
    // an older one, still reading, from filling it again.
    const int number = ++generation_;
    if (!enabled_ || !enabled_()) {
        index_.removeAll();
        co_return;
    }
    if (!store_) co_return;
    std::vector<ThreadItem> emails;
    try {
        auto reading = askService<EmailTagServing>(
            store_, [](EmailTagServing& store) { return store.allEmails(emailLimit); });
        emails = co_await reading;
    } catch (...) {
        co_return;  // the index keeps what it has
    }
    // The object may have been destroyed during the wait, so this comes before any member is used
    // again.
    if (!self) co_return;
    std::vector<ThreadItem> noted;
    std::vector<QUuid> ids;
    for (ThreadItem& email : emails) {
        if (!email.notePreview) continue;
        ids.push_back(email.id);
        noted.push_back(std::move(email));
    }
    QHash<QUuid, QString> texts;
    try {
        auto reading = askService<EmailTagServing>(
            store_, [ids](EmailTagServing& store) { return store.noteTexts(ids); });
        texts = co_await reading;
    } catch (...) {
        // Writing without the texts would empty the index; it keeps what it has instead.
        co_return;
    }
    // A newer refresh may have started, or the setting may have been switched off, during the
    // reads; writing now would put back old or unwanted notes.
    if (!self || number != generation_ || !enabled_()) co_return;
    index_.replaceAll(entries(noted, texts));
    // Asked again in case the setting went off during the write.
    if (!enabled_()) index_.removeAll();
}

void SpotlightIndexer::refreshSoon() {
    QPointer<SpotlightIndexer> self(this);
    pending_ = timers_.after(delay, [self] {
        if (!self) return;
        // The pointer is passed as a parameter because a coroutine keeps its parameters in its own
        // frame, while captures would vanish with this temporary lambda.
        [](QPointer<SpotlightIndexer> indexer) -> QCoro::Task<void> {
            if (!indexer) co_return;
            auto rebuilding = indexer->refresh();
            co_await rebuilding;
        }(self);
    });
}

}  // namespace vantel
