// Open to-dos read from the email beside a note. A suggester turns an email's text into a
// few short action lines; parse() turns a model's reply into those lines and append() adds
// the new ones to the note as Markdown checklist items. Both functions are pure.
// The suggester asks the local model (LocalTodoSuggester) when one was found at launch.
#pragma once

#include "Notes/Organizer/EmailText.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace vantel {

class TodoSuggesting {
public:
    struct Answer {
        // None: no answer could be had; empty: nothing usable in the answer.
        std::optional<QStringList> lines;
        // Why there is no answer when the model did reply, as a sentence for the user.
        std::optional<QString> failure;
    };

    virtual ~TodoSuggesting() = default;
    virtual QCoro::Task<Answer> suggest(EmailText email) = 0;
};

namespace TodoSuggestions {

inline constexpr int maxLines = 5;
inline constexpr int maxLineCharacters = 120;
inline constexpr double timeLimitSeconds = 20.0;

// At most five action lines without list markers or numbering, each at most 120
// characters, none equal to another ignoring case, "none" and blank lines left out.
QStringList parse(const QString& reply);

// The lines the note does not already contain (ignoring case, in `locale`), as "- [ ] "
// items after the note and one empty line; the note unchanged when there are none.
QString append(const QStringList& lines, const QString& note, const QLocale& locale = QLocale());
// How many of `lines` append() adds to `note`.
int newLineCount(const QStringList& lines, const QString& note, const QLocale& locale = QLocale());

}  // namespace TodoSuggestions

}  // namespace vantel
