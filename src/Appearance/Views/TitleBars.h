// The title bars Qt draws itself on Wayland, where the compositor leaves decorations to
// the program (mutter, weston). Qt's decoration takes its colours from the application
// palette once, when it is made for a window, and keeps them: a window shown before the
// palette turned dark, or open across a switch, keeps a white title bar. Remaking the
// decoration (leaving the frame off and on) takes the palette of now. Where the
// compositor draws the title bars (sway, KWin) Qt draws none and nothing is touched:
// there the frame hint also ends the server-side decoration. Main thread only.
#pragma once

namespace vantel::TitleBars {

// Remakes the title bar of every shown window that has one drawn by Qt.
void renew();

}  // namespace vantel::TitleBars
