// The Markdown engine speaks of ranges in the shared text kit's type.
#pragma once

#include "Support/TextRange.h"
