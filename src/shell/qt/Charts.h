#pragma once

#include <QDateTime>
#include <QWidget>
#include <array>
#include <utility>
#include <vector>

#include "rig/ReadingsHistory.h"
#include "rig/SweepCurve.h"

namespace calvex {

// One band-pass filter's last sweep as a picture: the signal detector against the filter's
// setting, the plateau of the highest reading shaded, the optimum chosen marked, and the level
// read once more at the optimum.
class SweepChart final : public QWidget {
    Q_OBJECT
  public:
    SweepChart(QString title, QWidget* parent = nullptr);
    void curve(const SweepCurve& curve);
    const SweepCurve& curve() const { return curve_; }
    // The caption under the picture ("optimum 14, plateau 10..18, SD 4.51 V at the optimum").
    QString caption() const;
    // Where the caption goes (as many lines as the width needs), and the curve's area above it.
    QRectF captionRect() const;
    QRectF plotArea() const;
    QSize sizeHint() const override { return {460, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString title_;
    SweepCurve curve_;
};

// View > Sweep curves: the last sweep of each filter, kept until the next one.
class SweepWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit SweepWindow(QWidget* parent = nullptr);
    // Takes the curves when they have changed since the last call.
    void refresh(const SweepCurves& curves);
    SweepChart* chart(int filter) const { return charts_.at(static_cast<std::size_t>(filter)); }

  private:
    std::vector<SweepChart*> charts_;
    uint32_t serial_ = 0;
    bool shown_ = false;
};

// View > Readings chart: chosen readings over the last minutes, one strip each, so that a
// drift or a slow settle is seen.
class ReadingsChart final : public QWidget {
    Q_OBJECT
  public:
    static constexpr Reading kShown[] = {Reading::Temps, Reading::Vin, Reading::Sd, Reading::Agc};
    // Values further apart than two live rounds have a gap between them, drawn as one.
    static constexpr int64_t kMaxGapMs = 2 * 1000;
    explicit ReadingsChart(QWidget* parent = nullptr);
    // Takes the samples when they have changed; nowMs is the history's clock now, wallNow the
    // clock time it stands for (the time axis shows clock time).
    void refresh(const ReadingsHistory& history, int64_t nowMs,
                 const QDateTime& wallNow = QDateTime::currentDateTime());
    // The samples of one reading shown now: (ms, value).
    ReadingPoints series(Reading reading) const;
    // The lines drawn for one reading: its samples cut at the gaps.
    std::vector<ReadingPoints> runs(Reading reading) const;
    // The time axis: each mark on the history's clock and its clock time ("14:05").
    std::vector<std::pair<int64_t, QString>> timeMarks() const;
    // Where strip k draws its values, and where its scale's two labels go.
    QRectF plotArea(int strip) const;
    std::pair<QRectF, QRectF> scaleLabels(int strip) const;
    // What the time axis is, under it (as many lines as the width needs).
    QString caption() const;
    QRectF captionRect() const;
    QSize sizeHint() const override { return {640, 420}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointF At(const QRectF& area, int64_t ms, double value, double lo, double hi) const;

    std::array<ReadingPoints, std::size(kShown)> points_;
    int64_t nowMs_ = 0;
    QDateTime wallNow_;
    uint64_t serial_ = UINT64_MAX;
};

}  // namespace calvex
