// The text rule of quick capture: where one added line goes in a note.
#pragma once

#include <QString>

#include <optional>

namespace vantel {

class QuickCapture {
public:
    // The line trimmed of white space and line breaks, after the existing text with its
    // trailing white space removed and one line feed; the line alone when there is no
    // text left. None when the line is blank.
    static std::optional<QString> appended(const QString& line, const std::optional<QString>& existing);
};

}  // namespace vantel
