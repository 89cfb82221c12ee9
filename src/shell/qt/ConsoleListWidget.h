#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>
#include <functional>

namespace calvex {

// The console list: the arrow keys step the selected item (Shift: by 5; Ctrl and Alt change
// nothing), Enter (Return, the keypad's Enter, the keypad's separator) starts its action, Esc
// stops a running procedure; every other key is the list's own. Gaining the focus selects line 0 if
// none is.
class ConsoleListWidget final : public QListWidget {
    Q_OBJECT

  public:
    using QListWidget::QListWidget;

    std::function<void(int index, int step)> onUpDown;
    std::function<void(int index)> onEnter;
    std::function<void()> onEscape;
    // Every key that reaches the list, before what it does.
    std::function<void()> onKey;

    // A line's mark, drawn after its text: "found 210" on a line whose value was changed.
    static constexpr int kMarkRole = Qt::UserRole + 1;
    // Sets line i's mark (empty: none); a screen reader hears it after the line's text.
    void setMark(int i, const QString& mark);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

// Draws a console line as the list does, then its mark after the text, apart and in bold, so that
// a changed line reads at a glance.
class ConsoleMarkDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace calvex
