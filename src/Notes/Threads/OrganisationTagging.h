// Finds organisation names in a text, over word tokens: punctuation and white space are
// not tokens, and the words of a multi-word name come back joined as one token whose
// range runs from its first word to its last. Implementations are pure and may be used
// from any thread.
#pragma once

#include "Support/TextRange.h"

#include <QString>

#include <vector>

namespace vantel {

struct TaggedToken {
    TextRange range;  // UTF-16 offsets into the tagged text
    bool isOrganisation = false;

    bool operator==(const TaggedToken&) const = default;
};

class OrganisationTagging {
public:
    virtual ~OrganisationTagging() = default;
    // Every token of the text, in text order.
    virtual std::vector<TaggedToken> tokens(const QString& text) const = 0;
};

}  // namespace vantel
