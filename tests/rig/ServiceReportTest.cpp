// The report of a service visit, from a scripted visit to the simulated transceiver: it names
// exactly what changed. Its document is what every output renders.
#include "rig/ServiceReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "rig/FlowBench.h"
#include "rig/ReportSamples.h"

namespace calvex {
namespace {

using testing::FlowBench;

// Builds one line with " | " between texts and none before the first: {"a","b"} gives "a | b", and
// an empty vector gives "". An empty first text leaves the line empty, so the next text gets no
// separator: {"","b"} gives "b".
std::string Joined(const std::vector<std::string>& texts) {
    std::string line;
    for (const auto& text : texts)
        line += (line.empty() ? "" : " | ") + text;
    return line;
}

// The document as the technician reads it, a line a block: the title, "# " and a heading, the
// lines of a paragraph ("p"), a list ("ul") or columns ("pre"), the table's headings and a line
// a row (its changed mark last), a curve's name and caption.
std::vector<std::string> Outline(const ReportDocument& d) {
    // This visitor has one overload per kind of block, and each overload appends lines to the
    // referenced outline. The outline is therefore filled in place, and a Block must not outlive
    // the vector it refers to.
    struct Block {
        std::vector<std::string>& outline;
        void operator()(const ReportHeading& h) const { outline.push_back("# " + h.text); }
        void operator()(const ReportLines& l) const {
            // Each style gets its own prefix, so a test can tell a paragraph from a list or from
            // fixed columns even when they hold the same lines.
            switch (l.style) {
                case ReportLineStyle::Paragraph:
                    outline.push_back("p: " + Joined(l.lines));
                    break;
                case ReportLineStyle::Bullets:
                    outline.push_back("ul: " + Joined(l.lines));
                    break;
                case ReportLineStyle::Fixed:
                    outline.push_back("pre: " + Joined(l.lines));
                    break;
            }
        }
        void operator()(const ReportTable& t) const {
            std::vector<std::string> headings;
            for (const auto& column : t.columns)
                headings.push_back(column.heading);
            // The changed heading goes after the data columns, matching rows whose changed mark
            // comes last.
            headings.push_back(t.changedHeading);
            outline.push_back("table: " + Joined(headings));
            // An unchanged row ends at its last cell with no trailing separator, as in "row: Mod
            // <W> | 128 | 128". A changed row also gets " | " and the table's changed text, as in
            // "... | 213 | changed".
            for (const auto& row : t.rows)
                outline.push_back("row: " + Joined(row.cells) +
                                  (row.changed ? " | " + t.changedText : ""));
        }
        void operator()(const ReportCurve& c) const {
            outline.push_back("curve " + c.name + ": " + c.caption);
        }
    };
    // The title is pushed before any block, so the outline's first line is always the title, even
    // for a document with no blocks.
    std::vector<std::string> outline = {d.title};
    for (const auto& block : d.blocks)
        std::visit(Block{outline}, block);
    return outline;
}

// The outline's line that begins with prefix, or "" when none does.
std::string LineOf(const std::vector<std::string>& outline, const std::string& prefix) {
    // rfind(prefix, 0) searches only at position 0, so this is a starts-with test. find_if then
    // returns the first matching line in outline order.
    const auto it = std::find_if(outline.begin(), outline.end(), [&](const std::string& line) {
        return line.rfind(prefix, 0) == 0;
    });
    // Returning "" instead of an iterator lets callers compare with "" or call find on the result
    // without checking for the end.
    return it == outline.end() ? std::string() : *it;
}

// Collects the names of changed items into a set, so comparisons ignore item order and duplicates.
std::set<std::string> Changed(const ServiceReport& r) {
    std::set<std::string> names;
    for (const auto& item : r.items) {
        if (item.changed) names.insert(item.name);
    }
    return names;
}

// A visit is one radio from its first Connect: Connect again goes on with it (what was found,
// the backups, the sweeps), another radio has its own, and the first is there again when its
// radio is read again.
TEST(ServiceReport, AVisitGoesOnAcrossConnectAndEachRadioHasItsOwn) {
    FlowBench b;
    ASSERT_TRUE(b.connect());
    // The value found before any change is kept, to be checked as the item's found value after
    // every reconnect.
    const int16_t power = b.console.Value(FlowBench::kPowerHi);
    b.console.UpDown(FlowBench::kPowerHi, -3);
    b.enter(FlowBench::kBpfT1);
    // The first wait sees the procedure start; the second, with a longer limit of 20000, waits for
    // it to return to step 0.
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() != 0; }));
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() == 0; }, 20000));
    // The same expected set is checked twice: after reconnecting to this radio and after returning
    // to it from another one.
    const std::set<std::string> changed{"Power(Hi)", "BPF T1"};
    // Gives "" when Power(Hi) is missing, so a missing item fails the comparison with the number
    // instead of passing silently.
    const auto powerFound = [](const ServiceReport& r) {
        for (const auto& item : r.items) {
            if (item.name == "Power(Hi)") return item.found;
        }
        return std::string();
    };

    b.core.Click(0);  // Connect again, as every error message asks
    // This is the same wait every Connect in this file uses: state 19 with no change still
    // pending, before any report is taken.
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    ServiceReport r = b.core.ReportOfVisit({});
    EXPECT_EQ(Changed(r), changed);
    EXPECT_EQ(powerFound(r), std::to_string(power));
    EXPECT_EQ(r.sweeps.size(), 1u);
    EXPECT_EQ(r.backups.size(), 2u) << "the two reads at Connect, each its own memory";

    // A second transceiver with a distinct serial, so the program sees a different radio on the
    // cable.
    velka::Transceiver other(testing::RandomImage(3));
    other.serial("BBBB2222");
    b.moveCableTo(other);
    b.core.Click(0);
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    r = b.core.ReportOfVisit({});
    // The other radio's visit starts fresh: nothing changed, no sweep, and only the backup from
    // its own Connect read.
    EXPECT_TRUE(Changed(r).empty());
    EXPECT_TRUE(r.sweeps.empty());
    EXPECT_EQ(r.backups.size(), 1u);
    EXPECT_NE(r.title.find("serial BBBB2222"), std::string::npos) << r.title;

    b.moveCableTo(other);  // the first radio again
    b.core.Click(0);
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    r = b.core.ReportOfVisit({});
    // Back on the first radio, its visit is found again with its changes, the found value and the
    // sweep unchanged.
    EXPECT_EQ(Changed(r), changed);
    EXPECT_EQ(powerFound(r), std::to_string(power));
    EXPECT_EQ(r.sweeps.size(), 1u);
}

// The journal holds the visit as it happened: the report made from it after the program has
// gone on to another radio says what the report of the visit under way said.
TEST(ServiceReport, TheJournalOfAVisitReportsItAsTheVisitUnderWayDid) {
    FlowBench b;
    ASSERT_TRUE(b.connect());
    const int16_t power = b.console.Value(FlowBench::kPowerHi);
    b.core.StepItem(FlowBench::kPowerHi, -3);
    b.enter(FlowBench::kBpfT1);
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() != 0; }));
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() == 0; }, 20000));
    // BPF T2 is started and then stopped mid-run, which adds the "stopped before its end"
    // procedure entry without adding a sweep.
    b.enter(FlowBench::kBpfT2);
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() != 0; }));
    b.core.rig.RigOpFunc_StopProcedure();
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    b.core.Click(0);  // Connect again: the same visit
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    // A change after the last read is in the journal alone.
    b.core.StepItem(FlowBench::kPowerHi, 1);
    // Waiting until no operation is running lets the +1 step finish before the report of the visit
    // under way is taken.
    ASSERT_TRUE(b.tickUntil([&] { return !b.anyChanged() && !b.core.seq.OpRunning(); }));
    // This report is taken while the first radio's visit is current; it is the reference the
    // journaled report must reproduce later.
    const ServiceReport underWay = b.core.ReportOfVisit({});
    ASSERT_EQ(b.visits.files.size(), 1u) << "one visit, one journal";

    velka::Transceiver other(testing::RandomImage(3));
    other.serial("BBBB2222");
    b.moveCableTo(other);
    b.core.Click(0);
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    ASSERT_EQ(b.visits.files.size(), 2u) << "another radio, a journal of its own";
    // While the other radio is connected, the first one's visits are not offered.
    const auto offered = b.core.EarlierVisits();
    ASSERT_TRUE(offered);
    EXPECT_TRUE(offered->empty());

    std::optional<VisitRecord> first;
    const auto journals = b.core.journal.List();
    ASSERT_TRUE(journals);
    // The record whose serial is not the second radio's is taken. With exactly two journals
    // asserted above, that is the first radio's.
    for (const auto& record : *journals) {
        if (record.identity.serial != "BBBB2222") first = record;
    }
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->cutShort.empty());
    // The order follows the visit. First, power becomes power-3. Then the sweep sets BPF T1. Last,
    // the +1 step goes from power-3 to power-2.
    ASSERT_EQ(first->changes.size(), 3u) << "Power(Hi), the sweep's setting, Power(Hi) again";
    EXPECT_EQ(first->changes[0].item, "Power(Hi)");
    EXPECT_EQ(first->changes[0].found, power);
    EXPECT_EQ(first->changes[0].now, power - 3);
    EXPECT_EQ(first->changes[2].before, power - 3);
    EXPECT_EQ(first->changes[2].now, power - 2);
    // Only entries 0, 1 and 3 are checked by text; the last one comes from the stop of BPF T2.
    ASSERT_EQ(first->procedures.size(), 4u);
    EXPECT_NE(first->procedures[0].find("BPF started"), std::string::npos);
    EXPECT_NE(first->procedures[1].find("BPF finished"), std::string::npos);
    EXPECT_NE(first->procedures[3].find("BPF stopped before its end"), std::string::npos);
    EXPECT_FALSE(first->lastReadings.empty());

    const ServiceReport journaled = b.core.ReportOfJournal({}, *first);
    EXPECT_EQ(journaled.title, underWay.title);
    ASSERT_EQ(journaled.items.size(), underWay.items.size());
    // Items are compared pairwise by index, so the journaled report must keep the same order, not
    // just the same names.
    for (std::size_t i = 0; i < journaled.items.size(); ++i) {
        EXPECT_EQ(journaled.items[i].name, underWay.items[i].name);
        EXPECT_EQ(journaled.items[i].found, underWay.items[i].found) << journaled.items[i].name;
        EXPECT_EQ(journaled.items[i].left, underWay.items[i].left) << journaled.items[i].name;
    }
    // Power(Hi) is still changed because its net value, power-2, differs from the one found. BPF
    // T2 is not listed, since its run was stopped.
    EXPECT_EQ(Changed(journaled), (std::set<std::string>{"Power(Hi)", "BPF T1"}));
    EXPECT_EQ(journaled.txf, underWay.txf);
    EXPECT_EQ(journaled.otherChanges, underWay.otherChanges);
    EXPECT_EQ(journaled.procedures, underWay.procedures);
    EXPECT_EQ(journaled.backups, underWay.backups);
    // The readings as first read in the visit, from memory and from the journal alike.
    EXPECT_GT(underWay.readingsFound.size(), 12u) << "a time and the twelve readings";
    EXPECT_EQ(journaled.readingsFound, underWay.readingsFound);
    // Exactly one sweep is expected: the stopped T2 run adds no sweep to the journal.
    ASSERT_EQ(journaled.sweeps.size(), 1u);
    EXPECT_EQ(journaled.sweeps[0].summary, underWay.sweeps[0].summary);
    EXPECT_EQ(journaled.sweeps[0].curve.points, underWay.sweeps[0].curve.points);
}

TEST(ServiceReport, AVisitNamesWhatChangedFoundAndLeftAndTheSweep) {
    FlowBench b;
    b.core.Click(0);  // Connect
    ASSERT_TRUE(b.tickUntil([&] { return b.state() == 19 && !b.anyChanged(); }));
    // A Connect alone gives a report with nothing changed and one backup.
    const ServiceReport untouched = b.core.ReportOfVisit({});
    EXPECT_TRUE(Changed(untouched).empty());
    EXPECT_EQ(untouched.backups.size(), 1u) << "the read at Connect";

    const int16_t power = b.console.Value(FlowBench::kPowerHi);
    b.console.UpDown(FlowBench::kPowerHi, -3);
    b.enter(FlowBench::kBpfT1);
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() != 0; }));
    ASSERT_TRUE(b.tickUntil([&] { return b.procStep() == 0; }, 20000));
    // T1 is read after the sweep finishes, so it is the value the sweep left; the sweep's curve
    // optimum must equal it.
    const int16_t t1 = b.console.Value(FlowBench::kBpfT1);

    // The technician and time given here go only into the report's date paragraph; the other
    // fields of the report come from the visit.
    ServiceVisit facts;
    facts.technician = "A. Tech";
    facts.time = "2026-12-10 23:40 (22:40 UTC)";
    const ServiceReport r = b.core.ReportOfVisit(facts);
    EXPECT_EQ(Changed(r), (std::set<std::string>{"Power(Hi)", "BPF T1"}));
    // Changed ones first, then the others.
    ASSERT_GE(r.items.size(), 3u);
    // The report puts changed items first. With two items changed, items 0 and 1 are changed and
    // item 2 is not.
    EXPECT_TRUE(r.items[0].changed && r.items[1].changed && !r.items[2].changed);
    for (const auto& item : r.items) {
        if (item.name == "Power(Hi)") {
            EXPECT_EQ(item.found, std::to_string(power));
            EXPECT_EQ(item.left, std::to_string(power - 3));
        }
    }
    ASSERT_EQ(r.sweeps.size(), 1u);
    EXPECT_EQ(r.sweeps[0].filter, "BPF T1");
    EXPECT_EQ(r.sweeps[0].curve.optimum, t1);
    EXPECT_TRUE(r.txf.empty());
    EXPECT_TRUE(r.otherChanges.empty()) << r.otherChanges.front();
    EXPECT_NE(r.title.find("Velka 2601/0100, serial "), std::string::npos);

    // The rendered outline is checked for the header paragraph, the changed count in the section
    // heading, the curve caption starting with T1's set value, and the row with the found, left
    // and changed cells.
    const std::vector<std::string> outline = Outline(BuildReportDocument(r));
    EXPECT_NE(LineOf(outline, "p: Date: ").find(" | Technician: A. Tech | "), std::string::npos);
    EXPECT_NE(LineOf(outline, "# Adjustment items (2 changed)"), "");
    EXPECT_NE(LineOf(outline, "curve BPF T1: BPF T1: set to " + std::to_string(t1) + ","), "")
        << ::testing::PrintToString(outline);
    EXPECT_EQ(LineOf(outline, "row: Power(Hi)"), "row: Power(Hi) | " + std::to_string(power) +
                                                     " | " + std::to_string(power - 3) +
                                                     " | changed");
    const std::string csv = ServiceReportCsv(r);
    // The header must start the CSV, with CRLF line ends; a changed item's last field is "yes".
    EXPECT_EQ(csv.rfind("item,found,left,changed\r\n", 0), 0u);
    EXPECT_NE(csv.find("Power(Hi)," + std::to_string(power) + "," + std::to_string(power - 3) +
                       ",yes\r\n"),
              std::string::npos)
        << csv;
}

// The readings as found stand beside those at the end, row by row; each TXF run's settings and
// temperature lead the TXF section; every printed page names the radio and the date.
TEST(ServiceReport, ReadingsAtConnectStandBesideTheEndAndTxfRunsLeadTheirSection) {
    // The visit is built directly, with no bench. Found and end readings have different times, so
    // the test can check that each column keeps its own.
    ServiceVisit v;
    v.model = "2601";
    v.sub = "0100";
    v.serial = "12345678";
    v.time = "2026-12-10 23:40 (22:40 UTC)";
    v.readings = {"VIN  : 13.80V", "TEMPS:  25.00'C"};
    v.readingsTime = "23:39";
    v.readingsFound = {"VIN  : 13.20V", "TEMPS:  22.00'C"};
    v.readingsFoundTime = "22:05";
    const std::string txf =
        "22:31:05 UTC TXF finished: setting 120 at the channel frequency, 142 10 ppm above, "
        "temperature area 3 (TEMPS 24.6 \u00B0C), table written";
    // Of the three procedure entries, only the "TXF finished" one becomes a TXF run; the TXF start
    // and the BPF entry do not.
    v.procedures = {"22:20:00 UTC TXF started", txf, "22:40:00 UTC BPF finished: BPF T1 set to 40"};
    const ServiceReport r = BuildServiceReport(v);
    EXPECT_EQ(r.txfRuns, std::vector<std::string>{txf});
    // The page header joins model/sub, the serial and the time in that order.
    EXPECT_EQ(r.pageHeader, "Velka 2601/0100, serial 12345678, 2026-12-10 23:40 (22:40 UTC)");

    const std::vector<std::string> outline = Outline(BuildReportDocument(r));
    const auto section = std::find(outline.begin(), outline.end(), "# TXF table");
    ASSERT_NE(section, outline.end());
    EXPECT_EQ(*(section + 1), "ul: " + txf);
    EXPECT_EQ(LineOf(outline, "# Readings"), "# Readings at Connect and at the end");
    // The found column is on the left and the end column on the right. A heading line and a
    // read-time line come first, then one line per reading pair, padded so the columns align.
    EXPECT_EQ(LineOf(outline, "pre: "),
              "pre: At Connect        At the end | Read 22:05        Read 23:39 | "
              "VIN  : 13.20V     VIN  : 13.80V | TEMPS:  22.00'C   TEMPS:  25.00'C");
}

// What the technician reads, decided once for every output: the sections in order, their
// headings, the changed rows marked and what an empty section says.
TEST(ReportDocument, LaysOutTheSectionsInOrderWithWhatAnEmptyOneSays) {
    // Markup-like text and an ampersand appear verbatim in the outline, so the document keeps text
    // as written.
    const std::vector<std::string> header = {
        "p: Date: 2026-12-10 23:40 (22:40 UTC) | Technician: <i>A. Tech</i> | Constants: "
        "/home/a&b/Const.ini, 1a2b3c4d"};
    const std::vector<std::string> items = {
        "# Adjustment items (2 changed)", "table: Item | Found | Left | Changed",
        "row: Power(Hi) | 210 | 213 | changed", "row: BPF T1 | 40 | 44 | changed",
        "row: Mod <W> | 128 | 128"};
    // Concatenates the parts into one expected outline, so each part can be reused across samples.
    const auto joined = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> lines;
        for (const auto& part : parts)
            lines.insert(lines.end(), part.begin(), part.end());
        return lines;
    };
    // There is one expected outline per sample, matched by index. Entry 0 is a full report. Entry
    // 1 is an empty report, showing what each empty section says. Entry 2 says "not kept in
    // backups" and has a different backups heading.
    const std::vector<std::vector<std::string>> expected = {
        joined({{"Service report: Velka 2601/0100, serial <b>12345678"},
                header,
                items,
                {"# TXF table", "ul: TXF table 1: 10 11 -> 12 13", "# Procedures and restores",
                 "ul: 22:31:05 UTC TXF finished: setting 126 <ok>", "# Band-pass filter sweeps",
                 "curve BPF T1: BPF T1: set to 44, plateau 42..46, 20 points",
                 "# Other changes in the memory", "ul: Address 1200 <spare>: 00 -> 01",
                 "# Readings at the end", "pre: Read 23:39 | VCC   7.51 V   [A/D] | TEMP  <25>",
                 "# Backups made in this visit",
                 "ul: velka-20417735-20261210-2240.vbk | <img src=\"x.png\">.vbk"}}),
        {"Service report: Velka 2601/0100, serial 1", "# Adjustment items (0 changed)",
         "table: Item | Found | Left | Changed", "# TXF table", "p: unchanged",
         "# Procedures and restores", "p: none in this visit", "# Band-pass filter sweeps",
         "p: none in this visit", "# Readings at the end", "p: not read",
         "# Backups made in this visit", "p: none"},
        joined(
            {{"Service report: Velka 2601/0100, serial <b>12345678"},
             header,
             items,
             {"# TXF table", "p: unchanged", "# Procedures and restores", "p: not kept in backups",
              "# Band-pass filter sweeps", "p: not kept in backups", "# Readings at the end",
              "p: not kept in backups", "# Backups the report is made from", "p: none"}}),
    };
    const auto samples = testing::ReportSamples();
    // Checking the sizes first keeps the loop from indexing expected past its end.
    ASSERT_EQ(samples.size(), expected.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // The sample's name appears in any failure inside this iteration.
        SCOPED_TRACE(samples[k].name);
        EXPECT_EQ(Outline(BuildReportDocument(samples[k].report)), expected[k]);
    }
}

// The text carries every block of the document, in order; a table row stays one line.
TEST(ReportDocument, TheTextCarriesEveryBlockInOrder) {
    for (const auto& sample : testing::ReportSamples()) {
        SCOPED_TRACE(sample.name);
        const std::string text = ServiceReportText(sample.report);
        // For each sample, MissingText is expected to give "" when run over the plain text and the
        // document's texts.
        EXPECT_EQ(
            testing::MissingText(text, testing::ReportTexts(BuildReportDocument(sample.report))),
            "");
    }
    const std::string text = ServiceReportText(testing::FullReport());
    // The row must stay on one line, with its cells separated only by spaces. The parentheses are
    // escaped for the regex.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nPower\\(Hi\\) +210 +213 +changed\n")))
        << text;
}

TEST(ServiceReport, CsvFieldsAreQuotedWhenTheyMustBe) {
    ServiceReport r;
    // The first name holds a comma and quotes, so it must be quoted with its inner quotes doubled.
    // "C" stays bare, and a false changed flag gives "no".
    r.items = {{"A, \"B\"", "1", "2", true}, {"C", "3", "3", false}};
    EXPECT_EQ(ServiceReportCsv(r),
              "item,found,left,changed\r\n\"A, \"\"B\"\"\",1,2,yes\r\nC,3,3,no\r\n");
}

}  // namespace
}  // namespace calvex
