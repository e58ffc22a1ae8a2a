/*
 * Pulls a program's icon images out with external tools in a fresh temporary folder. wrestool
 * extracts the group icons into it, and icotool unpacks the first of them, by sorted name, into
 * PNGs in the same folder. Those file names are parsed for size and depth, and the deepest square
 * image of each size is read. Any failing step yields fewer images or none, never an error, and
 * the folder is removed in every case.
 */
#include "grpconv/program_icon.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>

#include "win32/result.h"
#include "win32/run_program.h"

namespace grpconv {
namespace {

// The names are sorted so that the first icon does not depend on readdir order. A folder that
// cannot be opened gives no names.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file's bytes; empty when it cannot be read whole, so that a cut image is
// never taken for an icon.
std::string ReadWhole(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  const bool failed = std::ferror(file) != 0;
  // A read error or a failed fclose throws away everything read.
  if (std::fclose(file) != 0 || failed) bytes.clear();
  return bytes;
}

void RemoveFolder(const std::string& folder) {
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "/" + name;
    // unlink fails on a folder, so a name it cannot remove is taken to be a folder and emptied
    // recursively. Errors are otherwise ignored.
    if (::unlink(path.c_str()) != 0) RemoveFolder(path);
  }
  ::rmdir(folder.c_str());
}

// icotool names its images <icon>_<index>_<width>x<height>x<depth>.png.
bool ImageSize(const std::string& name, int& width, int& height, int& depth) {
  // Only the text after the last underscore is parsed. For prog_3_48x48x32.png this is
  // 48x48x32.png, giving width 48, height 48 and depth 32.
  const std::size_t cut = name.rfind('_');
  if (cut == std::string::npos) return false;
  return std::sscanf(name.c_str() + cut + 1, "%dx%dx%d.png", &width, &height, &depth) == 3;
}

}  // namespace

std::vector<IconImage> ProgramIcon(const std::string& program) {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is absolute. mkdtemp replaces the XXXXXX in place through the
  // string's buffer.
  std::string folder = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/grpconv-icon-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return {};
  std::vector<IconImage> images;
  // Type 14 is the group icon; the program's own icon is its first one.
  if (win32::RunAndWait({"wrestool", "-x", "-t", "14", "-o", folder + "/", program})) {
    const std::vector<std::string> icons = Names(folder);
    // icotool writes into the same folder, so the next listing holds the extracted icons as well
    // as the PNGs. ImageSize skips every name that does not match.
    if (!icons.empty() && win32::RunAndWait({"icotool", "-x", "-o", folder + "/", folder + "/" + icons.front()})) {
      // The map is ordered by size, so the images come out smallest first.
      std::map<int, std::pair<int, std::string>> deepest;  // size -> depth, file
      for (const std::string& name : Names(folder)) {
        int width = 0;
        int height = 0;
        int depth = 0;
        if (!ImageSize(name, width, height, depth) || width != height || width <= 0) continue;
        auto& best = deepest[width];
        // The strict comparison keeps the earlier name in sorted order when two images have the
        // same depth.
        if (best.second.empty() || depth > best.first) best = {depth, name};
      }
      for (const auto& [size, best] : deepest) {
        std::string png = ReadWhole(folder + "/" + best.second);
        if (!png.empty()) images.push_back(IconImage{size, std::move(png)});
      }
    }
  }
  // The folder is removed whether or not the tools succeeded.
  RemoveFolder(folder);
  return images;
}

std::string IconPath(const std::string& hicolor, int size, const std::string& name) {
  const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
  // For example, hicolor /h, size 48 and name id give /h/48x48/apps/id.png.
  return hicolor + "/" + dimension + "/apps/" + name + ".png";
}

}  // namespace grpconv
