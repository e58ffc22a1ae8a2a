#include "unlha32/entry_name.h"

#include <algorithm>

#include "win32/codepage.h"

namespace unlha32 {
namespace {

constexpr char kFolderMark = '\xFF';

bool IsSeparator(unsigned char byte) { return byte == '/' || byte == '\\' || byte == 0xFF; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

win32::Error Refused(std::string_view raw, const std::string& why) {
  return win32::Error{"名前 \"" + ShortenInTheMiddle(DisplayName(raw), kShownColumns) + "\" は" +
                          why + "ため展開できません。",
                      0};
}

// Splits at separators that are characters of their own. Sets `control` when a
// control character stands outside a double-byte character.
std::vector<std::string> SplitRaw(std::string_view raw, bool& control) {
  std::vector<std::string> parts(1);
  control = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto byte = static_cast<unsigned char>(raw[i]);
    if (win32::IsCp932LeadByte(byte) && i + 1 < raw.size()) {
      parts.back() += raw.substr(i, 2);
      ++i;
      continue;
    }
    if (IsSeparator(byte)) {
      parts.emplace_back();
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) control = true;
    parts.back() += raw[i];
  }
  return parts;
}

}  // namespace

std::string JoinRawName(std::string_view directory, std::string_view name) {
  std::string raw(directory);
  if (!raw.empty() && !name.empty()) raw += kFolderMark;
  raw += name;
  return raw;
}

win32::Expected<std::vector<std::string>> SplitEntryName(std::string_view raw) {
  if (raw.empty()) return Refused(raw, "空である");
  bool control = false;
  std::vector<std::string> parts = SplitRaw(raw, control);
  if (control) return Refused(raw, "制御文字を含む");
  std::vector<std::string> components;
  bool first = true;
  for (auto& part : parts) {
    if (part.empty() || part == ".") continue;
    // A drive at the start ("C:" alone or before the rest of the name) is dropped.
    if (first && part.size() >= 2 && IsAsciiLetter(part[0]) && part[1] == ':') {
      part.erase(0, 2);
      first = false;
      if (part.empty()) continue;
    }
    first = false;
    if (part == "..") return Refused(raw, "親フォルダ (..) を指す");
    components.push_back(std::move(part));
  }
  for (const auto& part : components) {
    if (part.find(':') != std::string::npos) return Refused(raw, "ドライブ名かストリーム名を含む");
  }
  if (components.empty()) return Refused(raw, "ファイル名を持たない");
  for (const auto& part : components) {
    auto utf8 = win32::Cp932ToUtf8(part);
    if (!utf8) return Refused(raw, "CP932 の文字として読めないバイトを含む");
    if (utf8->size() > kMaxComponentBytes) {
      return Refused(raw, "フォルダ名かファイル名が長すぎる (" + std::to_string(utf8->size()) +
                              " バイト、" + std::to_string(kMaxComponentBytes) + " バイトまで)");
    }
  }
  return components;
}

std::string DisplayName(std::string_view raw) {
  bool control = false;
  std::string shown;
  bool firstPart = true;
  for (const auto& part : SplitRaw(raw, control)) {
    if (!firstPart) shown += '\\';
    firstPart = false;
    shown += win32::Cp932ForDisplay(part);
  }
  return shown;
}

std::string ShortenInTheMiddle(const std::string& utf8, std::size_t maxColumns) {
  // The characters with their widths: half-width ones (ASCII, half-width katakana)
  // take one column, as one byte does in CP932; the others two.
  struct Char {
    std::size_t start, length, width;
  };
  std::vector<Char> chars;
  std::size_t columns = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    length = std::min(length, utf8.size() - i);
    std::size_t width = length == 1 ? 1 : 2;
    // U+FF61..U+FF9F (half-width katakana) is EF BD A1..EF BE 9F.
    if (length == 3 && lead == 0xEF) {
      const auto second = static_cast<unsigned char>(utf8[i + 1]);
      const auto third = static_cast<unsigned char>(utf8[i + 2]);
      if ((second == 0xBD && third >= 0xA1) || (second == 0xBE && third <= 0x9F)) width = 1;
    }
    chars.push_back({i, length, width});
    columns += width;
    i += length;
  }
  constexpr std::size_t kEllipsisWidth = 2;
  if (columns <= maxColumns || maxColumns <= kEllipsisWidth) return utf8;
  const std::size_t budget = maxColumns - kEllipsisWidth;
  const std::size_t headBudget = (budget + 1) / 2;
  const std::size_t tailBudget = budget - headBudget;
  std::size_t head = 0, used = 0;
  while (head < chars.size() && used + chars[head].width <= headBudget) used += chars[head++].width;
  std::size_t tail = chars.size();
  used = 0;
  while (tail > head && used + chars[tail - 1].width <= tailBudget) used += chars[--tail].width;
  const std::size_t headEnd = head == 0 ? 0 : chars[head - 1].start + chars[head - 1].length;
  const std::size_t tailStart = tail == chars.size() ? utf8.size() : chars[tail].start;
  return utf8.substr(0, headEnd) + "…" + utf8.substr(tailStart);
}

}  // namespace unlha32
