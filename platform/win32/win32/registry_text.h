// Reading a string value the way the class library's registry object does.
#pragma once

#include <string>

#include "win32/registry.h"
#include "win32/result.h"

namespace win32 {

// The value's text (CP932) when it is a string (REG_SZ, or REG_EXPAND_SZ
// unexpanded), up to its first NUL; empty when the key is null or the value is
// missing or unreadable. A value of any other type fails with the reason
// "'<name>' のﾃﾞｰﾀ型が不正です" in CP932, the class library's own words.
Expected<std::string> ReadRegistryText(HKEY key, const std::string& name);

}  // namespace win32
