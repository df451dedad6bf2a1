// A subject in its reply-matching form, so that "Re: Offer" and "offer" compare
// equal: composed, white space collapsed, leading "re:", "fwd:" and "fw:" stripped
// (any case, repeatedly), case-folded and composed again.
#pragma once

#include <QString>
#include <QStringList>

namespace vantel {

class SubjectNormalizer {
public:
    static const QStringList& prefixes();  // "re:", "fwd:", "fw:"
    static QString normalize(const QString& subject);
};

}  // namespace vantel
