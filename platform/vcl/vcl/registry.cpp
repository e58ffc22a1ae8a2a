/*
 * Wraps one registry key opened under a root key, HKEY_CURRENT_USER by default. At most one key
 * handle is held at a time: OpenKey, SetRootKey and the destructor all close the current one
 * first. ReadString passes the open key to win32::ReadRegistryText and turns its failure into
 * ERegistryException.
 */
#include "vcl/registry.h"

#include "vcl/exception.h"
#include "win32/registry_text.h"

namespace vcl {

TRegistry::TRegistry() : rootKey_(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  rootKey_ = root;
}

void TRegistry::CloseKey() {
  if (currentKey_ != nullptr) RegCloseKey(currentKey_);
  currentKey_ = nullptr;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  // Closing first means a failed open leaves no key open, so later reads see no key rather than
  // the previous one.
  CloseKey();
  HKEY opened = nullptr;
  LONG result;
  // With canCreate a missing key is created and an existing one opened; both paths ask for full
  // access.
  if (canCreate) {
    DWORD disposition = 0;
    result = RegCreateKeyExA(rootKey_, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &opened, &disposition);
  } else {
    result = RegOpenKeyExA(rootKey_, key.c_str(), 0, KEY_ALL_ACCESS, &opened);
  }
  if (result != ERROR_SUCCESS) return false;
  currentKey_ = opened;
  return true;
}

bool TRegistry::ValueExists(const AnsiString& name) {
  if (currentKey_ == nullptr) return false;
  // Null type, data and size ask only whether the value is there, without reading it.
  return RegQueryValueExA(currentKey_, name.c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
  const win32::Expected<std::string> text = win32::ReadRegistryText(currentKey_, std::string(name.view()));
  if (!text) throw ERegistryException(AnsiString(text.error().reason));
  return AnsiString(*text);
}

}  // namespace vcl
