// The sidebar list as assistive technologies meet it: one element per header and row in
// the order drawn, each row offering its menu's commands (the flat form) as actions after
// its press. Qt's own tree interface gives cells no actions of ours, so the list gets an
// interface of its own; its children are numbered as Qt numbers a tree's cells (a hidden
// column header first), so the focus and selection events the tree sends name the right
// element. Main thread only.
#pragma once

namespace vantel {

namespace HomeSidebarAccessible {

// Once, before the first sidebar list is made.
void install();

}  // namespace HomeSidebarAccessible

}  // namespace vantel
