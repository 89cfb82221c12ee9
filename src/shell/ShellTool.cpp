/*
 * Turns a shell command line into a ToolRequest, then drives the core's headless reads, watch loop
 * and restores through command objects that a caller polls repeatedly, printing results for
 * scripts and terminals. ParseToolArguments reads options anywhere on the line, takes the first
 * remaining word as the command, and checks each option against it. ReadAloneCommand, WatchCommand
 * and RestoreCommand each start work on CalvexCore in their constructors and then read the rig's
 * result and idle properties on each Poll until they finish. ToolMessageBox turns the core's
 * message boxes into single lines on the error stream, and WatchCommand uses its quiet hook and
 * told count to tell real faults from waiting for a radio.
 */
#include "shell/ShellTool.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "base/Common.h"
#include "base/TextTable.h"
#include "memory/BackupFile.h"
#include "memory/clsCmcEeprom.h"
#include "rig/ServiceReport.h"
#include "shell/CalvexCore.h"

namespace calvex {

namespace {

// Every refusal in ParseToolArguments comes through here, so the caller gets one Refuse request
// whose text holds the reason, the usage and a pointer to --help.
ToolRequest Refused(const std::string& why) {
    ToolRequest r;
    r.command = ToolRequest::Command::Refuse;
    r.text = std::string(kToolCommand) + ": " + why + "\n" + ToolUsageLine() + "\nTry '" +
             kToolCommand + " --help'.\n";
    return r;
}

// A message as one line: its paragraphs joined, without the checklist a window shows under it.
std::string MessageLine(const std::string& text) {
    // Carriage returns are dropped first so that "\r\n\r\n" paragraph breaks are found by the
    // "\n\n" search below.
    std::string plain;
    for (const char c : text)
        if (c != '\r') plain += c;
    std::string line;
    std::size_t at = 0;
    // After the last paragraph, at becomes size + 2, which ends the loop. For "A\n\nB" (size 4):
    // the break is found at 1, so "A" is taken and at becomes 3; then no break is found, end is 4,
    // "B" is taken, at becomes 6 and the loop stops. A text ending in "\n\n" leaves at equal to
    // size, which yields an empty paragraph that is skipped.
    while (at <= plain.size()) {
        const auto end = std::min(plain.find("\n\n", at), plain.size());
        std::string paragraph = plain.substr(at, end - at);
        at = end + 2;
        // Drops empty paragraphs and the checklist paragraph, which starts with the same heading
        // as kCheckListHeading. In the paragraphs kept, inner line breaks become spaces.
        if (paragraph.empty() || paragraph.rfind("Check the following:", 0) == 0) continue;
        std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
        line += (line.empty() ? "" : " ") + paragraph;
    }
    return line;
}

// "1 radio", "2 radios".
std::string Counted(std::size_t n, const char* one, const char* many) {
    // Only n == 1 takes the singular, so 0 gives "0 failures".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A backup named on the command line: a path, even without a folder (a bare name would be
// looked for among the program's backups).
std::string AsPath(const std::string& name) {
    // The "./" prefix makes a bare name a path in the working folder, so Load reads that file
    // rather than searching the program's backups.
    return BackupKeeper::IsPath(name) ? name : "./" + name;
}

// "2024-05-01T12:00:07Z, serial AAAA1111".
std::string Described(const BackupRecord& r) {
    return UtcIsoTime(r.utcSeconds) + ", serial " + r.identity.serial;
}

}  // namespace

std::string ToolUsageLine() {
    // One form a line, so that it reads on an 80-column terminal.
    const std::string tool = kToolCommand;
    // The seven spaces match the width of "Usage: ", so each further form lines up under the
    // first.
    const std::string more = "\n       " + tool + " ";
    return "Usage: " + tool + " ports" + more + "identify --port DEV [--json]" + more +
           "backup --port DEV [--dir DIR] [--json]" + more +
           "backup --port DEV --watch [--wait-for-port] [--dir DIR]" + more +
           "compare A.vbk B.vbk [--csv | -q]" + more +
           "restore --port DEV FILE.vbk [--yes] [--to-another-unit]" + more + "--help | --version";
}

std::string ToolHelpText() {
    return ToolUsageLine() +
           "\n"
           "Identifies, backs up and compares Velka transceivers from a shell, with no display.\n"
           "\n"
           "Commands:\n"
           "  ports                  the serial devices: path, by-id name, present, access\n"
           "  identify --port DEV    reads the radio and prints its model, sub code, serial\n"
           "                         and whole identification; nothing is written to it\n"
           "  backup --port DEV      reads the radio whole and keeps a verified backup where\n"
           "                         the program keeps them; prints the file; nothing is\n"
           "                         written to the radio\n"
           "  backup --port DEV --watch\n"
           "                         a shop's intake: asks the cable each second which radio\n"
           "                         is on it and backs up each one put on it (again when it\n"
           "                         comes back), one line each (serial, file, time) and a\n"
           "                         bell, until Ctrl+C, which prints how many radios, files\n"
           "                         and failures\n"
           "  compare A.vbk B.vbk    the two backups item by item, the older first\n"
           "  restore --port DEV FILE.vbk\n"
           "                         writes the backup to the radio as the window does: the\n"
           "                         radio's present memory is backed up first, a backup of\n"
           "                         another unit is refused, you are asked, and the write is\n"
           "                         read back and compared byte for byte\n"
           "\n"
           "Options:\n"
           "  --port DEV             a device path (/dev/ttyUSB0) or a COM number (1) as the\n"
           "                         program's settings map it\n"
           "  --dir DIR              the folder of the backups instead of the program's\n"
           "  --wait-for-port        backup --watch: a device that is not there yet is waited\n"
           "                         for (without it, the watch is refused)\n"
           "  --json                 identify, backup: one JSON object on the standard output\n"
           "  --csv                  compare: the differences as CSV\n"
           "  -q, --quiet            compare: nothing printed, only the exit status\n"
           "  --yes                  restore: write without asking\n"
           "  --to-another-unit      restore: a backup of another unit of the same model and\n"
           "                         sub code is written all the same\n"
           "  --help                 this text\n"
           "  --version              the version and licence\n"
           "\n"
           "Exit status: 0 done (compare: the same memory), 1 compare: they differ, or\n"
           "restore: refused or not confirmed, 2 an error (no port, no answer, not a backup,\n"
           "another model, a restore that did not complete); one line on the standard error\n"
           "says why.\n";
}

// Runs in two passes. The first collects flags, option values and plain words in any order. The
// second takes the first word as the command and refuses any option that command does not take. An
// unknown option seen before --help is refused before --help is reached.
ToolRequest ParseToolArguments(const std::vector<std::string>& args) {
    ToolRequest r;
    if (args.empty()) return Refused("no command given");
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it. A missing or empty
        // next argument fails. In "--port --json", "--json" becomes the port and is then refused
        // by the port check below.
        const auto value = [&](std::string& into) -> bool {
            if (i + 1 >= args.size() || args[i + 1].empty()) return false;
            into = args[++i];
            return true;
        };
        // Returns at once and discards anything parsed so far; arguments after it are never looked
        // at.
        if (a == "--help" || a == "-h") {
            r.command = ToolRequest::Command::Help;
            return r;
        }
        if (a == "--version") {
            r.command = ToolRequest::Command::Version;
            return r;
        }
        if (a == "--json") {
            r.json = true;
        } else if (a == "-q" || a == "--quiet") {
            r.quiet = true;
        } else if (a == "--csv") {
            r.csv = true;
        } else if (a == "--watch") {
            r.watch = true;
        } else if (a == "--wait-for-port") {
            r.waitForPort = true;
        } else if (a == "--yes") {
            r.yes = true;
        } else if (a == "--to-another-unit") {
            r.toAnotherUnit = true;
        } else if (a == "--port") {
            if (!value(r.port)) return Refused("--port needs a device or a COM number");
            // Nothing else: a bare name would be looked for in the working folder, and a
            // number past the ports the program maps used to fall back to another port.
            if (!ComNumberOf(r.port) && r.port.find('/') == std::string::npos) {
                return Refused(
                    "--port takes a device path (/dev/ttyUSB0) or a COM number (1), "
                    "not '" +
                    r.port + "'");
            }
        } else if (a == "--dir") {
            if (!value(r.dir)) return Refused("--dir needs a folder");
        } else if (a.size() > 1 && a[0] == '-') {
            return Refused("unknown option '" + a + "'");
        } else {
            words.push_back(a);
        }
    }
    // Reached, for example, when only options were given.
    if (words.empty()) return Refused("no command given");
    const std::string command = words[0];
    words.erase(words.begin());
    // Worked out from the command word before it is checked; an unknown command is refused just
    // below either way.
    const bool wantsPort = command == "identify" || command == "backup" || command == "restore";
    if (command == "ports") {
        r.command = ToolRequest::Command::Ports;
    } else if (command == "identify") {
        r.command = ToolRequest::Command::Identify;
    } else if (command == "backup") {
        r.command = ToolRequest::Command::Backup;
    } else if (command == "compare") {
        r.command = ToolRequest::Command::Compare;
        // The files are moved out of words, so the leftover-word check below passes for compare
        // and restore.
        if (words.size() != 2) return Refused("compare needs two backup files");
        r.files = words;
        words.clear();
    } else if (command == "restore") {
        r.command = ToolRequest::Command::Restore;
        if (words.size() != 1) return Refused("restore needs one backup file");
        r.files = words;
        words.clear();
    } else {
        return Refused("unknown command '" + command + "'");
    }
    // Extra words after ports, identify or backup end up here.
    if (!words.empty()) return Refused("unexpected '" + words[0] + "'");
    if (wantsPort && r.port.empty()) return Refused(command + " needs --port DEV");
    if (!wantsPort && !r.port.empty()) return Refused(command + " takes no --port");
    // The checks run in a fixed order, which decides the message a bad combination gets. "backup
    // --watch --json" passes the --json check, because backup reads, and is refused later at the
    // watch check.
    if (!r.dir.empty() && r.command != ToolRequest::Command::Backup)
        return Refused("--dir is for backup");
    const bool reads =
        r.command == ToolRequest::Command::Identify || r.command == ToolRequest::Command::Backup;
    if (r.json && !reads) return Refused("--json is for identify and backup");
    if ((r.yes || r.toAnotherUnit) && r.command != ToolRequest::Command::Restore)
        return Refused("--yes and --to-another-unit are for restore");
    if (r.csv && r.command != ToolRequest::Command::Compare) return Refused("--csv is for compare");
    if (r.quiet && r.command != ToolRequest::Command::Compare) return Refused("-q is for compare");
    if (r.quiet && r.csv) return Refused("-q prints nothing, --csv prints CSV: give one");
    if (r.watch && r.command != ToolRequest::Command::Backup)
        return Refused("--watch is for backup");
    if (r.watch && r.json) return Refused("--watch prints lines, not JSON");
    if (r.waitForPort && !r.watch) return Refused("--wait-for-port is for backup --watch");
    return r;
}

// Takes only one or two decimal digits with a value of at least 1. "0" and "00" are refused, "007"
// fails the size test, and "+1" fails the digit test, so stoi only ever sees 1 to 99.
std::optional<int16_t> ComNumberOf(const std::string& port) {
    if (port.empty() || port.size() > 2) return std::nullopt;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(port);
    if (n < 1) return std::nullopt;
    return static_cast<int16_t>(n);
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        // Casting to unsigned char makes bytes at or above 0x80 compare as 128–255 rather than as
        // negatives in the range test below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    // The texts here are ASCII; any other byte is shown by its code, never as
                    // a broken character.
                    char esc[8];
                    // The escape needs seven characters plus the terminator, which fits in esc.
                    std::snprintf(esc, sizeof esc, "\\u%04x", c);
                    out += esc;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Prints the same five fields either as one JSON line or as key: value lines; the identification
// is the whole answer passed through ByteStrToHexStr.
std::string IdentityText(const std::string& identityAnswer, const std::string& device, bool json) {
    const BackupIdentity id = BackupIdentity::FromAnswer(identityAnswer);
    const std::string hex = ByteStrToHexStr(identityAnswer);
    if (json) {
        return "{\"model\": " + JsonString(id.model) + ", \"sub\": " + JsonString(id.sub) +
               ", \"serial\": " + JsonString(id.serial) +
               ", \"identification\": " + JsonString(hex) + ", \"device\": " + JsonString(device) +
               "}\n";
    }
    return "model: " + id.model + "\nsub: " + id.sub + "\nserial: " + id.serial +
           "\nidentification: " + hex + "\ndevice: " + device + "\n";
}

// A COM number is mapped to a device through the settings' ComPortDevice; a path is returned
// unchanged.
std::string ToolDevice(const CalvexCore& core, const std::string& port) {
    const auto com = ComNumberOf(port);
    return com ? core.profMain.ComPortDevice(*com) : port;
}

std::string ToolPortName(const std::string& port, const std::string& device) {
    const auto com = ComNumberOf(port);
    // For example, "3" with device /dev/ttyUSB2 gives "COM 3 (/dev/ttyUSB2)".
    return com ? "COM " + std::to_string(*com) + " (" + device + ")" : device;
}

// Loads both files, refuses a pair whose identities WhyNotComparable rejects, and compares the two
// images over the rig's list of compared items. Returns kToolOk when they match and kToolDiffer
// otherwise, including in CSV mode.
int CompareBackupFiles(const CalvexCore& core, const std::string& a, const std::string& b, bool csv,
                       std::ostream& out, std::ostream& err) {
    struct Side {
        std::string name;
        BackupRecord record;
    };
    std::vector<Side> sides;
    // a is loaded before b, so the error names the first file that is not usable.
    for (const std::string& name : {a, b}) {
        const BackupLoad load = core.backups.Load(AsPath(name));
        if (!load.usable()) {
            err << kToolCommand << ": " << name << " " << load.reason << "\n";
            return kToolError;
        }
        sides.push_back({name, *load.record});
    }
    if (const auto why = WhyNotComparable(sides[0].record.identity, sides[1].record.identity)) {
        err << kToolCommand << ": " << *why << "\n";
        return kToolError;
    }
    // Older on the left, as the report reads found then left.
    if (sides[1].record.utcSeconds < sides[0].record.utcSeconds) std::swap(sides[0], sides[1]);
    clsCmcEeprom older;
    clsCmcEeprom newer;
    // Each image is written whole from address 0 into its own EEPROM object, so CompareImages sees
    // both at the same addresses.
    older.WriteBlock(0, sides[0].record.image);
    newer.WriteBlock(0, sides[1].record.image);
    const ImageComparison c = CompareImages(older, newer, core.rig.RigVelkaOp_ComparedItems());
    const TextTable table =
        ComparisonTable(c, "Older: " + sides[0].name + ", " + Described(sides[0].record),
                        "Newer: " + sides[1].name + ", " + Described(sides[1].record));
    if (csv) {
        out << CsvText(table);
    } else if (c.identical()) {
        out << "The two backups hold the same memory:\n  older: " << sides[0].name << ", "
            << Described(sides[0].record) << "\n  newer: " << sides[1].name << ", "
            << Described(sides[1].record) << "\n";
    } else {
        // For a terminal: which file is which once, then one row per difference.
        TextTable rows = {{"Item", "Older", "Newer", "Addresses"}};
        // Starts at 1 to skip the header row of ComparisonTable; column 0 of each row is left out
        // of the terminal rows.
        for (std::size_t i = 1; i < table.size(); ++i)
            rows.push_back({TrimmedTitle(table[i][1]), TrimmedTitle(table[i][2]),
                            TrimmedTitle(table[i][3]), table[i][4]});
        out << "Older: " << sides[0].name << ", " << Described(sides[0].record) << "\n"
            << "Newer: " << sides[1].name << ", " << Described(sides[1].record) << "\n"
            << AlignedText(rows);
    }
    return c.identical() ? kToolOk : kToolDiffer;
}

// A message the quiet_ hook accepts is only counted in quieted_. Any other runs beforeTell_ and is
// then printed as one line. The result is always kButtonOk, so the core continues as if OK had
// been pressed.
int16_t ToolMessageBox::critical(const std::string& text, const std::string& /*title*/,
                                 const std::string& detail) {
    if (quiet_ && quiet_(text, detail)) {
        ++quieted_;
        return kButtonOk;
    }
    if (beforeTell_) beforeTell_();
    std::string line = MessageLine(text);
    // The core knows the port by the number it opens; the tool's user gave a path or another
    // number.
    static const std::string kCannotAccess = "Cannot access COM ";
    // For example, "Cannot access COM 3. Busy" with portName_ "/dev/ttyUSB0" becomes "Cannot
    // access /dev/ttyUSB0. Busy". Without a '.' after the prefix, the line is left as it is.
    if (!portName_.empty() && line.rfind(kCannotAccess, 0) == 0) {
        const auto end = line.find('.', kCannotAccess.size());
        if (end != std::string::npos) line = "Cannot access " + portName_ + line.substr(end);
    }
    err_ << kToolCommand << ": " << line;
    if (!detail.empty()) err_ << " (" << MessageLine(detail) << ")";
    err_ << "\n" << std::flush;
    // Counts only the messages actually printed; WatchCommand compares this count with its
    // snapshot to spot a fault.
    ++told_;
    return kButtonOk;
}

void TextListBox::List(int32_t i, const std::string& text) {
    // at() throws std::out_of_range for an index past lines_; a negative i turns into a huge
    // size_t and throws as well.
    lines_.at(static_cast<std::size_t>(i)) = text;
}

std::string TextListBox::List(int32_t i) const {
    return lines_.at(static_cast<std::size_t>(i));
}

bool HeadlessRigWindow::fra01Visible(int16_t i) const {
    // Like the list box, an index outside panels_ throws through at().
    return panels_.at(static_cast<std::size_t>(i));
}

void HeadlessRigWindow::fra01Visible(int16_t i, bool visible) {
    panels_.at(static_cast<std::size_t>(i)) = visible;
}

IListBox& HeadlessRigWindow::lbo01(int16_t i) {
    // There are exactly two monitor lists, 0 and 1; the explicit check stands in for at(), since
    // monitors_ is indexed with [].
    if (i < 0 || i > 1) throw std::out_of_range("monitor list index out of range");
    return monitors_[static_cast<std::size_t>(i)];
}

ReadAloneCommand::ReadAloneCommand(CalvexCore& core, bool keepBackup, bool json, std::string device)
    : core_(core), keepBackup_(keepBackup), json_(json), device_(std::move(device)) {
    // The read starts as soon as the object exists. The callback answers keepBackup_ whatever
    // string it is given, so identify and backup share this one path.
    core_.ReadAlone([keep = keepBackup_](const std::string&) { return keep; });
}

// Returns nullopt while the read runs and again on every call after it ends. The exit status is
// returned once, on the poll that sees the end.
std::optional<int> ReadAloneCommand::Poll(std::ostream& out, std::ostream& err) {
    if (state_ != State::Reading) return std::nullopt;
    const auto& result = core_.rig.RigVelkaProp_ReadAloneResult();
    // No result while the rig is still busy means wait. No result once the rig is idle means the
    // read ended in a fault.
    if (!result) {
        if (!core_.rig.RigVelkaProp_Idle()) return std::nullopt;
        // A fault ended the read; the core has told it.
        state_ = State::Failed;
        return kToolError;
    }
    // Covers a backup that was asked for, where the read succeeded but nothing was saved.
    if (keepBackup_ && !result->backup) {
        // The backup could not be saved; its problem has been told.
        err << kToolCommand << ": the radio was read, but no backup was kept\n";
        state_ = State::Failed;
        return kToolError;
    }
    state_ = State::Done;
    if (!keepBackup_) {
        out << IdentityText(result->identityAnswer, device_, json_);
        return kToolOk;
    }
    // The path is the store's folder joined with the name the read gives as its backup.
    const std::string file = core_.backups.store().folder() + "/" + *result->backup;
    const BackupIdentity id = BackupIdentity::FromAnswer(result->identityAnswer);
    if (json_) {
        out << "{\"file\": " << JsonString(file) << ", \"model\": " << JsonString(id.model)
            << ", \"sub\": " << JsonString(id.sub) << ", \"serial\": " << JsonString(id.serial)
            << ", \"identification\": " << JsonString(ByteStrToHexStr(result->identityAnswer))
            << ", \"device\": " << JsonString(device_)
            << ", \"unchanged\": " << (core_.lastReadUnchanged() ? "true" : "false") << "}\n";
    } else {
        // The file alone, as scripts take it (--json names the device too).
        out << file << "\n";
        // The exit status stays kToolOk. The notice goes to the error stream, so the standard
        // output still holds only the path.
        if (core_.lastReadUnchanged()) {
            err << kToolCommand
                << ": the radio holds what its newest backup holds; no new file was written\n";
        }
    }
    return kToolOk;
}

WatchCommand::WatchCommand(CalvexCore& core, ToolMessageBox& box, std::ostream& err,
                           std::string device)
    : core_(core), box_(box), err_(err), device_(std::move(device)) {
    // The hook is installed before the first identify, so the very first "no answer" is already
    // quiet.
    box_.quiet([this](const std::string& text, const std::string& detail) {
        // No radio on the cable yet: the wait goes on.
        if (text.rfind("No answer from transceiver.", 0) == 0) {
            // Clearing present_ means the same radio, put back on the cable, counts as new and is
            // read again.
            present_.clear();
            return true;
        }
        // The adapter pulled out, or not plugged in yet: said once, then waited for.
        if (text.rfind("Cannot access COM", 0) == 0 &&
            detail.find("No such file or directory") != std::string::npos) {
            present_.clear();
            if (!deviceMissing_) {
                err_ << kToolCommand << ": " << device_ << " is not there; waiting for it\n"
                     << std::flush;
                deviceMissing_ = true;
            }
            return true;
        }
        // Anything else once, until another message comes.
        const std::string said = text + "\n" + detail;
        // A message with the same text and detail as the last one told is swallowed. lastTold_ is
        // cleared after each good backup, so the same fault is told again after one.
        if (said == lastTold_) return true;
        lastTold_ = said;
        return false;
    });
    Start(State::Identifying);
}

void WatchCommand::Start(State state) {
    // Takes a snapshot of the told count, so Failed can see whether a message was printed since
    // this step began.
    toldBefore_ = box_.told();
    state_ = state;
    if (state == State::Identifying) {
        core_.IdentifyAlone();
    } else if (state == State::Reading) {
        // Kept whatever unit answers the read itself: the one identified may have been swapped
        // for another in between.
        core_.ReadAlone([](const std::string&) { return true; });
    } else {
        // The pause lasts kPauseTicks calls of Poll before the next identify.
        pause_ = kPauseTicks;
    }
}

void WatchCommand::Failed() {
    // A fault told (not the quiet wait for a radio) is a failure, once while the unit stays.
    if (box_.told() > toldBefore_ && !presentFailed_) {
        ++failures_;
        presentFailed_ = !present_.empty();
    }
}

void WatchCommand::Poll(std::ostream& out, bool& bell) {
    bell = false;
    // Pause and Identifying return from inside the switch; Reading breaks out to the read handling
    // below it.
    switch (state_) {
        case State::Pause:
            if (--pause_ <= 0) Start(State::Identifying);
            return;
        case State::Identifying: {
            const auto& answer = core_.rig.RigVelkaProp_IdentifyAloneResult();
            if (!answer && !core_.rig.RigVelkaProp_Idle()) return;
            if (!answer) {
                Failed();
                Start(State::Pause);
                return;
            }
            deviceMissing_ = false;
            // Whole identification answers are compared; any difference, or a radio back after
            // present_ was cleared, resets the read and failure flags.
            if (*answer != present_) {
                // Another unit, or one back after being away: read again.
                present_ = *answer;
                presentRead_ = false;
                presentFailed_ = false;
            }
            // A unit already read only pauses, so one radio left on the cable is backed up once.
            Start(presentRead_ ? State::Pause : State::Reading);
            return;
        }
        case State::Reading:
            break;
    }
    const auto& result = core_.rig.RigVelkaProp_ReadAloneResult();
    if (!result && !core_.rig.RigVelkaProp_Idle()) return;
    Start(State::Pause);
    if (!result || !result->backup) {
        // Its problem has been told.
        Failed();
        return;
    }
    // present_ takes the answer from the read itself, since the unit may have been swapped after
    // it was identified.
    present_ = result->identityAnswer;
    presentRead_ = true;
    presentFailed_ = false;
    // backedUp_ holds each distinct identification answer once; its size is the radio count that
    // Stop prints.
    if (std::find(backedUp_.begin(), backedUp_.end(), result->identityAnswer) == backedUp_.end())
        backedUp_.push_back(result->identityAnswer);
    lastTold_.clear();
    const BackupIdentity id = BackupIdentity::FromAnswer(result->identityAnswer);
    // An unchanged read adds no file but still prints its line and rings the bell.
    if (core_.lastReadUnchanged()) {
        err_ << kToolCommand << ": " << id.serial
             << " holds what its newest backup holds; no new file was written\n"
             << std::flush;
    } else {
        ++files_;
    }
    // Tab-separated: serial, the backup's path, and the time from the backups' clock.
    out << id.serial << "\t" << core_.backups.store().folder() << "/" << *result->backup << "\t"
        << UtcIsoTime(core_.backups.clock().utcSeconds()) << "\n"
        << std::flush;
    bell = true;
}

int WatchCommand::Stop(std::ostream& out) {
    out << Counted(backedUp_.size(), "radio", "radios") << ", "
        << Counted(static_cast<std::size_t>(files_), "file", "files") << ", "
        << Counted(static_cast<std::size_t>(failures_), "failure", "failures") << "\n"
        << std::flush;
    // Any counted failure makes the whole watch exit with kToolError.
    return failures_ == 0 ? kToolOk : kToolError;
}

RestoreCommand::RestoreCommand(CalvexCore& core, const std::string& file, bool yes,
                               bool toAnotherUnit, bool canAsk)
    : core_(core), file_(AsPath(file)), yes_(yes), toAnotherUnit_(toAnotherUnit), canAsk_(canAsk) {
    // Subscribing before anything starts means no restore notice can arrive unseen; result_ holds
    // the last notice that RestoreResultOf recognises.
    core_.onNotice([this](const Notice& notice) {
        if (auto r = RestoreResultOf(notice)) result_ = std::move(r);
    });
    // A file that is no usable backup never opens the port.
    load_ = core_.backups.Load(file_);
    if (!load_.usable()) {
        // The constructor only records the problem; the first Poll prints it and returns the
        // error.
        unusable_ = file + " " + load_.reason;
        return;
    }
    // The radio is identified and read, and its present memory kept, with nothing sent to it:
    // the question comes before anything reaches it.
    core_.ReadAlone([](const std::string&) { return true; });
}

std::optional<int> RestoreCommand::Poll(std::ostream& out, std::ostream& err) {
    // After an unusable file or an interrupt, every later poll returns the same error.
    if (failed_) return failed_;
    if (!unusable_.empty()) {
        err << kToolCommand << ": " << unusable_ << "\n";
        state_ = State::Ended;
        failed_ = kToolError;
        return kToolError;
    }
    switch (state_) {
        // Order of checks: the read succeeded, model and sub code fit, a backup of the present
        // memory was saved, and the unit is the same or the user allows another. Only then is the
        // question built.
        case State::Reading: {
            const auto& read = core_.rig.RigVelkaProp_ReadAloneResult();
            if (!read) {
                if (!core_.rig.RigVelkaProp_Idle()) return std::nullopt;
                // The read failed; its fault has been told.
                state_ = State::Ended;
                return kToolError;
            }
            // The model and sub code are checked against the names the read left on the radio
            // object, before the saved-backup check.
            if (const auto why = WhyNotForRadio(load_.record->identity, core_.radio.radioNameM(),
                                                core_.radio.radionameS())) {
                err << kToolCommand << ": Cannot restore this backup. " << MessageLine(*why)
                    << "\n";
                state_ = State::Ended;
                return kToolError;
            }
            if (!read->backup) {
                // Its problem has been told.
                err << kToolCommand
                    << ": the transceiver's present memory could not be saved first; nothing "
                       "was written\n";
                state_ = State::Ended;
                return kToolError;
            }
            const BackupIdentity& from = load_.record->identity;
            const BackupIdentity on = BackupIdentity::FromAnswer(read->identityAnswer);
            // Compares the whole identification answers, not only the serials.
            const bool otherUnit = from.answer != on.answer;
            if (otherUnit && !toAnotherUnit_) {
                err << kToolCommand << ": the backup is of another unit, serial " << from.serial
                    << "; the transceiver on the cable is serial " << on.serial
                    << ". Nothing was written (--to-another-unit writes it all the same).\n";
                state_ = State::Ended;
                // Returns kToolDiffer, which the help lists as status 1, a refused restore.
                return kToolDiffer;
            }
            const ImageComparison c = core_.CompareWithBackup(*load_.record);
            question_ = "Write " + Counted(c.items.size(), "changed item", "changed items") +
                        " and " +
                        Counted(c.others.size(), "other changed part", "other changed parts") +
                        " of the memory to the transceiver, serial " + on.serial + "?";
            if (otherUnit) {
                question_ += " The backup is of another unit, serial " + from.serial +
                             ": this transceiver would hold that unit's adjustments.";
            }
            question_ += " [y/N] ";
            if (!yes_) {
                // When asking is not possible and --yes was not given, the restore is refused
                // instead of waiting for an answer that cannot come.
                if (!canAsk_) {
                    err << kToolCommand
                        << ": not confirmed: nothing was written (--yes writes without asking)\n";
                    state_ = State::Ended;
                    return kToolDiffer;
                }
                state_ = State::Asking;
                return std::nullopt;
            }
            // With --yes, the answer is set and control falls into Asking, so the write starts in
            // this same poll.
            answer_ = true;
            [[fallthrough]];
        }
        case State::Asking:
            // Waits until Answer has set answer_.
            if (!answer_) return std::nullopt;
            if (!*answer_) {
                err << kToolCommand << ": not confirmed: nothing was written\n";
                state_ = State::Ended;
                return kToolDiffer;
            }
            if (!core_.StartRestoreAfterRead(file_, load_)) {
                // Refused, and told why.
                state_ = State::Ended;
                return kToolError;
            }
            state_ = State::Restoring;
            return std::nullopt;
        case State::Restoring:
            // result_ is filled by the notice hook set up in the constructor.
            if (!result_) return std::nullopt;
            state_ = State::Ended;
            if (result_->outcome == RestoreResult::Outcome::Restored) {
                out << MessageLine(result_->text) << "\n";
                return kToolOk;
            }
            // Told by the core as the window tells it.
            return kToolError;
        case State::Ended:
            return std::nullopt;
    }
    return std::nullopt;
}

void RestoreCommand::Answer(const std::string& line) {
    // Lines that arrive outside Asking are ignored. After TrimmedTitle, only y, Y, yes, Yes and
    // YES count as yes; anything else, including an empty line, means no.
    if (state_ != State::Asking) return;
    const std::string a = TrimmedTitle(line);
    answer_ = a == "y" || a == "Y" || a == "yes" || a == "Yes" || a == "YES";
}

std::optional<int> RestoreCommand::Interrupt(std::ostream& err) {
    if (state_ == State::Ended) return std::nullopt;
    // The first Ctrl+C during a write only warns and lets the write go on; a second one, or any
    // Ctrl+C while nothing is being written, stops the restore.
    if (core_.rig.RigVelkaProp_RestoreWriting() && !warned_) {
        warned_ = true;
        err << kToolCommand
            << ": the restore is writing the transceiver; stopped now it would hold part of the "
               "backup. Press Ctrl+C again to stop it all the same.\n"
            << std::flush;
        return std::nullopt;
    }
    // Read before the reset, because the reset ends the writing state that this message depends
    // on.
    const bool writing = core_.rig.RigVelkaProp_RestoreWriting();
    // The reset ends the restore and tells what the radio may hold, as the window does.
    core_.RigOpFunc_ResetAll();
    // One Tick after ResetAll lets the reset run and its notices be told before the tool exits.
    core_.Tick();
    if (!writing) err << kToolCommand << ": interrupted; nothing was written\n";
    state_ = State::Ended;
    failed_ = kToolError;
    return kToolError;
}

}  // namespace calvex
