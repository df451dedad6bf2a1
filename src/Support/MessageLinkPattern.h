// The Markdown link from a note to an email, "[title](message://…)": where a note links an
// email and where the editor finds the link under a click. The title may hold escaped
// characters ("\]") but no line break; the target no white space and no ")".
#pragma once

#include "Support/TextRegex.h"

namespace vantel {

// Group 1 is the target URL.
const TextRegex& messageLinkPattern();

}  // namespace vantel
