#pragma once

#include <QListWidget>

class QLabel;

namespace calvex {

// A monitor list with a note under its lines ("Live", "Read 6 s ago - press F5 to refresh"). The
// note has a strip of its own below the lines, inside the list's frame, so that on a short list the
// lines scroll above it instead of being covered by it.
class MonitorListWidget final : public QListWidget {
    Q_OBJECT

  public:
    explicit MonitorListWidget(QWidget* parent = nullptr);

    // Empty: no note, and the lines have the whole list.
    void setNote(const QString& text);
    QLabel* note() const { return note_; }
    // The height that shows every line and the note's strip (kept whether a note is shown or not,
    // so that the need does not change when the first reading arrives).
    int heightForEveryLine() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void PlaceNote();
    int NoteHeight() const;

    QLabel* note_;
};

}  // namespace calvex
