/*
 * Turns a TextTable into text in three ways: tab-separated, CSV and space-aligned columns. Each
 * walks the rows in order and ends every row with its own line break, and rows may differ in
 * length.
 */
#include "base/TextTable.h"

#include <algorithm>

namespace calvex {

std::string TabSeparated(const TextTable& table) {
    std::string text;
    for (const auto& row : table) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += '\t';
            // Each tab, CR or LF becomes one space, so a field never adds a column or a row.
            for (char ch : row[i])
                text += ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch;
        }
        text += '\n';
    }
    return text;
}

std::string CsvText(const TextTable& table) {
    std::string text;
    for (const auto& row : table) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += ',';
            const std::string& field = row[i];
            // A field with no comma, quote, CR or LF goes out bare. Otherwise it is quoted, so a"b
            // becomes "a""b".
            if (field.find_first_of(",\"\r\n") == std::string::npos) {
                text += field;
                continue;
            }
            text += '"';
            for (char ch : field) {
                if (ch == '"') text += '"';
                text += ch;
            }
            text += '"';
        }
        text += "\r\n";
    }
    return text;
}

std::string AlignedText(const TextTable& table, const std::vector<bool>& rightAligned) {
    std::vector<std::size_t> widths;
    for (const auto& row : table) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    }
    std::string text;
    for (const auto& row : table) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The first pass makes widths[c] at least row[c].size(), so the pad never underflows.
            // With width 5, a right-aligned "42" becomes "   42".
            const std::string pad(widths[c] - row[c].size(), ' ');
            const bool right = c < rightAligned.size() && rightAligned[c];
            line += (c > 0 ? "  " : "") + (right ? pad + row[c] : row[c] + pad);
        }
        // An all-blank line becomes empty here, because npos + 1 wraps to 0.
        line.erase(line.find_last_not_of(' ') + 1);
        text += line + "\n";
    }
    return text;
}

}  // namespace calvex
