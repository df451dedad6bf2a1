// The hook services now live beside the note editor model, so the note subsystems that
// follow the editor need not link the application.
#pragma once

#include "Notes/Editor/NoteHookAttaching.h"
