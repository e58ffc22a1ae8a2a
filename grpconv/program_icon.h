// The icon of a Windows program, taken from its own icon resource with Debian's
// icoutils (wrestool finds the group icon, icotool unpacks its images), for the
// hicolor icon theme of the user's data folder.
#pragma once

#include <string>
#include <vector>

namespace grpconv {

struct IconImage {
  int size = 0;       // width and height in pixels
  std::string png;    // the image as PNG bytes
};

// The square images of the program's first icon, the deepest one per size; none
// when the program has no icon resource, is no Windows program, or icoutils are
// not installed. Works in a temporary folder that it removes again.
std::vector<IconImage> ProgramIcon(const std::string& program);

// Where a theme icon of that size goes: <hicolor>/<size>x<size>/apps/<name>.png.
std::string IconPath(const std::string& hicolor, int size, const std::string& name);

}  // namespace grpconv
