#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/AtomicFile.h"
#include "base/FileResult.h"
#include "base/Notice.h"
#include "memory/BackupFile.h"
#include "memory/IBackupStore.h"
#include "rig/SweepCurve.h"

namespace calvex {

// One thing that happened in a visit, as a line of its journal holds it.
struct VisitEvent {
    enum class Kind {
        Visit,      // the visit begins: the radio's whole identification answer
        Read,       // a verified read of the whole memory: what it was, the image
        Item,       // an item's value went to the radio: its name, found, before, now
        Bytes,      // bytes of the memory changed: address=value pairs
        Procedure,  // a procedure started, finished or was stopped, with its values
        Sweep,      // a filter's sweep completed: its points and the setting chosen
        Readings,   // the readings as the lists show them
        Backup,     // a backup file was made
        Restore,    // a restore ended: the file, how it ended
    };
    Kind kind = Kind::Visit;
    int64_t utc = 0;
    std::vector<std::string> fields;
    bool operator==(const VisitEvent&) const = default;
};

// The journal's first line: what the file holds and its format's version.
std::string VisitJournalHeader();
// An event's line: its kind's word, the time in seconds since 1970 UTC and the fields (tab,
// newline and backslash escaped), separated by tabs, then the CRC-32 of all that in 8 hex
// digits and a newline. A line cut short or damaged does not pass its checksum.
std::string VisitJournalLine(const VisitEvent& event);
// The event of a line (without its newline); none when its form or its checksum is wrong.
std::optional<VisitEvent> ParseVisitJournalLine(std::string_view line);

// The events, by what they record.
VisitEvent VisitBegins(int64_t utc, const std::string& identificationAnswer);
VisitEvent ImageRead(int64_t utc, const std::string& what, const std::string& image);
VisitEvent ItemSent(int64_t utc, const std::string& item, int16_t found, int16_t before,
                    int16_t now);
VisitEvent BytesChanged(int64_t utc, const std::vector<std::pair<int32_t, uint8_t>>& bytes);
VisitEvent ProcedureStep(int64_t utc, const std::string& procedure, const std::string& what,
                         const std::string& values = {});
VisitEvent SweepCompleted(int64_t utc, int16_t filter, const SweepCurve& curve);
VisitEvent ReadingsShown(int64_t utc, const std::vector<std::string>& rows);
VisitEvent BackupMade(int64_t utc, const std::string& file);
VisitEvent RestoreEnded(int64_t utc, const std::string& file, const std::string& outcome);

// A visit as its journal tells it, event by event.
struct VisitRecord {
    std::string file;  // the journal's name in its folder
    BackupIdentity identity;
    int64_t begun = 0;
    int64_t lastEvent = 0;
    // The image of the visit's first read (empty before it) and the image after the last event.
    std::string found;
    std::string left;
    struct Change {
        int64_t utc = 0;
        std::string item;
        int16_t found = 0, before = 0, now = 0;
    };
    std::vector<Change> changes;
    // "09:12:40 UTC TXF finished: ..." in the order they happened.
    std::vector<std::string> procedures;
    SweepCurves sweeps;
    std::vector<std::string> firstReadings, lastReadings;
    int64_t firstReadingsAt = 0, lastReadingsAt = 0;
    std::vector<std::string> backups;
    std::vector<std::string> restores;
    std::size_t events = 0;
    // Why reading the journal stopped before its end (a line cut short by a crash, a damaged
    // line); empty when it was read whole.
    std::string cutShort;

    // The event's effect; one whose fields do not fit its kind changes nothing.
    void Apply(const VisitEvent& event);
};

// The journal's text read back up to its last whole event; none, with why, when it is no
// visit journal at all.
struct VisitJournalLoad {
    std::optional<VisitRecord> record;
    std::string reason;
};
VisitJournalLoad ReadVisitJournal(std::string_view text);

inline constexpr const char* kVisitJournalExtension = ".visit";
// "<model><sub>-<serial>-<UTC stamp>.visit": the radio's history key, as its backups have it,
// and when the visit began.
std::string VisitJournalName(const BackupIdentity& id, int64_t utcSeconds, int copy = 1);
struct VisitJournalNameParts {
    std::string key;
    int64_t utcSeconds = 0;
};
std::optional<VisitJournalNameParts> ParseVisitJournalName(const std::string& name);

// The folder the journals are kept in.
class IVisitStore {
  public:
    virtual ~IVisitStore() = default;
    virtual std::string folder() const = 0;
    // The names of the regular files in the folder; none when there is no folder yet.
    virtual FileResult<std::vector<std::string>> list() const = 0;
    // At most maxBytes + 1 bytes of the file.
    virtual FileResult<std::string> read(const std::string& name, std::size_t maxBytes) const = 0;
    // Creates the folder when needed (private to the user) and adds contents at the file's end,
    // on the disk before it returns (see AppendToFile).
    virtual FileResult<> append(const std::string& name, const std::string& contents,
                                AppendMode mode) = 0;
    virtual bool remove(const std::string& name) = 0;
};

// The journals' folder on the disk.
class FileVisitStore final : public IVisitStore {
  public:
    explicit FileVisitStore(std::string folder) : folder_(std::move(folder)) {}
    std::string folder() const override { return folder_; }
    FileResult<std::vector<std::string>> list() const override;
    FileResult<std::string> read(const std::string& name, std::size_t maxBytes) const override;
    FileResult<> append(const std::string& name, const std::string& contents,
                        AppendMode mode) override;
    bool remove(const std::string& name) override;

  private:
    std::string folder_;
};

// $XDG_DATA_HOME/calvexadj/visits, else $HOME/.local/share/calvexadj/visits; empty with neither.
std::string DefaultVisitFolder(const char* xdgDataHome, const char* home);

// Keeps the journal of every visit, one file each, written as the visit happens: each event one
// line appended and on the disk before the program goes on, so that a crash or a power cut
// loses at most the event being written. Journals older than a year are removed, never a
// radio's first or newest, and none while the clock is behind the newest journal.
class VisitJournal {
  public:
    static constexpr int64_t kKeepSeconds = int64_t{365} * 86400;
    // A day of live readings is far less; a larger file is not read whole.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} * 1024 * 1024;

    // The folder of DefaultVisitFolder (from the environment) and the system clock.
    VisitJournal();
    VisitJournal(const VisitJournal&) = delete;
    VisitJournal& operator=(const VisitJournal&) = delete;
    ~VisitJournal();

    void UseStore(IVisitStore& store) { store_ = &store; }
    void UseClock(IUtcClock& clock) { clock_ = &clock; }
    IVisitStore& store() const { return *store_; }
    IUtcClock& clock() const { return *clock_; }
    // Where a journal that cannot be written is told: once, until a write succeeds again.
    void UseNotices(INoticeSink* notices) { notices_ = notices; }

    // A new journal for a visit of the radio that answered so, its first line and the visit's
    // beginning written; the journal's name, or empty when it could not be written (told).
    std::string Begin(const std::string& identificationAnswer);
    // Adds the event at the end of journal name; false when it could not be written (told).
    bool Add(const std::string& name, const VisitEvent& event);

    // Every journal of the folder read back, newest first; those of no use are left out.
    FileResult<std::vector<VisitRecord>> List() const;
    VisitJournalLoad Load(const std::string& name) const;

  private:
    void Prune(const std::vector<std::string>& names, int64_t now);
    void Failed(const std::string& name, const std::string& reason);

    std::unique_ptr<IVisitStore> ownStore_;
    std::unique_ptr<IUtcClock> ownClock_;
    IVisitStore* store_ = nullptr;
    IUtcClock* clock_ = nullptr;
    INoticeSink* notices_ = nullptr;
    bool failing_ = false;
    // What this run wrote of each journal it began, to write one again whole should it vanish.
    std::map<std::string, std::string> held_;
};

}  // namespace calvex
