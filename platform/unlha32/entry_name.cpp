#include "unlha32/entry_name.h"

#include "win32/codepage.h"

namespace unlha32 {
namespace {

constexpr char kFolderMark = '\xFF';

bool IsSeparator(unsigned char byte) { return byte == '/' || byte == '\\' || byte == 0xFF; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

win32::Error Refused(std::string_view raw, const std::string& why) {
  return win32::Error{"名前 \"" + DisplayName(raw) + "\" は" + why + "ため展開できません。", 0};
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

std::size_t Utf8Length(const std::string& utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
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

std::string ShortenInTheMiddle(const std::string& utf8, std::size_t maxChars) {
  const std::size_t length = Utf8Length(utf8);
  if (length <= maxChars || maxChars < 3) return utf8;
  const std::size_t keep = maxChars - 1;  // one character for the ellipsis
  const std::size_t head = (keep + 1) / 2;
  const std::size_t tail = keep - head;
  std::string result;
  std::size_t index = 0;
  std::size_t i = 0;
  // Copies whole characters: a UTF-8 character starts at a byte that is not 10xxxxxx.
  for (; i < utf8.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (starts && index == head) break;
    if (starts) ++index;
    result += utf8[i];
  }
  result += "…";
  for (; i < utf8.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
    if (starts && index == length - tail) break;
    if (starts) ++index;
  }
  result.append(utf8, i, std::string::npos);
  return result;
}

}  // namespace unlha32
