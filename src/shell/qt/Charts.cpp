/*
 * Draws two kinds of chart with QPainter. A sweep chart plots detector volts against a filter
 * setting, shades the plateau, dashes the optimum and dots the level settled there; SweepWindow
 * shows two of them side by side. ReadingsChart draws one strip per reading in kShown over the
 * kept time window, with clock-time marks shared by every strip. Each chart works out its title,
 * caption and plot rectangles from the widget's font and size on every paint, so the caption's
 * wrapped height decides how much room the plot gets. The refresh methods copy the data in and
 * skip the work when its serial has not changed, and paintEvent draws only from that copy.
 */
#include "shell/qt/Charts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace calvex {

namespace {

// Raw readings become volts as raw * 5 / 255, for example raw 230 gives 4.51 V; the same 5 V is
// the top of a sweep chart's scale.
constexpr double kSdFullScale = 5.0;  // the detector's volts at raw 255
// The same flags are used to measure the caption and to draw it, so the measured rectangle fits
// the text that is drawn.
constexpr int kCaptionFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// A caption under a chart, as many lines as its width needs.
QRectF CaptionRect(const QWidget& chart, const QString& text) {
    // Measures within the width less 4 px on each side, matching the adjusted(4, 0, -4, 0) used
    // when drawing; the 10000 px height only keeps the height from limiting the wrap, and the
    // width is kept at 1 px or more for a widget that has no width yet.
    const QRect needed = chart.fontMetrics().boundingRect(
        QRect(4, 0, std::max(chart.width() - 8, 1), 10000), kCaptionFlags, text);
    const double height = needed.height() + 2;
    // The rectangle runs the full width and sits on the widget's bottom edge, 2 px taller than the
    // wrapped text.
    return {0, chart.height() - height, static_cast<double>(chart.width()), height};
}

void frame(QPainter& p, const QRectF& area) {
    // Keeps the painter's current colour but forces a 1 px pen, so a frame drawn after a thicker
    // line stays thin.
    p.setPen(QPen(p.pen().color(), 1));
    p.drawRect(area);
}

}  // namespace

SweepChart::SweepChart(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    setMinimumSize(320, 180);
    // The palette's window colour fills the background before each paintEvent, which itself paints
    // no background.
    setAutoFillBackground(true);
}

void SweepChart::curve(const SweepCurve& curve) {
    // Keeps a copy of the curve and only schedules a repaint; the chart is drawn later from
    // curve_.
    curve_ = curve;
    update();
}

QString SweepChart::caption() const {
    // With no points the caption tells how to get a sweep, and paintEvent then draws no curve.
    if (curve_.points.empty())
        return QStringLiteral("No sweep yet: Enter on the BPF line sweeps it.");
    QString text = QStringLiteral("optimum %1, plateau %2..%3")
                       .arg(curve_.optimum)
                       .arg(curve_.firstBest)
                       .arg(curve_.lastBest);
    // settledRaw is optional; when it is set, its volts are shown with two decimals, for example
    // 230 gives "4.51".
    if (curve_.settledRaw) {
        text += QStringLiteral(", SD %1 V at the optimum")
                    .arg(*curve_.settledRaw * kSdFullScale / 255.0, 0, 'f', 2);
    }
    // curve_.all adds a note to the caption.
    if (curve_.all) text += QStringLiteral(" (BPF ALL)");
    return text;
}

QRectF SweepChart::captionRect() const {
    return CaptionRect(*this, caption());
}

QRectF SweepChart::plotArea() const {
    // Room for the title above, the scale's labels left, the settings and the caption below,
    // measured in this window's font.
    const QFontMetrics fm = fontMetrics();
    // The left margin holds the widest scale label, "5 V", plus 12 px.
    const double left = fm.horizontalAdvance(QStringLiteral("5 V")) + 12;
    const double top = fm.height() + 8;
    // One text line is kept free between the plot and the caption for the lowest and highest
    // setting labels.
    const double bottom = captionRect().top() - fm.height() - 4;
    // Width and height are held at 1 px or more so that a very small window never gives an
    // inverted rectangle.
    return {left, top, std::max(width() - left - 12, 1.0), std::max(bottom - top, 1.0)};
}

void SweepChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const double line = fontMetrics().height();
    p.setPen(ink);
    // The title gets the top line, which plotArea leaves free through its top margin of one font
    // height plus 8 px.
    p.drawText(QRectF(0, 2, width(), line + 2), Qt::AlignHCenter, title_);
    p.drawText(captionRect().adjusted(4, 0, -4, 0), kCaptionFlags, caption());
    const QRectF area = plotArea();
    frame(p, area);
    p.drawText(QRectF(0, area.top() - line / 2, area.left() - 4, line), Qt::AlignRight,
               QStringLiteral("5 V"));
    p.drawText(QRectF(0, area.bottom() - line / 2, area.left() - 4, line), Qt::AlignRight,
               QStringLiteral("0 V"));
    // Without points only the title, caption, frame and volt labels are drawn.
    if (curve_.points.empty()) return;

    // The x axis spans the lowest to the highest setting found among the points, whatever order
    // they come in.
    int16_t lo = curve_.points.front().setting, hi = lo;
    for (const SweepPoint& pt : curve_.points) {
        lo = std::min(lo, pt.setting);
        hi = std::max(hi, pt.setting);
    }
    // When every point has the same setting the range is widened by one so the x mapping never
    // divides by zero; with all points at 14 the axis runs 14..15 and the points sit on the left
    // edge.
    if (hi == lo) hi = static_cast<int16_t>(lo + 1);
    // Maps a setting linearly across the plot; with lo 10, hi 18 and a 400 px width, setting 14
    // lands 200 px from the left.
    const auto x = [&](double setting) {
        return area.left() + (setting - lo) / (hi - lo) * area.width();
    };
    // Volts are clamped to 0..5 V, so a reading outside that range is drawn on the frame and not
    // outside it.
    const auto y = [&](double volts) {
        return area.bottom() - std::clamp(volts / kSdFullScale, 0.0, 1.0) * area.height();
    };
    // Each setting label is four text lines wide, centred on the frame's left or right edge.
    p.drawText(QRectF(area.left() - 2 * line, area.bottom() + 2, 4 * line, line), Qt::AlignHCenter,
               QString::number(lo));
    p.drawText(QRectF(area.right() - 2 * line, area.bottom() + 2, 4 * line, line), Qt::AlignHCenter,
               QString::number(hi));

    // The plateau, shaded under the curve; the optimum as a line across.
    QColor band = palette().color(QPalette::Highlight);
    // A partly transparent band lets the curve and frame show through the shading.
    band.setAlpha(60);
    // normalized() gives a positive width even when firstBest lies right of lastBest, and the
    // extra pixel on each side keeps a one-setting plateau visible.
    p.fillRect(
        QRectF(QPointF(x(curve_.firstBest), area.top()), QPointF(x(curve_.lastBest), area.bottom()))
            .normalized()
            .adjusted(-1, 0, 1, 0),
        band);
    QPainterPath path;
    // Points are joined in their stored order, so the line follows the sweep as recorded and not
    // sorted by setting.
    for (std::size_t i = 0; i < curve_.points.size(); ++i) {
        const QPointF at(x(curve_.points[i].setting), y(curve_.points[i].volts));
        if (i == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    p.setPen(QPen(ink, 1.5));
    p.drawPath(path);
    // The optimum is a dashed highlight line over the whole plot height, drawn after the curve so
    // it stays on top.
    p.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::DashLine));
    p.drawLine(QPointF(x(curve_.optimum), area.top()), QPointF(x(curve_.optimum), area.bottom()));
    if (curve_.settledRaw) {
        const QPointF at(x(curve_.optimum), y(*curve_.settledRaw * kSdFullScale / 255.0));
        // The dot uses the highlight brush; it marks the level read once more at the optimum,
        // converted from raw like the caption's value.
        p.setBrush(palette().color(QPalette::Highlight));
        p.drawEllipse(at, 4, 4);
    }
}

// Qt::Window makes this a separate top-level window even though it has a parent.
SweepWindow::SweepWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Sweep curves"));
    auto* layout = new QHBoxLayout(this);
    // The charts are created in filter order, so index f of charts_ is the chart for filter f in
    // refresh and chart().
    for (const char* name : {"BPF T1", "BPF T2"}) {
        auto* chart = new SweepChart(QString::fromLatin1(name), this);
        layout->addWidget(chart);
        charts_.push_back(chart);
    }
}

void SweepWindow::refresh(const SweepCurves& curves) {
    // shown_ makes the first call always take the curves, even when their serial equals the
    // initial serial_ of 0; after that, an unchanged serial means nothing is redrawn.
    if (shown_ && curves.Serial() == serial_) return;
    shown_ = true;
    serial_ = curves.Serial();
    // Each filter's last curve goes to the chart at the same index.
    for (int16_t f = 0; f < SweepCurves::kFilters; ++f)
        charts_[static_cast<std::size_t>(f)]->curve(curves.Last(f));
}

ReadingsChart::ReadingsChart(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Readings chart"));
    setMinimumSize(420, 300);
    setAutoFillBackground(true);
}

void ReadingsChart::refresh(const ReadingsHistory& history, int64_t nowMs,
                            const QDateTime& wallNow) {
    // The time axis moves once a second even when nothing new was read.
    if (history.Serial() == serial_ && nowMs / 1000 == nowMs_ / 1000) return;
    // The serial and clock are stored before the points so that the next call can compare against
    // them.
    serial_ = history.Serial();
    nowMs_ = nowMs;
    wallNow_ = wallNow;
    // The samples are copied out of the history, so painting never reads the history itself.
    for (std::size_t k = 0; k < std::size(kShown); ++k)
        points_[k] = PointsOf(history, kShown[k]);
    update();
}

// A reading that is not in kShown gives an empty series.
ReadingPoints ReadingsChart::series(Reading reading) const {
    for (std::size_t k = 0; k < std::size(kShown); ++k) {
        if (kShown[k] == reading) return points_[k];
    }
    return {};
}

std::vector<ReadingPoints> ReadingsChart::runs(Reading reading) const {
    // Runs break wherever two samples lie more than kMaxGapMs apart, so a pause in reading leaves
    // an empty stretch and is not bridged by a line.
    return SplitAtGaps(series(reading), kMaxGapMs);
}

std::vector<std::pair<int64_t, QString>> ReadingsChart::timeMarks() const {
    std::vector<std::pair<int64_t, QString>> marks;
    // Without a valid clock time no marks and no grid lines are drawn.
    if (!wallNow_.isValid()) return marks;
    // Whole minutes of the local clock.
    const int64_t offsetMs = static_cast<int64_t>(wallNow_.offsetFromUtc()) * 1000;
    // Adding the UTC offset puts wallMs on the local clock, so marks fall on local whole minutes
    // and not on UTC ones.
    const int64_t wallMs = wallNow_.toMSecsSinceEpoch() + offsetMs;
    for (const int64_t ms :
         TimeMarks(nowMs_ - ReadingsHistory::kKeepMs, nowMs_, wallMs, 60 * 1000)) {
        // Each mark's clock time is the wall time now moved by the mark's distance from nowMs_.
        const QDateTime at = wallNow_.addMSecs(ms - nowMs_);
        marks.emplace_back(ms, at.toString(QStringLiteral("HH:mm")));
    }
    return marks;
}

namespace {

// The columns of a strip, in this window's font: its name and last value, its scale, then the
// values.
double NameWidth(const QFontMetrics& fm) {
    // The name column is as wide as a sample value with its unit, plus 12 px.
    return fm.horizontalAdvance(QStringLiteral("00.00 \u00B0C")) + 12;
}
double ScaleWidth(const QFontMetrics& fm) {
    // The scale column fits a value such as "000.00" plus 4 px.
    return fm.horizontalAdvance(QStringLiteral("000.00")) + 4;
}

}  // namespace

QString ReadingsChart::caption() const {
    return QStringLiteral(
               "the last %1 minutes; F5 or Option > Live readings reads them; "
               "no line where nothing was read")
        .arg(ReadingsHistory::kKeepMs / 60000);
}

QRectF ReadingsChart::captionRect() const {
    return CaptionRect(*this, caption());
}

QRectF ReadingsChart::plotArea(int strip) const {
    const QFontMetrics fm = fontMetrics();
    const int strips = static_cast<int>(std::size(kShown));
    // The time axis's labels between the last strip and the caption.
    const double stripHeight = (captionRect().top() - fm.height() - 2) / strips;
    // Every strip shares the same left edge and width, which lets the time axis be worked out from
    // any one of them.
    const double left = NameWidth(fm) + ScaleWidth(fm) + 6;
    // Each strip leaves 8 px above its plot and 8 px below, so with 90.5 px strips, strip 1 starts
    // at 98.5 and is 74.5 px tall.
    return {left, strip * stripHeight + 8, std::max(width() - left - 12, 1.0),
            std::max(stripHeight - 16, 1.0)};
}

std::pair<QRectF, QRectF> ReadingsChart::scaleLabels(int strip) const {
    // Beside the values, never over them.
    const QFontMetrics fm = fontMetrics();
    const QRectF area = plotArea(strip);
    const double scale = ScaleWidth(fm);
    // The scale column ends 4 px before the plot.
    const double x = area.left() - scale - 4;
    const double line = fm.height();
    // The upper label is centred on the plot's top edge and the lower one on its bottom edge,
    // matching hi and lo.
    return {QRectF(x, area.top() - line / 2, scale, line),
            QRectF(x, area.bottom() - line / 2, scale, line)};
}

QPointF ReadingsChart::At(const QRectF& area, int64_t ms, double value, double lo,
                          double hi) const {
    // The time axis runs from kKeepMs before nowMs_ up to nowMs_, so a sample kKeepMs / 2 old
    // lands halfway across; callers pass hi greater than lo.
    const int64_t from = nowMs_ - ReadingsHistory::kKeepMs;
    return {area.left() + static_cast<double>(ms - from) /
                              static_cast<double>(ReadingsHistory::kKeepMs) * area.width(),
            area.bottom() - (value - lo) / (hi - lo) * area.height()};
}

void ReadingsChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    QColor grid = ink;
    // Grid lines use the text colour at low alpha, so they stay faint on light and dark palettes
    // alike.
    grid.setAlpha(50);
    const int strips = static_cast<int>(std::size(kShown));
    p.setPen(ink);
    p.drawText(captionRect().adjusted(4, 0, -4, 0), kCaptionFlags, caption());
    const double textHeight = fontMetrics().height();
    // The time axis under the last strip, its marks across every strip.
    const auto marks = timeMarks();
    const QRectF bottom = plotArea(strips - 1);
    const double gridTop = plotArea(0).top();
    for (const auto& [ms, text] : marks) {
        // Only x is used, and it is the same for every strip because all strips share their left
        // edge and width; the value arguments 0, 0, 1 only keep the y mapping defined.
        const double x = At(bottom, ms, 0, 0, 1).x();
        p.setPen(QPen(grid, 1));
        // A grid line runs from the top of the first strip to the bottom of the last.
        p.drawLine(QPointF(x, gridTop), QPointF(x, bottom.bottom()));
        p.setPen(ink);
        p.drawText(QRectF(x - 2 * textHeight, bottom.bottom() + 2, 4 * textHeight, textHeight),
                   Qt::AlignHCenter, text);
    }
    for (int k = 0; k < strips; ++k) {
        const Reading reading = kShown[k];
        const ReadingRow& row = ReadingRowOf(reading);
        const QRectF area = plotArea(k);
        p.setPen(ink);
        frame(p, area);
        const auto points = series(reading);
        // The row's label is shown without its colons, with the newest value and its unit on a
        // second line when there is one.
        QString label = QString::fromLatin1(row.label).remove(QLatin1Char(':')).trimmed();
        if (!points.empty()) {
            label += QStringLiteral("\n%1 %2")
                         .arg(points.back().second, 0, 'f', 2)
                         .arg(QString::fromUtf8(ReadingUnit(row.scale)));
        }
        p.drawText(QRectF(4, area.top(), NameWidth(fontMetrics()) - 4, area.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, label);
        // A reading with no samples gets its frame and name but no scale and no line.
        if (points.empty()) continue;
        double lo = points.front().second, hi = lo;
        for (const auto& pt : points) {
            lo = std::min(lo, pt.second);
            hi = std::max(hi, pt.second);
        }
        // A flat line sits in the middle of a small range around it.
        const double pad = std::max((hi - lo) * 0.1, 0.05);
        lo -= pad;
        hi += pad;
        const auto [top, low] = scaleLabels(k);
        p.drawText(top, Qt::AlignRight | Qt::AlignVCenter, QString::number(hi, 'f', 2));
        p.drawText(low, Qt::AlignRight | Qt::AlignVCenter, QString::number(lo, 'f', 2));
        const QPen line(palette().color(QPalette::Highlight), 1.5);
        for (const ReadingPoints& run : runs(reading)) {
            if (run.size() == 1) {
                // A value alone, with nothing read around it: a dot.
                p.setPen(Qt::NoPen);
                p.setBrush(palette().color(QPalette::Highlight));
                p.drawEllipse(At(area, run[0].first, run[0].second, lo, hi), 2.5, 2.5);
                // The brush is cleared again so the frames drawn for later strips stay unfilled.
                p.setBrush(Qt::NoBrush);
                continue;
            }
            QPainterPath path;
            path.moveTo(At(area, run[0].first, run[0].second, lo, hi));
            for (std::size_t i = 1; i < run.size(); ++i)
                path.lineTo(At(area, run[i].first, run[i].second, lo, hi));
            p.setPen(line);
            p.drawPath(path);
        }
    }
}

}  // namespace calvex
