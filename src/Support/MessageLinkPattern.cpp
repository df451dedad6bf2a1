/*
 * Builds the link expression on first use and shares that one object.
 */
#include "Support/MessageLinkPattern.h"

namespace vantel {

const TextRegex& messageLinkPattern() {
    static const TextRegex pattern(QStringLiteral(R"(\[(?:\\.|[^\]\\\n])*\]\((message://[^)\s]+)\))"));
    return pattern;
}

}  // namespace vantel
