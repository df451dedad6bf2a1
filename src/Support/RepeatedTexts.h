// One copy of each text that repeats down the rows of a list being read (an account, a
// role, a date): the rows share it as QString shares its data, so a list kept holds each
// such text once, not once a row. Only for texts that repeat: each distinct one is held
// until the reading ends.
#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace vantel {

class RepeatedTexts {
public:
    QString operator()(QString text) {
        const auto found = seen_.constFind(text);
        if (found != seen_.cend()) return *found;
        seen_.insert(text);
        return text;
    }
    std::optional<QString> operator()(std::optional<QString> text) {
        if (!text) return text;
        return (*this)(std::move(*text));
    }

private:
    QSet<QString> seen_;
};

}  // namespace vantel
