// The names of one folder, looked up as Windows looks a name up: the name itself,
// else a case-insensitive match, else the entry whose 8.3 short name it is.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace win32 {

class NameSet {
 public:
  // Names are UTF-8 as they stand on disk; a name that is no valid UTF-8 is left
  // out, since no Windows name can name it.
  void Add(const std::string& name);
  void Remove(const std::string& name);
  bool Contains(const std::string& name) const { return names_.count(name) != 0; }

  // The name that name (UTF-8) names, or nothing.
  std::optional<std::string> Match(const std::string& name);
  // The CP932 short name of a name in the set, or nothing.
  std::optional<std::string> ShortNameOf(const std::string& name);

 private:
  void KnowShortNames();

  std::set<std::string> names_;
  std::map<std::string, std::set<std::string>> byFold_;
  bool shortNamesKnown_ = false;
  std::unordered_map<std::string, std::string> shortOf_;      // name -> CP932 short name
  std::unordered_map<std::string, std::string> byShortFold_;  // folded short -> name
};

}  // namespace win32
