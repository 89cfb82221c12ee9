/*
 * The note is a label owned by the list, laid over a strip that a bottom viewport margin keeps
 * free below the lines. Setting the note, a resize, and a font or style change all end in
 * PlaceNote, which sizes that margin and moves the label into it. heightForEveryLine always counts
 * the strip, shown or not.
 */
#include "shell/qt/MonitorListWidget.h"

#include <QEvent>
#include <QLabel>

namespace calvex {

MonitorListWidget::MonitorListWidget(QWidget* parent)
    : QListWidget(parent), note_(new QLabel(this)) {
    // The strip reads as part of the list: its background, the note at its right.
    note_->setBackgroundRole(QPalette::Base);
    note_->setAutoFillBackground(true);
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note_->setContentsMargins(0, 0, 4, 0);
    note_->hide();
}

void MonitorListWidget::setNote(const QString& text) {
    // Nothing to do when the text is unchanged and the label's visibility already matches it
    // (hidden exactly when empty); this skips a needless relayout.
    if (note_->text() == text && note_->isHidden() == text.isEmpty()) return;
    note_->setText(text);
    PlaceNote();
}

void MonitorListWidget::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    PlaceNote();
}

void MonitorListWidget::changeEvent(QEvent* event) {
    QListWidget::changeEvent(event);
    // A new font or style changes NoteHeight, so the strip must be sized again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) PlaceNote();
}

int MonitorListWidget::heightForEveryLine() const {
    // Every row is taken to be as tall as the first; for example, 5 rows of 18 px, a 14 px note
    // font (strip 16) and a 1 px frame give 90 + 16 + 2 = 108.
    const int lines = count() == 0 ? 0 : count() * sizeHintForRow(0);
    return lines + NoteHeight() + 2 * frameWidth();
}

int MonitorListWidget::NoteHeight() const {
    return note_->fontMetrics().height() + 2;
}

void MonitorListWidget::PlaceNote() {
    const bool shown = !note_->text().isEmpty();
    const int strip = shown ? NoteHeight() : 0;
    // Only changed when it differs, since setting the margins lays the view out again.
    if (viewportMargins().bottom() != strip) setViewportMargins(0, 0, 0, strip);
    // The viewport's place already leaves the strip and any scroll bar out.
    const QRect lines = viewport()->geometry();
    // QRect's bottom is inclusive, so the strip starts one pixel below the last line of the
    // viewport.
    note_->setGeometry(lines.left(), lines.bottom() + 1, lines.width(), strip);
    note_->setVisible(shown);
}

}  // namespace calvex
