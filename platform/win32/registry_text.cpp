/*
 * Reads a string value from an open registry key as the bytes the query returns, cut at their
 * first NUL. A null key or a failed query gives an empty text, and a non-string type gives an
 * error. It queries twice: once for type and size, then for the data.
 */
#include "win32/registry_text.h"

#include <algorithm>
#include <vector>

#include "win32/codepage.h"

namespace win32 {

Expected<std::string> ReadRegistryText(HKEY key, const std::string& name) {
  if (key == nullptr) return std::string();
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ) return Error{"'" + name + Ansi("' のﾃﾞｰﾀ型が不正です"), 0};
  std::vector<BYTE> data(size + 1, 0);
  DWORD got = size;
  if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS) {
    return std::string();
  }
  const std::size_t length = std::min<std::size_t>(got, size);
  std::string text(reinterpret_cast<const char*>(data.data()), length);
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace win32
