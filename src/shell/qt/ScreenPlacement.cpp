#include "shell/qt/ScreenPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace calvex {

void PlaceOnOwnersScreen(QWidget& window, const QWidget& owner) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    // The frame the window manager adds; nothing is known of it before the window is shown.
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize most = room.size() - frame;
    if (window.width() > most.width() || window.height() > most.height()) {
        window.resize(std::max(window.minimumWidth(), std::min(window.width(), most.width())),
                      std::max(window.minimumHeight(), std::min(window.height(), most.height())));
    }
    QRect placed = window.frameGeometry();
    if (window.screen() != screen || !room.intersects(placed)) {
        placed.moveCenter(owner.frameGeometry().center());
    }
    const int x = std::clamp(placed.x(), room.left(),
                             std::max(room.left(), room.right() + 1 - placed.width()));
    const int y = std::clamp(placed.y(), room.top(),
                             std::max(room.top(), room.bottom() + 1 - placed.height()));
    if (QPoint(x, y) != window.frameGeometry().topLeft()) window.move(x, y);
}

void PlaceBesideOwner(QWidget& window, QWidget& owner, const QRect& keepClear) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    const QSize frame = window.frameGeometry().size() - window.size();
    const int height = std::min(window.frameGeometry().height(), room.height());
    const int least = window.minimumWidth() + frame.width();
    const auto place = [&](const QRect& ownerFrame) {
        const int y = std::clamp(ownerFrame.top(), room.top(), room.bottom() + 1 - height);
        const int right = room.right() + 1 - (ownerFrame.right() + 1);
        const int left = ownerFrame.left() - room.left();
        // The wider side first, at the window's size if it fits, else as wide as the side.
        const bool rightFirst = right >= left;
        for (const bool toRight : {rightFirst, !rightFirst}) {
            const int side = toRight ? right : left;
            if (side < least) continue;
            const int width = std::min(window.frameGeometry().width(), side);
            const int x = toRight ? ownerFrame.right() + 1 : ownerFrame.left() - width;
            const QRect placed(x, y, width, height);
            if (placed.intersects(keepClear.translated(ownerFrame.topLeft()))) continue;
            window.resize(width - frame.width(), height - frame.height());
            window.move(x, y);
            return true;
        }
        return false;
    };
    if (place(owner.frameGeometry())) return;
    // Room beside the owner once it stands at the screen's left edge.
    const QRect ownerFrame = owner.frameGeometry();
    if (room.contains(ownerFrame) && ownerFrame.width() + least <= room.width()) {
        const QPoint shift(room.left() - ownerFrame.left(), 0);
        owner.move(owner.pos() + shift);
        if (place(ownerFrame.translated(shift))) return;
    }
    PlaceOnOwnersScreen(window, owner);
}

}  // namespace calvex
