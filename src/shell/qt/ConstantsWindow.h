#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

class QLabel;
class QTableWidget;

namespace calvex {

// One constant of Const.ini as the program uses it.
struct ConstantShown {
    int line = 0;                   // of the file, the title being line 1
    int border = 0;                 // the raw TEMPS reading at which its area begins
    std::optional<double> celsius;  // that reading in degrees, where it converts
    double ppm = 0;                 // the value in use
    QString written;                // the line as written, when it is not wholly a number
};

// View > Constants: the 21 constants in use and the file they came from.
class ConstantsWindow final : public QDialog {
    Q_OBJECT
  public:
    ConstantsWindow(const QString& file, const std::vector<ConstantShown>& constants,
                    QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }
    QLabel* fileLabel() const { return file_; }

  private:
    QLabel* file_;
    QTableWidget* table_;
};

}  // namespace calvex
