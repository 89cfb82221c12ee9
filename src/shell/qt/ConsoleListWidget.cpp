#include "shell/qt/ConsoleListWidget.h"

#include <QKeyEvent>
#include <QPainter>

namespace calvex {

void ConsoleListWidget::keyPressEvent(QKeyEvent* event) {
    if (onKey) onKey();
    const int i = currentRow();
    const int step = (event->modifiers() & Qt::ShiftModifier) ? 5 : 1;
    switch (event->key()) {
        case Qt::Key_Left:
            event->accept();
            if (onUpDown) onUpDown(i, -step);
            return;
        case Qt::Key_Right:
            event->accept();
            if (onUpDown) onUpDown(i, +step);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            if (onEnter) onEnter(i);
            return;
        case Qt::Key_Escape:
            event->accept();
            if (onEscape) onEscape();
            return;
        case Qt::Key_Comma:
            // The keypad's separator key. Layouts that have one put the keysym KP_Separator on
            // the keypad's decimal key (xkb's kpdl(comma): de, pl, ...), and Qt delivers that
            // as Key_Comma with KeypadModifier. The decimal point there (KP_Decimal, as on the
            // us layout) arrives as Key_Period and is no separator; a comma typed elsewhere
            // lacks the keypad modifier. Both stay the list's own keys.
            if (event->modifiers() & Qt::KeypadModifier) {
                event->accept();
                if (onEnter) onEnter(i);
                return;
            }
            QListWidget::keyPressEvent(event);
            return;
        default:
            QListWidget::keyPressEvent(event);
    }
}

void ConsoleListWidget::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    if (currentRow() < 0 && count() > 0) setCurrentRow(0);
}

void ConsoleListWidget::setMark(int i, const QString& mark) {
    QListWidgetItem* line = item(i);
    if (line == nullptr) return;
    if (line->data(kMarkRole).toString() != mark) line->setData(kMarkRole, mark);
    const QVariant spoken = mark.isEmpty() ? QVariant() : QVariant(line->text() + ", " + mark);
    if (line->data(Qt::AccessibleTextRole) != spoken) line->setData(Qt::AccessibleTextRole, spoken);
}

void ConsoleMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QString mark = index.data(ConsoleListWidget::kMarkRole).toString();
    if (mark.isEmpty()) return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QFont font = opt.font;
    font.setBold(true);
    const QFontMetrics metrics(opt.font);
    const int margin = opt.widget != nullptr
                           ? opt.widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1
                           : 3;
    QRect place = opt.rect;
    place.setLeft(opt.rect.left() + margin + metrics.horizontalAdvance(opt.text) +
                  metrics.horizontalAdvance(QStringLiteral("  ")));
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    painter->save();
    painter->setFont(font);
    // Amber on the list, the selection's own text colour on a selected line.
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : QColor(170, 85, 0));
    painter->drawText(place, Qt::AlignLeft | Qt::AlignVCenter,
                      QString(QChar(0x00AB)) + QChar(' ') + mark);
    painter->restore();
}

}  // namespace calvex
