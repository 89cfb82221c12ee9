#include "shell/qt/ScreenPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <array>

namespace calvex {

namespace {

// The frame the window manager adds. Nothing may be known of it yet just after the window is
// shown: the owner's, from the same window manager, stands for it then.
struct Frame {
    QSize size;         // the frame's width and height beyond the window's own
    QPoint clientAt;    // where the window lies within its frame
    bool known = true;  // false: the owner's stand-in
};

Frame FrameOf(const QWidget& window, const QWidget& owner) {
    const Frame own{window.frameGeometry().size() - window.size(),
                    window.geometry().topLeft() - window.frameGeometry().topLeft()};
    if (!own.size.isNull() || window.windowFlags().testFlag(Qt::FramelessWindowHint)) return own;
    return {owner.frameGeometry().size() - owner.size(),
            owner.geometry().topLeft() - owner.frameGeometry().topLeft(), false};
}

// Puts the window's frame at framePos. A window whose frame is not known yet is placed by its
// own top left corner, so the frame's part above and left of it is added.
void MoveFrame(QWidget& window, const Frame& frame, QPoint framePos) {
    window.move(frame.known ? framePos : framePos + frame.clientAt);
}

}  // namespace

void PlaceOnOwnersScreen(QWidget& window, const QWidget& owner) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    const Frame frameOf = FrameOf(window, owner);
    const QSize frame = frameOf.size;
    const QSize most = room.size() - frame;
    if (window.width() > most.width() || window.height() > most.height()) {
        window.resize(std::max(window.minimumWidth(), std::min(window.width(), most.width())),
                      std::max(window.minimumHeight(), std::min(window.height(), most.height())));
    }
    QRect placed(window.frameGeometry().topLeft(), window.size() + frame);
    if (window.screen() != screen || !room.intersects(placed)) {
        placed.moveCenter(owner.frameGeometry().center());
    }
    const int x = std::clamp(placed.x(), room.left(),
                             std::max(room.left(), room.right() + 1 - placed.width()));
    const int y = std::clamp(placed.y(), room.top(),
                             std::max(room.top(), room.bottom() + 1 - placed.height()));
    if (!frameOf.known || QPoint(x, y) != window.frameGeometry().topLeft()) {
        MoveFrame(window, frameOf, QPoint(x, y));
    }
}

void PlaceBesideOwner(QWidget& window, QWidget& owner, const QRect& keepClear) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    const Frame frameOf = FrameOf(window, owner);
    const QSize frame = frameOf.size;
    const int height = std::min(window.height() + frame.height(), room.height());
    const int own = window.width() + frame.width();
    const int least = window.minimumWidth() + frame.width();

    struct Side {
        bool right;
        int width;  // the room between the owner and the screen's edge
    };
    // The wider side first.
    const auto sides = [&](const QRect& ownerFrame) {
        const Side right{true, room.right() - ownerFrame.right()};
        const Side left{false, ownerFrame.left() - room.left()};
        return right.width >= left.width ? std::array<Side, 2>{right, left}
                                         : std::array<Side, 2>{left, right};
    };
    const auto at = [&](const QRect& ownerFrame, const Side& side, int width) {
        const int y = std::clamp(ownerFrame.top(), room.top(), room.bottom() + 1 - height);
        const int x = side.right ? ownerFrame.right() + 1 : ownerFrame.left() - width;
        return QRect(x, y, width, height);
    };
    const auto clear = [&](const QRect& ownerFrame, const Side& side, int width) {
        return side.width >= width &&
               !at(ownerFrame, side, width).intersects(keepClear.translated(ownerFrame.topLeft()));
    };
    const auto put = [&](const QRect& ownerFrame, const Side& side, int width) {
        window.resize(width - frame.width(), height - frame.height());
        // The window may hold to a few pixels more than asked: it stays on the screen all the
        // same, those pixels over the owner's frame.
        const QRect placed = at(ownerFrame, side, window.width() + frame.width());
        MoveFrame(window, frameOf,
                  QPoint(std::clamp(placed.x(), room.left(),
                                    std::max(room.left(), room.right() + 1 - placed.width())),
                         placed.y()));
    };

    const QRect ownerFrame = owner.frameGeometry();
    // Beside the owner where it stands: at its own size where a side holds it, else narrowed on
    // the wider side that leaves the console clear.
    int widest = 0;
    Side beside{true, 0};
    for (const Side& side : sides(ownerFrame)) {
        const int width = std::min(own, side.width);
        if (width > widest && width >= least && clear(ownerFrame, side, width)) {
            widest = width;
            beside = side;
        }
    }
    if (widest == own) return put(ownerFrame, beside, own);
    // The owner at the screen's left edge, where that gives the window more room.
    const QRect atLeftEdge = ownerFrame.translated(room.left() - ownerFrame.left(), 0);
    const auto moveOwner = [&] {
        owner.move(owner.pos() + (atLeftEdge.topLeft() - ownerFrame.topLeft()));
    };
    const bool ownerMovable = room.contains(ownerFrame);
    if (ownerMovable && ownerFrame.left() > room.left()) {
        const Side right{true, room.right() - atLeftEdge.right()};
        const int width = std::min(own, right.width);
        if (width > widest && width >= least && clear(atLeftEdge, right, width)) {
            moveOwner();
            return put(atLeftEdge, right, width);
        }
    }
    if (widest > 0) return put(ownerFrame, beside, widest);
    // No room beside it even so: at its least width against the screen's right edge, the owner
    // at the left one, over as little of the owner (and its console) as can be.
    if (ownerMovable && least <= room.width()) {
        moveOwner();
        // A window short enough for the room above the console is kept to it.
        const int above = keepClear.translated(atLeftEdge.topLeft()).top() - room.top();
        const bool fitsAbove = window.minimumHeight() + frame.height() <= above;
        const int tall = fitsAbove ? std::min(height, above) : height;
        window.resize(least - frame.width(), tall - frame.height());
        const QRect placed = at(atLeftEdge, Side{true, 0}, window.width() + frame.width());
        return MoveFrame(
            window, frameOf,
            QPoint(room.right() + 1 - placed.width(), fitsAbove ? room.top() : placed.y()));
    }
    PlaceOnOwnersScreen(window, owner);
}

}  // namespace calvex
