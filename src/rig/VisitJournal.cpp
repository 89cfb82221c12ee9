/*
 * Writes and reads a journal of one service visit: a header line, then one tab-separated event per
 * line, each line ending in a tab and the CRC-32 of what precedes it. Event builders turn visit
 * actions into text fields. VisitJournalLine escapes and checksums them, ParseVisitJournalLine
 * checks and splits them back, and VisitRecord::Apply folds the events into a summary of the
 * visit. VisitJournal creates one file per visit through its store and clock, appends to it, and
 * keeps an in-memory copy to rebuild a deleted file. It also lists and loads past journals and
 * prunes old ones.
 */
#include "rig/VisitJournal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/Common.h"
#include "base/ProgramPlaces.h"
#include "memory/FileBackupStore.h"

namespace calvex {

namespace {

// The word written for each kind. wordOf and kindOf search this table in both directions, so a
// kind absent here is written as "?", and its line then fails to parse.
constexpr std::array<std::pair<VisitEvent::Kind, const char*>, 9> kKindWords{{
    {VisitEvent::Kind::Visit, "visit"},
    {VisitEvent::Kind::Read, "read"},
    {VisitEvent::Kind::Item, "item"},
    {VisitEvent::Kind::Bytes, "bytes"},
    {VisitEvent::Kind::Procedure, "procedure"},
    {VisitEvent::Kind::Sweep, "sweep"},
    {VisitEvent::Kind::Readings, "readings"},
    {VisitEvent::Kind::Backup, "backup"},
    {VisitEvent::Kind::Restore, "restore"},
}};

const char* wordOf(VisitEvent::Kind kind) {
    for (const auto& [k, word] : kKindWords) {
        if (k == kind) return word;
    }
    return "?";
}

std::optional<VisitEvent::Kind> kindOf(std::string_view word) {
    for (const auto& [k, w] : kKindWords) {
        if (word == w) return k;
    }
    return std::nullopt;
}

// Backslash, tab, newline and carriage return are escaped, so a field never holds the tab that
// separates fields or the newline that ends a line. For example, a field with a tab between "a"
// and "b" becomes the four characters a\tb.
std::string escaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses escaped. A lone backslash at the end or an unknown escape such as \x makes the field,
// and so its whole line, unreadable.
std::optional<std::string> unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        if (++i == s.size()) return std::nullopt;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

template <class T>
std::optional<T> numberOf(std::string_view s, int base = 10) {
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// Always returns at least one part: "" gives one empty part, and "a,b," split on ',' gives "a",
// "b" and "".
std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(by, start);
        parts.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string crcText(std::string_view payload) {
    return UIntToHex(Crc32(payload), 8);
}

// The CRC is the last field, so the reader finds it after the last tab on the line.
std::string withCrc(std::string payload) {
    const std::string crc = crcText(payload);
    return payload + "\t" + crc + "\n";
}

// "09:12:40 UTC" of a time.
std::string clockText(int64_t utc) {
    // Characters 11 to 18 of the ISO time: the time of day after the ten-character date and its
    // separator.
    return UtcIsoTime(utc).substr(11, 8) + " UTC";
}

// ReadVisitJournal requires a file to begin with exactly this text, followed by its tab, CRC and
// newline.
constexpr const char* kHeaderText = "Calvex ADJ visit journal\t1";

}  // namespace

std::string VisitJournalHeader() {
    return withCrc(kHeaderText);
}

// The layout is the kind word, the UTC seconds as a decimal, then each field escaped.
std::string VisitJournalLine(const VisitEvent& event) {
    std::string payload = std::string(wordOf(event.kind)) + "\t" + std::to_string(event.utc);
    for (const auto& f : event.fields)
        payload += "\t" + escaped(f);
    return withCrc(std::move(payload));
}

// Any flaw rejects the whole line: no tab, a CRC that differs, fewer than two parts, an unknown
// kind word, a time that is not a decimal integer, or a bad escape. The number and form of the
// fields are left for Apply to check.
std::optional<VisitEvent> ParseVisitJournalLine(std::string_view line) {
    const auto tab = line.rfind('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    const std::string_view payload = line.substr(0, tab);
    // Upper-case hex, as written: a line is its own proof.
    if (line.substr(tab + 1) != crcText(payload)) return std::nullopt;
    const auto parts = split(payload, '\t');
    if (parts.size() < 2) return std::nullopt;
    const auto kind = kindOf(parts[0]);
    const auto utc = numberOf<int64_t>(parts[1]);
    if (!kind || !utc) return std::nullopt;
    VisitEvent event{*kind, *utc, {}};
    for (std::size_t i = 2; i < parts.size(); ++i) {
        auto field = unescaped(parts[i]);
        if (!field) return std::nullopt;
        event.fields.push_back(std::move(*field));
    }
    return event;
}

VisitEvent VisitBegins(int64_t utc, const std::string& identificationAnswer) {
    // Stored as hex so any byte survives in a text line; Apply turns it back with HexStrToByteStr.
    return {VisitEvent::Kind::Visit, utc, {ByteStrToHexStr(identificationAnswer)}};
}

VisitEvent ImageRead(int64_t utc, const std::string& what, const std::string& image) {
    return {VisitEvent::Kind::Read, utc, {what, ByteStrToHexStr(image)}};
}

VisitEvent ItemSent(int64_t utc, const std::string& item, int16_t found, int16_t before,
                    int16_t now) {
    return {VisitEvent::Kind::Item,
            utc,
            {item, std::to_string(found), std::to_string(before), std::to_string(now)}};
}

// One field per byte, address then value in hex around "=". For example, address 0x1A3 with value
// 0x0F is written as 01A3=0F, with the letters in whatever case the hex helpers use. Apply reads
// either case.
VisitEvent BytesChanged(int64_t utc, const std::vector<std::pair<int32_t, uint8_t>>& bytes) {
    VisitEvent e{VisitEvent::Kind::Bytes, utc, {}};
    for (const auto& [adr, value] : bytes)
        e.fields.push_back(UIntToHex(static_cast<uint32_t>(adr), 4) + "=" + IntToHex2(value));
    return e;
}

VisitEvent ProcedureStep(int64_t utc, const std::string& procedure, const std::string& what,
                         const std::string& values) {
    return {VisitEvent::Kind::Procedure, utc, {procedure, what, values}};
}

// Seven fields, in the order Apply reads them. "-" stands for no settled reading; numberOf rejects
// it, so the replayed curve leaves settledRaw unset. Points are written as "setting:raw" joined by
// commas, and the field is empty when there are none.
VisitEvent SweepCompleted(int64_t utc, int16_t filter, const SweepCurve& c) {
    std::string points;
    for (const auto& p : c.points) {
        if (!points.empty()) points += ',';
        points += std::to_string(p.setting) + ":" + std::to_string(p.raw);
    }
    return {VisitEvent::Kind::Sweep,
            utc,
            {std::to_string(filter), c.all ? "all" : "one", std::to_string(c.firstBest),
             std::to_string(c.lastBest), std::to_string(c.optimum),
             c.settledRaw ? std::to_string(*c.settledRaw) : std::string("-"), points}};
}

VisitEvent ReadingsShown(int64_t utc, const std::vector<std::string>& rows) {
    return {VisitEvent::Kind::Readings, utc, rows};
}

VisitEvent BackupMade(int64_t utc, const std::string& file) {
    return {VisitEvent::Kind::Backup, utc, {file}};
}

VisitEvent RestoreEnded(int64_t utc, const std::string& file, const std::string& outcome) {
    return {VisitEvent::Kind::Restore, utc, {file, outcome}};
}

// An event whose fields have the wrong count or form is ignored whole: the early returns also skip
// the lastEvent and events updates at the end.
void VisitRecord::Apply(const VisitEvent& e) {
    const auto& f = e.fields;
    using Kind = VisitEvent::Kind;
    switch (e.kind) {
        case Kind::Visit: {
            if (f.size() != 1) return;
            // Each Visit event sets the identity and begun time again. Begin writes exactly one,
            // as the first line.
            identity = BackupIdentity::FromAnswer(HexStrToByteStr(f[0]));
            begun = e.utc;
            break;
        }
        case Kind::Read: {
            // The hex must hold exactly kBackupImageSize bytes. The first read becomes found and
            // stays; each read replaces left, which later Bytes events patch.
            if (f.size() != 2 || f[1].size() != std::size_t{kBackupImageSize} * 2) return;
            left = HexStrToByteStr(f[1]);
            if (found.empty()) found = left;
            break;
        }
        case Kind::Item: {
            if (f.size() != 4) return;
            const auto asFound = numberOf<int16_t>(f[1]);
            const auto before = numberOf<int16_t>(f[2]);
            const auto now = numberOf<int16_t>(f[3]);
            if (!asFound || !before || !now) return;
            changes.push_back({e.utc, f[0], *asFound, *before, *now});
            break;
        }
        case Kind::Bytes: {
            // All pairs are parsed before any is written, so one bad pair leaves left untouched
            // rather than half patched. Addresses must fall inside left, so Bytes events before
            // any Read are dropped.
            std::vector<std::pair<std::size_t, char>> bytes;
            for (const auto& pair : f) {
                const auto parts = split(pair, '=');
                if (parts.size() != 2) return;
                const auto adr = numberOf<uint32_t>(parts[0], 16);
                const auto value = numberOf<uint32_t>(parts[1], 16);
                if (!adr || !value || *adr >= left.size() || *value > 0xFF) return;
                bytes.emplace_back(*adr, static_cast<char>(*value));
            }
            for (const auto& [adr, value] : bytes)
                left[adr] = value;
            break;
        }
        case Kind::Procedure: {
            if (f.size() != 3) return;
            // Gives a line such as "09:12:40 UTC TXF finished: ...". The colon and values appear
            // only when the values field is not empty.
            procedures.push_back(clockText(e.utc) + " " + f[0] + " " + f[1] +
                                 (f[2].empty() ? std::string() : ": " + f[2]));
            break;
        }
        case Kind::Sweep: {
            if (f.size() != 7) return;
            const auto filter = numberOf<int16_t>(f[0]);
            const auto first = numberOf<int16_t>(f[2]);
            const auto last = numberOf<int16_t>(f[3]);
            const auto optimum = numberOf<int16_t>(f[4]);
            if (!filter || *filter < 0 || *filter >= SweepCurves::kFilters || !first || !last ||
                !optimum) {
                return;
            }
            std::vector<std::pair<int16_t, int16_t>> points;
            // An empty field means a sweep without points; splitting it would give one empty part,
            // and that would fail to parse.
            if (!f[6].empty()) {
                for (const auto& p : split(f[6], ',')) {
                    const auto sr = split(p, ':');
                    const auto s = sr.size() == 2 ? numberOf<int16_t>(sr[0]) : std::nullopt;
                    const auto r = sr.size() == 2 ? numberOf<int16_t>(sr[1]) : std::nullopt;
                    if (!s || !r) return;
                    points.emplace_back(*s, *r);
                }
            }
            // Replays the sweep through the same Begin-to-Complete path as live recording, so each
            // Sweep event replaces that filter's last curve and raises the serial.
            sweeps.Begin(*filter, f[1] == "all");
            for (const auto& [s, r] : points)
                sweeps.AddPoint(*filter, s, r);
            sweeps.Optimum(*filter, *first, *last, *optimum);
            if (const auto settled = numberOf<int16_t>(f[5])) sweeps.Settled(*filter, *settled);
            sweeps.Complete();
            break;
        }
        case Kind::Readings:
            // Rows are not checked. The first Readings event is kept as the found readings, and
            // each later one replaces the last.
            if (firstReadings.empty()) {
                firstReadings = f;
                firstReadingsAt = e.utc;
            }
            lastReadings = f;
            lastReadingsAt = e.utc;
            break;
        case Kind::Backup:
            if (f.size() != 1) return;
            backups.push_back(f[0]);
            break;
        case Kind::Restore:
            if (f.size() != 2) return;
            restores.push_back(clockText(e.utc) + " " + f[0] + ": " + f[1]);
            break;
    }
    // The maximum, so an event stamped earlier than one before it does not move lastEvent back.
    lastEvent = std::max(lastEvent, e.utc);
    ++events;
}

// Applies lines until the end of the text or the first line that fails. Events before a failure
// stay applied, and cutShort says why reading stopped. A final line without its newline counts as
// cut short even if it is otherwise whole.
VisitJournalLoad ReadVisitJournal(std::string_view text) {
    VisitJournalLoad load;
    const std::string header = VisitJournalHeader();
    if (text.substr(0, header.size()) != header) {
        load.reason = "not a visit journal";
        return load;
    }
    VisitRecord record;
    std::size_t at = header.size();
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        if (end == std::string_view::npos) {
            record.cutShort = "its last line was cut short";
            break;
        }
        const auto event = ParseVisitJournalLine(text.substr(at, end - at));
        if (!event) {
            record.cutShort = "a damaged line ends what can be read";
            break;
        }
        record.Apply(*event);
        at = end + 1;
    }
    // A journal is of use once it says whose visit it is.
    if (record.identity.answer.empty()) {
        load.reason = "it does not say which radio it is of";
        return load;
    }
    load.record = std::move(record);
    return load;
}

// The key, "-", the UTC stamp, then "-<copy>" only from copy 2 on, then the extension. Copy 1 gets
// no suffix, so a second visit in one second is named "...-2".
std::string VisitJournalName(const BackupIdentity& id, int64_t utcSeconds, int copy) {
    std::string name = id.key() + "-" + UtcStamp(utcSeconds);
    if (copy > 1) name += "-" + std::to_string(copy);
    return name + kVisitJournalExtension;
}

// Reverses VisitJournalName. It strips the extension, then any "-<copy>" after the last 'Z', and
// then expects a 16-character stamp preceded by "-" and at least one key character.
std::optional<VisitJournalNameParts> ParseVisitJournalName(const std::string& name) {
    const std::string ext = kVisitJournalExtension;
    if (name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext))
        return std::nullopt;
    std::string stem = name.substr(0, name.size() - ext.size());
    // An optional "-<copy>" after the stamp.
    const auto z = stem.rfind('Z');
    if (z == std::string::npos) return std::nullopt;
    if (z + 1 < stem.size()) {
        // numberOf rejects an empty string, so a name ending "Z-" before the extension fails.
        if (stem[z + 1] != '-' || !numberOf<int>(std::string_view(stem).substr(z + 2)))
            return std::nullopt;
        stem.resize(z + 1);
    }
    constexpr std::size_t kStamp = 16;
    if (stem.size() < kStamp + 2 || stem[stem.size() - kStamp - 1] != '-') return std::nullopt;
    const auto utc = ParseUtcStamp(std::string_view(stem).substr(stem.size() - kStamp));
    if (!utc) return std::nullopt;
    return VisitJournalNameParts{stem.substr(0, stem.size() - kStamp - 1), *utc};
}

FileResult<std::vector<std::string>> FileVisitStore::list() const {
    return RegularFileNamesIn(folder_);
}

// Reads up to maxBytes + 1 so the caller can tell an over-long file from one of exactly maxBytes;
// Load rejects the longer kind.
FileResult<std::string> FileVisitStore::read(const std::string& name, std::size_t maxBytes) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    if (!in) return FileResult<std::string>::Failed(std::strerror(errno));
    std::string data(maxBytes + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad()) return FileResult<std::string>::Failed("read error");
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

FileResult<> FileVisitStore::append(const std::string& name, const std::string& contents,
                                    AppendMode mode) {
    if (folder_.empty())
        return FileResult<>::Failed("neither XDG_DATA_HOME nor HOME names a folder for it");
    // The folder is made on every append if it is missing, so a deleted folder is recreated.
    if (auto made = MakeFolder(folder_); !made) return made;
    // Which radios were serviced, their serial numbers and memory: for the user alone.
    return AppendToFile(folder_ + "/" + name, contents, mode);
}

bool FileVisitStore::remove(const std::string& name) {
    std::error_code ec;
    // Errors go to ec instead of throwing. The result is false when nothing was removed.
    return std::filesystem::remove(folder_ + "/" + name, ec);
}

std::string DefaultVisitFolder(const char* xdgDataHome, const char* home) {
    const std::string data = UserDataFolder(xdgDataHome, home);
    // Empty when no user data folder is known; append then refuses to write.
    return data.empty() ? data : data + "/visits";
}

VisitJournal::VisitJournal()
    : ownStore_(std::make_unique<FileVisitStore>(
          DefaultVisitFolder(EnvironmentValue("XDG_DATA_HOME"), EnvironmentValue("HOME")))),
      ownClock_(std::make_unique<SystemUtcClock>()),
      store_(ownStore_.get()),
      clock_(ownClock_.get()) {}

VisitJournal::~VisitJournal() = default;

// The time is read once and used for the file name, the first event and pruning. A failed Begin
// returns an empty name, which Add refuses.
std::string VisitJournal::Begin(const std::string& identificationAnswer) {
    const int64_t now = clock_->utcSeconds();
    const BackupIdentity id = BackupIdentity::FromAnswer(identificationAnswer);
    const std::string text = VisitJournalHeader() + VisitJournalLine(VisitBegins(now, id.answer));
    // A name already taken (two visits begun in one second) gets the next copy number.
    FileResult<> written = FileResult<>::Failed("");
    std::string name;
    for (int copy = 1; copy <= 99; ++copy) {
        name = VisitJournalName(id, now, copy);
        written = store_->append(name, text, AppendMode::CreateNew);
        // Only "already exists" moves on to the next copy, and at most 99 copies are tried. Any
        // other failure stops the loop, and the last name tried is reported.
        if (written || written.reason() != std::strerror(EEXIST)) break;
    }
    if (!written) {
        Failed(name, written.reason());
        return {};
    }
    // Success clears failing_, so a later failure posts a new notice.
    failing_ = false;
    // Only the visit under way is held.
    held_.clear();
    held_[name] = text;
    // Pruning runs only after a journal is begun, and only when the folder can be listed.
    if (const auto names = store_->list()) Prune(*names, now);
    return name;
}

bool VisitJournal::Add(const std::string& name, const VisitEvent& event) {
    if (name.empty()) return false;
    const std::string line = VisitJournalLine(event);
    auto written = store_->append(name, line, AppendMode::AppendExisting);
    const auto held = held_.find(name);
    if (!written && written.reason() == std::strerror(ENOENT) && held != held_.end()) {
        // The journal was deleted or moved while the visit goes on: it is written again whole,
        // heading included, from what this run wrote of it.
        written = store_->append(name, held->second + line, AppendMode::CreateNew);
    }
    if (!written) {
        Failed(name, written.reason());
        return false;
    }
    // The held copy grows only after a write succeeds, so a rebuilt file holds the lines that were
    // written.
    if (held != held_.end()) held->second += line;
    failing_ = false;
    return true;
}

// Posts one notice per run of failures: failing_ stays set until a write succeeds. Without a
// notice sink the failure is still marked but nothing is shown.
void VisitJournal::Failed(const std::string& name, const std::string& reason) {
    if (failing_) return;
    failing_ = true;
    if (notices_ == nullptr) return;
    notices_->Post(Notice::Of(Notice::Kind::Problem,
                              "Cannot write the record of this visit; the adjustment goes on, "
                              "and the service report still shows it while the program runs.",
                              store_->folder() + "/" + name + ": " + reason));
}

// The store is asked for one byte more than kMaxFileBytes, so a file larger than that comes back
// longer and is refused.
VisitJournalLoad VisitJournal::Load(const std::string& name) const {
    const auto text = store_->read(name, kMaxFileBytes);
    if (!text) return {std::nullopt, text.reason()};
    if (text->size() > kMaxFileBytes) return {std::nullopt, "File too large"};
    VisitJournalLoad load = ReadVisitJournal(*text);
    if (load.record) load.record->file = name;
    return load;
}

// Only names that parse as journal names are loaded, and journals that fail to load are left out
// silently. The result is sorted newest begun first.
FileResult<std::vector<VisitRecord>> VisitJournal::List() const {
    const auto names = store_->list();
    if (!names) return FileResult<std::vector<VisitRecord>>::Failed(names.reason());
    std::vector<VisitRecord> records;
    for (const auto& name : *names) {
        if (!ParseVisitJournalName(name)) continue;
        VisitJournalLoad load = Load(name);
        if (load.record) records.push_back(std::move(*load.record));
    }
    std::sort(records.begin(), records.end(), [](const VisitRecord& a, const VisitRecord& b) {
        // Begun in the same second: the higher copy number is the later.
        if (a.begun != b.begun) return a.begun > b.begun;
        // In the same second, a "-2" name is longer than the plain one, and "-10" is longer than
        // "-9", so the longer name, and then the greater one, sorts first.
        return a.file.size() != b.file.size() ? a.file.size() > b.file.size() : a.file > b.file;
    });
    return records;
}

// Groups journals by radio key to find each radio's oldest and newest stamp. A radio with one or
// two journals therefore never loses any.
void VisitJournal::Prune(const std::vector<std::string>& names, int64_t now) {
    struct Named {
        std::string name;
        VisitJournalNameParts parts;
    };
    std::vector<Named> ours;
    std::map<std::string, std::pair<int64_t, int64_t>> endsOf;  // oldest, newest begun
    for (const auto& name : names) {
        const auto parts = ParseVisitJournalName(name);
        if (!parts) continue;
        // A clock behind the newest journal cannot tell what is a year old.
        if (parts->utcSeconds > now) return;
        ours.push_back({name, *parts});
        auto [it, added] =
            endsOf.emplace(parts->key, std::pair{parts->utcSeconds, parts->utcSeconds});
        if (added) continue;
        it->second.first = std::min(it->second.first, parts->utcSeconds);
        it->second.second = std::max(it->second.second, parts->utcSeconds);
    }
    for (const Named& n : ours) {
        // A radio's first visit and its newest are kept however old.
        const auto& [oldest, newest] = endsOf.at(n.parts.key);
        if (n.parts.utcSeconds == oldest || n.parts.utcSeconds == newest) continue;
        // Journals older than kKeepSeconds are removed; a failed removal is ignored, and the next
        // Begin tries again.
        if (now - n.parts.utcSeconds > kKeepSeconds) store_->remove(n.name);
    }
}

}  // namespace calvex
