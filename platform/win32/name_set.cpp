/*
 * Keeps a folder's names together with an index by case-folded form, and works out short names
 * only when they are needed. Add and Remove mark the short names stale. KnowShortNames then
 * rebuilds shortOf_ and its folded reverse index from all names at once, before Match or
 * ShortNameOf read them.
 */
#include "win32/name_set.h"

#include <vector>

#include "case_fold.h"
#include "host_path.h"
#include "short_name.h"
#include "win32/codepage.h"

namespace win32 {

void NameSet::Add(const std::string& name) {
  // Invalid UTF-8 and duplicate names are ignored. Because names_ decides what is a duplicate,
  // byFold_ only ever gains names that are new.
  if (!IsValidUtf8(name) || !names_.insert(name).second) return;
  byFold_[FoldCase(name)].insert(name);
  shortNamesKnown_ = false;
}

void NameSet::Remove(const std::string& name) {
  if (names_.erase(name) == 0) return;
  const auto fold = byFold_.find(FoldCase(name));
  if (fold != byFold_.end()) {
    fold->second.erase(name);
    if (fold->second.empty()) byFold_.erase(fold);
  }
  shortNamesKnown_ = false;
}

void NameSet::KnowShortNames() {
  if (shortNamesKnown_) return;
  shortOf_ = AssignShortNames(std::vector<std::string>(names_.begin(), names_.end()));
  byShortFold_.clear();
  for (const auto& [name, shortName] : shortOf_) {
    Expected<std::string> utf8 = Cp932ToUtf8(shortName);
    // A short name with no UTF-8 form cannot be typed as a match, so it is left out of the reverse
    // index.
    if (utf8) byShortFold_.emplace(FoldCase(*utf8), name);
  }
  shortNamesKnown_ = true;
}

std::optional<std::string> NameSet::Match(const std::string& name) {
  if (names_.count(name) != 0) return name;
  const std::string folded = FoldCase(name);
  const auto fold = byFold_.find(folded);
  // Several names may fold alike, and the first in the set's order is the one returned.
  if (fold != byFold_.end()) return *fold->second.begin();
  // Only a name with "~" can be a generated short name; the others need no
  // short names worked out.
  if (name.find('~') == std::string::npos) return std::nullopt;
  KnowShortNames();
  const auto byShort = byShortFold_.find(folded);
  if (byShort != byShortFold_.end()) return byShort->second;
  return std::nullopt;
}

std::optional<std::string> NameSet::ShortNameOf(const std::string& name) {
  KnowShortNames();
  const auto found = shortOf_.find(name);
  if (found == shortOf_.end()) return std::nullopt;
  return found->second;
}

}  // namespace win32
