// The in-place notice lives in the UI kit, where the organiser's views reach it too.
#pragma once

#include "Appearance/Views/InlineNotice.h"
