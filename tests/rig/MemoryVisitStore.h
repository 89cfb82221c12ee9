/*
 * Keeps journal files as name-to-contents pairs in a public map that tests can seed and inspect,
 * and copies a file store's failures: an append fails with the set failWrites text, or with the
 * errno text for an existing file under CreateNew or a missing one under AppendExisting.
 */
#pragma once

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "rig/VisitJournal.h"

namespace calvex::testing {

// A folder of journals in memory.
class MemoryVisitStore final : public IVisitStore {
  public:
    std::string folder() const override { return "/data/calvexadj/visits"; }
    FileResult<std::vector<std::string>> list() const override {
        std::vector<std::string> names;
        for (const auto& f : files)
            names.push_back(f.first);
        return names;
    }
    // Returns at most maxBytes + 1 bytes, so a stored text longer than the limit reads back longer
    // than maxBytes.
    FileResult<std::string> read(const std::string& name, std::size_t maxBytes) const override {
        const auto it = files.find(name);
        if (it == files.end()) return FileResult<std::string>::Failed("No such file or directory");
        return it->second.substr(0, maxBytes + 1);
    }
    FileResult<> append(const std::string& name, const std::string& contents,
                        AppendMode mode) override {
        // A non-empty failWrites fails every append with its text, before the mode is even
        // checked.
        if (!failWrites.empty()) return FileResult<>::Failed(failWrites);
        if (mode == AppendMode::CreateNew && files.count(name) != 0)
            return FileResult<>::Failed(std::strerror(EEXIST));
        if (mode == AppendMode::AppendExisting && files.count(name) == 0)
            return FileResult<>::Failed(std::strerror(ENOENT));
        files[name] += contents;
        return {};
    }
    bool remove(const std::string& name) override { return files.erase(name) != 0; }

    std::map<std::string, std::string> files;
    std::string failWrites;
};

}  // namespace calvex::testing
