/*
 * Records line traffic as text and writes it to one trace file per connection in a user-private
 * folder. sent and received stamp each chunk with elapsed seconds, direction and baud, then pass
 * its hex and decoded frames through add, which stops at kMaxFileBytes. flush names the file on
 * its first write for a connection, prunes the folder and appends the buffer through the store.
 * record calls begin itself when no connection has begun. A failed write sets givenUp_, which only
 * the next begin clears.
 */
#include "clone/WireTrace.h"

#include "base/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <tuple>

#include "base/AtomicFile.h"
#include "base/Common.h"
#include "base/ProgramPlaces.h"
#include "clone/CloneCodes.h"

namespace calvex {

namespace fs = std::filesystem;

FileResult<std::vector<FolderFile>> FileTraceStore::list() const {
    return RegularFilesIn(folder_);
}

FileResult<> FileTraceStore::append(const std::string& name, const std::string& text) {
    // An empty folder_ means DefaultTraceFolder found neither environment variable.
    if (folder_.empty())
        return FileResult<>::Failed("neither XDG_STATE_HOME nor HOME names a folder for it");
    if (auto made = MakeFolder(folder_); !made) return made;
    // Appended, not replaced: a trace grows by every flush, up to kMaxFileBytes.
    const std::string path = folder_ + "/" + name;
    // OpenForAppend refuses a link or a non-regular file and creates the file as 0600. The text is
    // written and closed here without being synced to the disk.
    const auto opened = OpenForAppend(path, true);
    if (!opened) return FileResult<>::Failed(opened.reason());
    const int fd = *opened;
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as EIO, so the loop cannot spin.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A close error is reported only when no write error came first.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return FileResult<>::Failed(std::strerror(error));
    return {};
}

bool FileTraceStore::remove(const std::string& name) {
    std::error_code ec;
    // Any error is swallowed: a missing file and a failed removal both give false.
    return fs::remove(folder_ + "/" + name, ec);
}

std::string DefaultTraceFolder(const char* xdgStateHome, const char* home) {
    const std::string state = UserStateFolder(xdgStateHome, home);
    // An empty result stays empty, so FileTraceStore::append refuses it instead of writing under
    // the working folder.
    return state.empty() ? state : (fs::path(state) / "traces").string();
}

namespace {

std::string utcText(int64_t utcSeconds, const char* format) {
    const auto t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    // gmtime_r keeps names and headings independent of the local time zone.
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// Two hex digits per byte, one space between them and none at the ends, so three bytes give eight
// characters.
std::string hexBytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (!text.empty()) text += ' ';
        text += UIntToHex(static_cast<unsigned char>(c), 2);
    }
    return text;
}

}  // namespace

WireTrace::WireTrace(ITickSource& ticks)
    : ownStore_(std::make_unique<FileTraceStore>(
          DefaultTraceFolder(EnvironmentValue("XDG_STATE_HOME"), EnvironmentValue("HOME")))),
      store_(ownStore_.get()),
      ticks_(ticks) {}

WireTrace::~WireTrace() = default;

void WireTrace::enabled(bool on) {
    // Turning off flushes what is buffered first. Turning on starts no file; the next begin, or
    // the first recorded bytes, does that.
    if (enabled_ && !on) flush();
    enabled_ = on;
}

void WireTrace::begin(int64_t utcSeconds) {
    // The previous connection's buffer reaches its own file before file_ is cleared, so none of it
    // lands in the new file.
    flush();
    beganUtc_ = utcSeconds;
    begun_ = true;
    // With lastTick_ empty, the first chunk of the new connection is stamped 0.000.
    lastTick_.reset();
    elapsedMs_ = 0;
    sentFrames_ = {};
    receivedFrames_ = {};
    radio_.clear();
    buffer_.clear();
    file_.clear();
    fileBytes_ = 0;
    cut_ = false;
    givenUp_ = false;
}

void WireTrace::sent(std::string_view bytes, int32_t baud) {
    if (enabled_ && !bytes.empty()) record('>', bytes, baud);
}

void WireTrace::received(std::string_view bytes, int32_t baud) {
    if (enabled_ && !bytes.empty()) record('<', bytes, baud);
}

void WireTrace::record(char direction, std::string_view bytes, int32_t baud) {
    if (!begun_) begin(0);  // bytes before any Connect still belong to some file
    // Once cut or given up, nothing more is recorded, decoded frames included, until the next
    // begin.
    if (cut_ || givenUp_) return;
    // Wrap-safe: the tick is a wrapping 32-bit count; differences are small.
    const int32_t now = ticks_.now();
    if (lastTick_) {
        // For example, a last tick of -16 and a now of 16 as int32 give 16 minus 4294967280 in
        // uint32, which wraps to 32 ms.
        elapsedMs_ += static_cast<uint32_t>(now) - static_cast<uint32_t>(*lastTick_);
    }
    lastTick_ = now;
    char stamp[48];
    // Elapsed milliseconds print as seconds with three decimals in nine columns, so 1234 ms prints
    // "    1.234".
    std::snprintf(stamp, sizeof stamp, "%9.3f %s %6d ", static_cast<double>(elapsedMs_) / 1000.0,
                  direction == '>' ? "TX" : "RX", static_cast<int>(baud));
    add(stamp + hexBytes(bytes) + "\n");
    FrameSplitter& frames = direction == '>' ? sentFrames_ : receivedFrames_;
    // Each direction keeps its own splitter, so a frame split across chunks is rejoined without
    // mixing in the other direction's bytes.
    for (const std::string& body : frames.feed(bytes)) {
        // Only the first identity answer of at least seven bytes names the radio; body[2] holds
        // the command, and bytes 3 to 6 form the default label.
        if (radio_.empty() && body.size() >= 7 &&
            static_cast<unsigned char>(body[2]) == clonecmd::kIdentityAnswer) {
            radio_ = radioNamer_ ? radioNamer_(body)
                                 : UIntToHex(static_cast<unsigned char>(body[3]), 2) +
                                       UIntToHex(static_cast<unsigned char>(body[4]), 2) + "-" +
                                       UIntToHex(static_cast<unsigned char>(body[5]), 2) +
                                       UIntToHex(static_cast<unsigned char>(body[6]), 2);
        }
        // The 20-space indent sets each decoded frame apart beneath the hex line it came from.
        add(std::string(20, ' ') + "= " + DescribeFrame(body, namer_) + "\n");
    }
}

void WireTrace::add(const std::string& line) {
    if (cut_) return;
    // The bound counts what is on disk plus what is buffered; the stop line itself is added past
    // it.
    if (fileBytes_ + buffer_.size() + line.size() > kMaxFileBytes) {
        buffer_ += "# The trace stops here: the file reached its bound of " +
                   std::to_string(kMaxFileBytes) + " bytes.\n";
        cut_ = true;
        return;
    }
    buffer_ += line;
}

std::string WireTrace::radioLabel() const {
    return radio_.empty() ? "no-radio" : radio_;
}

namespace {

// The traces of the folder, written longest ago first (by modification time, then by name).
std::vector<FolderFile> tracesByAge(const std::vector<FolderFile>& files) {
    std::vector<FolderFile> traces;
    for (const FolderFile& f : files) {
        if (f.name.ends_with(WireTrace::kSuffix)) traces.push_back(f);
    }
    std::sort(traces.begin(), traces.end(), [](const FolderFile& a, const FolderFile& b) {
        // Ties on modification time fall back to the name, so the order does not depend on the
        // listing's order.
        return std::tie(a.modified, a.name) < std::tie(b.modified, b.name);
    });
    return traces;
}

}  // namespace

void WireTrace::pruneFolder(const std::vector<FolderFile>& files) {
    // By when each was written, not by its name: a name holds the wall clock of its start, which
    // may have been set wrong.
    std::vector<FolderFile> traces = tracesByAge(files);
    std::size_t count = traces.size();
    for (const FolderFile& f : traces) {
        // Removes the oldest until fewer than kMaxFiles remain, leaving room for the file about to
        // be made: of 31 traces, 2 go and 29 stay.
        if (count < kMaxFiles) break;
        store_->remove(f.name);
        --count;
    }
}

std::string WireTrace::newestFile() const {
    if (!file_.empty()) return file_;
    const auto files = store_->list();
    // A failed listing gives an empty name, the same as a folder without traces.
    if (!files) return {};
    const std::vector<FolderFile> traces = tracesByAge(*files);
    return traces.empty() ? std::string() : traces.back().name;
}

void WireTrace::flush() {
    // Once given up, the buffer is dropped so that it does not grow for the rest of the
    // connection.
    if (buffer_.empty() || givenUp_) {
        buffer_.clear();
        return;
    }
    std::string text;
    // Only the first flush of a connection lists and prunes the folder, names the file and writes
    // the heading.
    if (file_.empty()) {
        const auto listed = store_->list();
        if (!listed) {
            // Without the folder's names no free name is known: nothing is written over.
            givenUp_ = true;
            buffer_.clear();
            Problem(store_->folder() + ": cannot be listed: " + listed.reason());
            return;
        }
        pruneFolder(*listed);
        // A second connection within the same second gets a file of its own too.
        const auto taken = [&listed](const std::string& name) {
            return std::any_of(listed->begin(), listed->end(),
                               [&name](const FolderFile& f) { return f.name == name; });
        };
        // The label is fixed at this first flush, so a radio identified after it is not in the
        // name. If stem.trace is taken, stem-2.trace is tried, then stem-3.trace, and so on.
        const std::string stem = utcText(beganUtc_, "%Y%m%d-%H%M%SZ-") + radioLabel();
        file_ = stem + kSuffix;
        for (int copy = 2; taken(file_); ++copy)
            file_ = stem + "-" + std::to_string(copy) + kSuffix;
        text = "# " + heading_ + "wire trace of " + radioLabel() + ", begun " +
               utcText(beganUtc_, "%Y-%m-%dT%H:%M:%SZ") +
               "\n# seconds since then, TX to the line or RX from it (the cable echoes what is "
               "sent), line rate, bytes; = a complete frame in words\n";
    }
    text += buffer_;
    buffer_.clear();
    // fileBytes_ grows by the heading as well as the lines, so add's bound covers the whole file.
    const FileResult<> written = store_->append(file_, text);
    if (!written) {
        // givenUp_ stops both later flushes and recording; only begin clears it.
        givenUp_ = true;
        Problem(store_->folder() + "/" + file_ + ": " + written.reason());
        return;
    }
    fileBytes_ += text.size();
}

void WireTrace::Problem(const std::string& detail) {
    // Without a sink the failure goes untold, but givenUp_ still stops further writes.
    if (notices_ == nullptr) return;
    notices_->Post(Notice::Of(
        Notice::Kind::Problem,
        "Cannot write the wire trace; it is not recorded until the next Connect.", detail));
}

}  // namespace calvex
