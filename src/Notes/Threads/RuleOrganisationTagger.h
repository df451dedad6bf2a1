// The organisation tagger of this platform, by rule instead of a language model: a run
// of one to four capitalised words followed by a company designator ("Acme Robotics
// Inc", "Northwind Traders Ltd") is one organisation token. The words of a run are
// separated by spaces or tabs only; punctuation or a line break ends a run, and a run
// longer than four words keeps its last four. Designators match case-sensitively.
// Words come from one ICU word-break pass, and the run is found in the same walk, so the
// time is linear in the text.
#pragma once

#include "Notes/Threads/OrganisationTagging.h"

#include <QSet>
#include <QString>

namespace vantel {

class RuleOrganisationTagger final : public OrganisationTagging {
public:
    static constexpr int maxNameWords = 4;

    std::vector<TaggedToken> tokens(const QString& text) const override;

    // The 17 designators, in their written case.
    static const QSet<QString>& designators();
    // The tagger the company detector uses.
    static const RuleOrganisationTagger& shared();
};

}  // namespace vantel
