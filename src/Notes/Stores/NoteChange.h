// A change of one note computed from its stored text (none when there is no note): the
// new text, or none to leave the note as it is.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vantel {

using NoteChange = std::function<std::optional<QString>(const std::optional<QString>& content)>;

}  // namespace vantel
