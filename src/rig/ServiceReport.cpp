/*
 * Turns one service visit into a report, then into a laid-out document. BuildServiceReport gathers
 * the visit into a ServiceReport: a header chosen by where the data came from, the adjustment
 * items with the changed ones first, memory differences split into TXF and other changes, a
 * summary for each band-pass sweep, the readings and the backups. BuildReportDocument then fixes
 * the sections, their order and every text they show. The text and CSV outputs both render that
 * one document.
 */
#include "rig/ServiceReport.h"

#include <algorithm>
#include <cstdio>

namespace calvex {

std::string RadioName(const std::string& model, const std::string& sub, const std::string& serial) {
    // For example, model "M", sub "S" and serial "42" give "Velka M/S, serial 42".
    return "Velka " + model + "/" + sub + ", serial " + serial;
}

std::string TrimmedTitle(const std::string& s) {
    // Trims spaces only, not tabs: "  Power  " gives "Power", and a title of spaces alone gives
    // "".
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

namespace {

std::string valueText(const clsCmcEeprom* image, const ComparedItem& item) {
    // "-" marks no value, both when the image is missing and when the item has none in it;
    // BuildServiceReport relies on this mark to skip items.
    if (image == nullptr) return "-";
    const auto v = ComparedItemValue(*image, item);
    return v ? std::to_string(*v) : std::string("-");
}

}  // namespace

int ServiceReport::changedItems() const {
    int n = 0;
    for (const auto& item : items)
        n += item.changed ? 1 : 0;
    return n;
}

ServiceReport BuildServiceReport(const ServiceVisit& v) {
    ServiceReport r;
    r.title = "Service report: " + RadioName(v.model, v.sub, v.serial);
    r.fileStem = "service-report-" + v.serial;
    // A visit with a journal is headed by when it began, any other by the report's time.
    r.pageHeader = RadioName(v.model, v.sub, v.serial) + ", " +
                   (v.journal.empty() ? v.time : "visit of " + v.begun);
    // There are three kinds of header: a journal visit, a session without backups (foundFrom
    // empty), and a report made from backups, which sets fromBackups so that empty sections later
    // say "not kept in backups".
    if (!v.journal.empty()) {
        r.header = {"Visit: " + v.begun + " to " + v.lastEvent, "Journal: " + v.journal,
                    "Report made: " + v.time +
                        (v.technician.empty() ? std::string() : ", by " + v.technician)};
    } else if (v.foundFrom.empty()) {
        r.header = {
            "Date: " + v.time,
            "Technician: " + (v.technician.empty() ? std::string("(not named)") : v.technician),
            "Constants: " + v.constPath + ", " + v.constChecksum};
    } else {
        r.header = {"Found: " + v.foundFrom, "Left: " + v.leftFrom,
                    "Report made: " + v.time +
                        (v.technician.empty() ? std::string() : ", by " + v.technician)};
        r.fromBackups = true;
    }

    std::vector<ReportItem> unchanged;
    for (const ComparedItem& item : v.items) {
        ReportItem row{TrimmedTitle(item.title), valueText(v.found, item), valueText(v.left, item),
                       false};
        // An item without a value on either side has nothing to show.
        if (row.found == "-" && row.left == "-") continue;  // no value of its own
        // Compared as text, so two values that print the same count as unchanged.
        row.changed = row.found != row.left;
        (row.changed ? r.items : unchanged).push_back(row);
    }
    // The changed rows come first, then the unchanged ones, each group in the visit's item order;
    // items A (same), B (changed), C (changed) come out B, C, A.
    r.items.insert(r.items.end(), unchanged.begin(), unchanged.end());

    if (v.found != nullptr && v.left != nullptr) {
        const ImageComparison diff = CompareImages(*v.found, *v.left, v.items);
        for (const MapDifference& d : diff.others) {
            // rfind at position 0 tests for a prefix: names starting "TXF table" go to the TXF
            // section, the rest to other changes.
            const std::string line = d.name + ": " + d.backupText + " -> " + d.currentText;
            (d.name.rfind("TXF table", 0) == 0 ? r.txf : r.otherChanges).push_back(line);
        }
    }
    for (int16_t f = 0; f < SweepCurves::kFilters; ++f) {
        const SweepCurve& curve = v.sweeps.Last(f);
        // A filter whose last curve has serial 0 or no points gets no entry.
        if (curve.serial == 0 || curve.points.empty()) continue;
        std::string summary = "set to " + std::to_string(curve.optimum) + ", plateau " +
                              std::to_string(curve.firstBest) + ".." +
                              std::to_string(curve.lastBest) + ", " +
                              std::to_string(curve.points.size()) + " points";
        if (curve.settledRaw) {
            char volts[32];
            // The raw byte is scaled by 5/255: a raw value of 128 gives 128 * 5 / 255, printed as
            // "2.51 V".
            std::snprintf(volts, sizeof volts, "%.2f V", *curve.settledRaw * 5.0 / 255.0);
            summary += std::string(", SD at the setting ") + volts;
        }
        if (curve.all) summary += " (BPF ALL)";
        // Filter 0 is labelled BPF T1 and every other filter BPF T2.
        r.sweeps.push_back({f == 0 ? "BPF T1" : "BPF T2", summary, curve});
    }
    r.readings = v.readings;
    // When the time is known, it becomes the first line of the readings.
    if (!v.readingsTime.empty()) r.readings.insert(r.readings.begin(), "Read " + v.readingsTime);
    r.readingsFound = v.readingsFound;
    // Only prefixed when readings at Connect exist, so an empty list stays empty and the document
    // shows the single-column section.
    if (!v.readingsFound.empty() && !v.readingsFoundTime.empty())
        r.readingsFound.insert(r.readingsFound.begin(), "Read " + v.readingsFoundTime);
    for (const auto& line : v.procedures) {
        // A procedure line containing " TXF finished" shows twice: in the TXF section and among
        // all the procedures.
        if (line.find(" TXF finished") != std::string::npos) r.txfRuns.push_back(line);
    }
    r.backups = v.backups;
    r.procedures = v.procedures;
    return r;
}

ReportDocument BuildReportDocument(const ServiceReport& r) {
    // The order of the calls below is the order of the sections in every output.
    ReportDocument d{r.title, {}, r.pageHeader};
    const auto heading = [&d](std::string text) {
        d.blocks.emplace_back(ReportHeading{std::move(text)});
    };
    const auto paragraph = [&d](std::vector<std::string> entries) {
        d.blocks.emplace_back(ReportLines{ReportLineStyle::Paragraph, std::move(entries)});
    };
    // A section's lines, or what it says when it has none.
    const auto lines = [&](ReportLineStyle style, const std::vector<std::string>& entries,
                           const std::string& none) {
        // The none text goes out as a paragraph, whatever style was asked for.
        if (entries.empty())
            paragraph({none});
        else
            d.blocks.emplace_back(ReportLines{style, entries});
    };
    const std::string notKept = "not kept in backups";

    if (!r.header.empty()) paragraph(r.header);

    // The count comes from changedItems, so it matches the rows that carry the changed mark.
    heading("Adjustment items (" + std::to_string(r.changedItems()) + " changed)");
    // The item's name and the value it was left at stand out in a changed row.
    ReportTable items{{{"Item", false, true}, {"Found", true, false}, {"Left", true, true}},
                      {},
                      "Changed",
                      "changed"};
    for (const auto& i : r.items)
        items.rows.push_back({{i.name, i.found, i.left}, i.changed});
    d.blocks.emplace_back(std::move(items));

    heading("TXF table");
    // Each run's settings and temperature, then the areas it wrote.
    std::vector<std::string> txf = r.txfRuns;
    txf.insert(txf.end(), r.txf.begin(), r.txf.end());
    lines(ReportLineStyle::Bullets, txf, "unchanged");

    heading("Procedures and restores");
    lines(ReportLineStyle::Bullets, r.procedures, r.fromBackups ? notKept : "none in this visit");

    heading("Band-pass filter sweeps");
    // With no sweep, one line says so; fromBackups picks which words.
    if (r.sweeps.empty()) paragraph({r.fromBackups ? notKept : "none in this visit"});
    for (const auto& s : r.sweeps)
        d.blocks.emplace_back(ReportCurve{s.filter, s.filter + ": " + s.summary, s.curve});

    // This section appears only when there is something to show; every other heading is always
    // present.
    if (!r.otherChanges.empty()) {
        heading("Other changes in the memory");
        d.blocks.emplace_back(ReportLines{ReportLineStyle::Bullets, r.otherChanges});
    }

    // Without readings at Connect only the end readings are shown; otherwise the two lists stand
    // in two columns.
    if (r.readingsFound.empty()) {
        heading("Readings at the end");
        lines(ReportLineStyle::Fixed, r.readings, r.fromBackups ? notKept : "not read");
    } else {
        // Side by side, row by row, so that a reading that moved is seen at a glance.
        heading("Readings at Connect and at the end");
        // The left column is as wide as its longest row and never narrower than the heading; with
        // rows of 20 and 25 characters, each left cell is padded to 25 and then 3 more spaces
        // before the right cell.
        std::size_t width = std::string("At Connect").size();
        for (const auto& row : r.readingsFound)
            width = std::max(width, row.size());
        const auto pair = [width](const std::string& left, const std::string& right) {
            return left + std::string(width - left.size() + 3, ' ') + right;
        };
        std::vector<std::string> rows{pair("At Connect", "At the end")};
        // The longer list sets the row count; the shorter one gets empty cells.
        const std::size_t n = std::max(r.readingsFound.size(), r.readings.size());
        for (std::size_t i = 0; i < n; ++i) {
            rows.push_back(pair(i < r.readingsFound.size() ? r.readingsFound[i] : std::string(),
                                i < r.readings.size() ? r.readings[i] : std::string()));
        }
        d.blocks.emplace_back(ReportLines{ReportLineStyle::Fixed, std::move(rows)});
    }

    heading(r.fromBackups ? "Backups the report is made from" : "Backups made in this visit");
    lines(ReportLineStyle::Bullets, r.backups, "none");
    return d;
}

std::string ServiceReportText(const ServiceReport& report) {
    return ReportDocumentText(BuildReportDocument(report));
}

std::string ServiceReportCsv(const ServiceReport& report) {
    // The CSV holds the document's first table, which is the adjustment items, since that is the
    // first table block added.
    return ReportDocumentCsv(BuildReportDocument(report));
}

}  // namespace calvex
