// Scroll areas as an accessibility client reads them: the viewport, then each scroll
// bar's container and the corner widget while they show, as Qt's own interface gives
// them, but a child asked for past the last is none. Qt 6.4's interface reads such a
// child off the end of its list, and its AT-SPI bridge passes a client's index through
// unchecked: a screen reader whose count went stale (the Settings page was replaced and
// its scroll bar hid before the next page was laid out) handed the bridge a pointer
// that was never set, and the application crashed. Install once the application object
// exists, before the first window; interfaces made earlier stay Qt's until their area
// goes. Main thread only.
#pragma once

namespace vantel::ScrollAreaAccessibility {

void install();

}  // namespace vantel::ScrollAreaAccessibility
