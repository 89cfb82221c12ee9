#pragma once

class QRect;
class QWidget;

namespace calvex {

// Puts a window just shown wholly on the free area of its owner's screen: over the owner when
// it opened elsewhere, moved in from an edge it crosses, and made smaller when it is larger
// than the screen allows.
void PlaceOnOwnersScreen(QWidget& window, const QWidget& owner);

// Puts a window just shown beside its owner, on the owner's screen, clear of keepClear (the
// console, from the top left corner of the owner's frame), where the technician reads it while
// adjusting: to the right or the left at its size; else as wide as it can be made, narrowed on
// the wider side or with the owner moved to the screen's left edge when that gives it more room,
// never below its least width. Where even that cannot be, at its least width against the
// screen's right edge with the owner at the left one, over as little of the owner as can be
// (above the console, at the screen's top, where it is short enough for that); where the owner
// is not wholly on its screen, as PlaceOnOwnersScreen.
void PlaceBesideOwner(QWidget& window, QWidget& owner, const QRect& keepClear);

}  // namespace calvex
