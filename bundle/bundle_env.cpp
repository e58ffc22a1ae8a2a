// The environment the bundle's Setup needs, set before its own code runs.
//
// The bundle lies in setup-files/ beside Setup, this library in setup-files/lib/.
// fontconfig reads no configuration unless one is named, and a machine without
// fontconfig has none, so the bundle's fonts.conf is named through FONTCONFIG_FILE
// unless the user names one. Qt's paths come from the qt.conf resource linked
// into this library. (The installer finds grpconv in setup-files/ by itself.)
#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

// An object of this library, whose address tells dladdr which file to name.
const char kAnchor = 0;

std::string BundleFolder() {
  Dl_info info{};
  if (dladdr(&kAnchor, &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  for (int level = 0; level < 2; ++level) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
  }
  return path;
}

__attribute__((constructor)) void SetBundleEnvironment() {
  const std::string folder = BundleFolder();
  if (folder.empty()) return;
  setenv("FONTCONFIG_FILE", (folder + "/fontconfig/fonts.conf").c_str(), 0);
}

}  // namespace
