#include "win32/registry.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "hive.h"
#include "hive_lock.h"
#include "host_files.h"
#include "wine_server.h"
#include "win32/codepage.h"
#include "win32/filesystem.h"
#include "win32/prefix.h"
#include "win32/report.h"

const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

namespace {

using win32::Hive;
using win32::HiveKey;
using win32::HiveValue;

struct OpenKey {
  const char* hive;  // the root key's name, which is also its file's name
  std::string path;  // UTF-8, below the root
  REGSAM access;
};

// One lock for the handle table and every read-modify-write of a hive.
std::mutex mutex;
std::map<std::uintptr_t, OpenKey> openKeys;
std::uintptr_t nextHandle = 0x1000;

bool Lookup(HKEY key, OpenKey& found) {
  if (key == HKEY_CURRENT_USER) {
    found = OpenKey{"HKEY_CURRENT_USER", "", KEY_ALL_ACCESS};
    return true;
  }
  if (key == HKEY_LOCAL_MACHINE) {
    found = OpenKey{"HKEY_LOCAL_MACHINE", "", KEY_ALL_ACCESS};
    return true;
  }
  const auto open = openKeys.find(reinterpret_cast<std::uintptr_t>(key));
  if (open == openKeys.end()) return false;
  found = open->second;
  return true;
}

HKEY Remember(OpenKey key) {
  const std::uintptr_t handle = nextHandle++;
  openKeys.emplace(handle, std::move(key));
  return reinterpret_cast<HKEY>(handle);
}

// The path of subKey (CP932) below parent, as UTF-8 with single separators;
// fails when subKey is no CP932 text.
win32::Expected<std::string> JoinKeyPath(const std::string& parent, LPCSTR subKey) {
  std::string path = parent;
  if (subKey == nullptr) return path;
  win32::Expected<std::string> utf8 = win32::Cp932ToUtf8(subKey);
  if (!utf8) return utf8.error();
  std::size_t start = 0;
  while (start <= utf8->size()) {
    std::size_t end = utf8->find('\\', start);
    if (end == std::string::npos) end = utf8->size();
    if (end > start) {
      if (!path.empty()) path += '\\';
      path += utf8->substr(start, end - start);
    }
    start = end + 1;
  }
  return path;
}

// HKEY_LOCAL_MACHINE is Wine's system.reg, HKEY_CURRENT_USER its user.reg.
std::string HiveFile(const std::string& prefix, const char* hive) {
  return prefix + (hive == std::string_view("HKEY_LOCAL_MACHINE") ? "/system.reg" : "/user.reg");
}

win32::HiveRoot RootOf(const char* hive) {
  return hive == std::string_view("HKEY_LOCAL_MACHINE") ? win32::HiveRoot::kMachine : win32::HiveRoot::kUser;
}

// A hive as it is on disk: its text, which edits keep, and what it says.
struct LoadedHive {
  std::string prefix;
  std::string file;
  std::string text;
  Hive hive;
};

// Reports each reason once per process: the installer asks for its key several
// times, and one box is enough.
void ReportOnce(const std::string& reason) {
  static std::set<std::string> reported;
  if (reported.insert(reason).second) win32::Report(nullptr, "レジストリ", reason);
}

// The last hive read, per file: the installer reads a few values one call after
// another, and Wine's system.reg is 1.7 MB, so a file that holds the same bytes
// as at the last read is not parsed again. Comparing the bytes costs a fraction
// of a millisecond and, unlike file times, cannot be fooled by two writes within
// one tick of the clock.
std::map<std::string, std::shared_ptr<LoadedHive>>& Parsed() {
  static std::map<std::string, std::shared_ptr<LoadedHive>> parsed;
  return parsed;
}

// Reads a hive whole. A missing file is an empty hive; a malformed one is
// reported and gives ERROR_BAD_FORMAT; one that is no regular file, or larger
// than a hive can be, is reported and not read.
LONG Load(const char* name, std::shared_ptr<LoadedHive>& result) {
  win32::Expected<std::string> prefix = win32::EnsurePrefix();
  if (!prefix) return ERROR_PATH_NOT_FOUND;
  const std::string file = HiveFile(*prefix, name);
  result = std::make_shared<LoadedHive>();
  LoadedHive& loaded = *result;
  loaded.prefix = *prefix;
  loaded.file = file;
  win32::Expected<std::string> text = win32::ReadRegularHostFile(loaded.file, win32::kMaxHiveSize);
  if (!text) {
    if (text.error().errnum == ENOENT) {
      loaded.text.clear();
      loaded.hive = Hive{};
      return ERROR_SUCCESS;
    }
    ReportOnce(text.error().reason);
    return ERROR_ACCESS_DENIED;
  }
  if (const auto cached = Parsed().find(file); cached != Parsed().end() && cached->second->text == *text) {
    result = cached->second;
    return ERROR_SUCCESS;
  }
  win32::Expected<Hive> parsed = win32::ParseHive(*text, loaded.file);
  if (!parsed) {
    ReportOnce(parsed.error().reason);
    return ERROR_BAD_FORMAT;
  }
  loaded.hive = std::move(*parsed);
  // A file of blank and comment lines only is an empty hive, but it has no header
  // line: a key appended to it would make a file nobody can read. It is written
  // anew, header first, like a missing one.
  if (!win32::HasHiveHeader(*text)) text->clear();
  loaded.text = std::move(*text);
  Parsed()[file] = result;
  return ERROR_SUCCESS;
}

LONG Save(const char* name, const std::string& text, const std::string& file) {
  const std::string whole = text.empty() ? win32::HiveHeader(RootOf(name)) : text;
  win32::Status saved = win32::ReplaceHostFile(file, whole);
  if (!saved) {
    win32::Report(nullptr, "レジストリ", saved.error().reason);
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

// The bytes a caller gets for a value: CP932 strings with their terminator.
LONG Encode(const HiveValue& value, std::string& bytes) {
  if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
    bytes = value.data;
    return ERROR_SUCCESS;
  }
  win32::Expected<std::string> text = win32::Utf8ToCp932(value.data);
  if (!text) return ERROR_NO_UNICODE_TRANSLATION;
  bytes = *text;
  bytes += '\0';
  return ERROR_SUCCESS;
}

// What a caller's bytes become: UTF-8 strings without terminator.
LONG Decode(DWORD type, const BYTE* data, DWORD size, std::string& stored) {
  const auto* bytes = reinterpret_cast<const char*>(data);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const std::size_t length = data == nullptr ? 0 : ::strnlen(bytes, size);
    win32::Expected<std::string> text = win32::Cp932ToUtf8(std::string_view(bytes, length));
    if (!text) return ERROR_NO_UNICODE_TRANSLATION;
    stored = *text;
    return ERROR_SUCCESS;
  }
  if (type == REG_DWORD && size != 4) return ERROR_INVALID_PARAMETER;
  if (data == nullptr && size > 0) return ERROR_INVALID_PARAMETER;
  stored.assign(bytes == nullptr ? "" : bytes, size);
  return ERROR_SUCCESS;
}

// A value's name (CP932) as UTF-8, the default value's for null; fails when it
// is no CP932 text.
win32::Expected<std::string> ValueName(LPCSTR name) {
  if (name == nullptr) return std::string();
  return win32::Cp932ToUtf8(name);
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard lock(mutex);
  OpenKey parent;
  if (!Lookup(key, parent)) return ERROR_INVALID_HANDLE;
  const win32::Expected<std::string> path = JoinKeyPath(parent.path, subKey);
  if (!path) return ERROR_FILE_NOT_FOUND;
  std::shared_ptr<LoadedHive> loaded;
  if (const LONG loadResult = Load(parent.hive, loaded); loadResult != ERROR_SUCCESS) return loadResult;
  if (!loaded->hive.HasKey(*path)) return ERROR_FILE_NOT_FOUND;
  *result = Remember(OpenKey{parent.hive, *path, access});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void*,
                     PHKEY result, DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard lock(mutex);
  OpenKey parent;
  if (!Lookup(key, parent)) return ERROR_INVALID_HANDLE;
  const win32::Expected<std::string> path = JoinKeyPath(parent.path, subKey);
  if (!path) return ERROR_INVALID_PARAMETER;
  win32::Expected<std::string> prefix = win32::EnsurePrefix();
  if (!prefix) return ERROR_PATH_NOT_FOUND;
  win32::HiveLock locked(*prefix);
  std::shared_ptr<LoadedHive> shared;
  if (const LONG loadResult = Load(parent.hive, shared); loadResult != ERROR_SUCCESS) return loadResult;
  const LoadedHive& loaded = *shared;
  const bool exists = loaded.hive.HasKey(*path);
  if (!exists) {
    if (win32::WineServerHolds(loaded.prefix)) {
      // The server would overwrite the file; it adds the key itself, and without
      // wine the empty key is left out, which changes nothing a reader sees.
      win32::AddKeyThroughWine(loaded.prefix, parent.hive == std::string_view("HKEY_LOCAL_MACHINE") ? "HKLM" : "HKCU",
                               *path);
    } else {
      const std::string text = win32::AppendKey(loaded.text.empty() ? win32::HiveHeader(RootOf(parent.hive)) : loaded.text,
                                                *path, {}, std::time(nullptr));
      if (const LONG saved = Save(parent.hive, text, loaded.file); saved != ERROR_SUCCESS) return saved;
    }
  }
  if (disposition != nullptr) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = Remember(OpenKey{parent.hive, *path, access});
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(mutex);
  OpenKey open;
  if (!Lookup(key, open)) return ERROR_INVALID_HANDLE;
  const win32::Expected<std::string> name = ValueName(valueName);
  if (!name) return ERROR_FILE_NOT_FOUND;
  std::shared_ptr<LoadedHive> loaded;
  if (const LONG result = Load(open.hive, loaded); result != ERROR_SUCCESS) return result;
  HiveKey* found = loaded->hive.FindKey(open.path);
  HiveValue* value = found != nullptr ? found->FindValue(*name) : nullptr;
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  std::string bytes;
  if (const LONG encoded = Encode(*value, bytes); encoded != ERROR_SUCCESS) return encoded;
  if (type != nullptr) *type = value->type;
  if (size == nullptr) return ERROR_SUCCESS;
  const DWORD room = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (data == nullptr) return ERROR_SUCCESS;
  if (bytes.size() > room) return ERROR_MORE_DATA;
  std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  std::lock_guard lock(mutex);
  OpenKey open;
  if (!Lookup(key, open)) return ERROR_INVALID_HANDLE;
  if ((open.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  const win32::Expected<std::string> name = ValueName(valueName);
  if (!name) return ERROR_INVALID_PARAMETER;
  std::string stored;
  if (const LONG decoded = Decode(type, data, size, stored); decoded != ERROR_SUCCESS) {
    return decoded;
  }
  win32::Expected<std::string> prefix = win32::EnsurePrefix();
  if (!prefix) return ERROR_PATH_NOT_FOUND;
  win32::HiveLock locked(*prefix);
  std::shared_ptr<LoadedHive> shared;
  if (const LONG result = Load(open.hive, shared); result != ERROR_SUCCESS) return result;
  LoadedHive& loaded = *shared;
  // Deliberately differs: while a wineserver holds the prefix its files are not
  // written, and the value is refused rather than lost when the server saves.
  if (win32::WineServerHolds(loaded.prefix)) return ERROR_ACCESS_DENIED;
  HiveValue value{*name, type, std::move(stored)};
  std::string text;
  if (HiveKey* target = loaded.hive.FindKey(open.path)) {
    if (const HiveValue* existing = target->FindValue(*name)) {
      value.begin = existing->begin;
      value.end = existing->end;
    }
    text = win32::SetValueLine(loaded.text, *target, value);
  } else {
    text = win32::AppendKey(loaded.text.empty() ? win32::HiveHeader(RootOf(open.hive)) : loaded.text, open.path,
                            {value}, std::time(nullptr));
  }
  return Save(open.hive, text, loaded.file);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  std::lock_guard lock(mutex);
  return openKeys.erase(reinterpret_cast<std::uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_HANDLE;
}
