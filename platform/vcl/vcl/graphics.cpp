/*
 * Emulates Windows palette calls on a device-context structure, TFont setters that report each
 * change, a TCanvas that draws through a QPainter only between BeginPaint and EndPaint, and
 * TBitmap loading of an uncompressed BMP's header and colour table. The palette a bitmap loads is
 * a LogicalPalette of PALETTEENTRY values, the form that SelectPalette, RealizePalette and
 * GetPaletteEntries work on.
 */
#include "vcl/graphics.h"

#include <QColor>
#include <QPainter>

#include <cstring>

#include "internal/resources.h"
#include "vcl/exception.h"

namespace vcl {
namespace {

// Only the red, green and blue bytes are used; the other bits of the TColor are dropped.
QColor ToQColor(TColor colour) {
  // Palette-relative and plain colours are drawn exactly: displays have no palette.
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// Little-endian, up to four bytes: 0x36 0x00 reads as 54. The caller checks that the bytes exist.
std::uint32_t ReadLittle(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

// Returns the palette that was selected before; a new selection is unrealized until RealizePalette
// runs, and selectCount records every selection.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*forceBackground*/) {
  if (dc == nullptr) return nullptr;
  HPALETTE previous = dc->palette;
  dc->palette = palette;
  dc->realized = false;
  ++dc->selectCount;
  return previous;
}

// Returns the number of palette entries, or 0 when there is no dc or no palette selected.
UINT RealizePalette(HDC dc) {
  if (dc == nullptr || dc->palette == nullptr) return 0;
  dc->realized = true;
  ++dc->realizeCount;
  return static_cast<UINT>(dc->palette->entries.size());
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  if (palette == nullptr || start >= palette->entries.size()) return 0;
  const UINT available = static_cast<UINT>(palette->entries.size()) - start;
  // Clamped to what exists: 256 entries, start 250 and count 16 copy 6. With a null buffer the
  // count is returned and nothing is copied.
  const UINT copied = count < available ? count : available;
  if (entries != nullptr) std::memcpy(entries, &palette->entries[start], copied * sizeof(PALETTEENTRY));
  return copied;
}

// ---- TFont

void TFont::SetName(const AnsiString& name) {
  // Each setter stores the value before calling Changed, so anything that reacts already sees the
  // new value.
  name_ = name;
  Changed();
}
void TFont::SetHeight(int height) {
  height_ = height;
  Changed();
}
void TFont::SetCharset(int charset) {
  charset_ = charset;
  Changed();
}
void TFont::SetColor(TColor color) {
  color_ = color;
  Changed();
}
void TFont::SetStyle(int style) {
  style_ = style;
  Changed();
}

// ---- TCanvas

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

void TCanvas::BeginPaint(QPainter* painter) {
  painter_ = painter;
  // Every paint gets a fresh device context, with the default palette.
  dc_.palette = nullptr;
  dc_.realized = false;
}

void TCanvas::EndPaint() { painter_ = nullptr; }

void TCanvas::FillRect(const TRect& rect) {
  // Right and Bottom are exclusive: Left 0 and Right 10 give a width of 10. Empty or inverted
  // rectangles draw nothing.
  if (painter_ == nullptr || rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  painter_->fillRect(QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top),
                     ToQColor(brush_.Color()));
}

// ---- TBitmap

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromResourceName(HINSTANCE /*instance*/, const AnsiString& name) {
  const auto bytes = internal::LoadResource(name.bytes());
  if (!bytes) throw EResNotFound(AnsiString("resource " + name.bytes() + " not found"));
  LoadFromBytes(*bytes, name);
}

void TBitmap::LoadFromBytes(const std::string& bytes, const AnsiString& what) {
  const auto fail = [&](const char* why) {
    throw EResNotFound(AnsiString("bitmap " + what.bytes() + ": " + why));
  };
  // A 14-byte file header plus a header of at least 40 bytes; the width is at 18, the height at
  // 22, the bit count at 28, compression at 30 and the colours used at 46.
  if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') fail("not a bitmap");
  const std::uint32_t headerSize = ReadLittle(bytes, 14, 4);
  if (headerSize < 40 || 14 + headerSize > bytes.size()) fail("unknown header");
  const auto width = static_cast<std::int32_t>(ReadLittle(bytes, 18, 4));
  const auto height = static_cast<std::int32_t>(ReadLittle(bytes, 22, 4));
  const std::uint32_t bitCount = ReadLittle(bytes, 28, 2);
  const std::uint32_t compression = ReadLittle(bytes, 30, 4);
  std::uint32_t colours = ReadLittle(bytes, 46, 4);
  if (compression != 0) fail("compressed bitmaps are not supported");
  // A count of 0 at 8 bits or fewer means a full table: 8 bits give 256 colours and 4 bits give
  // 16. Above 8 bits there is no table.
  if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
  if (bitCount > 8) colours = 0;
  const std::size_t table = 14 + headerSize;
  if (colours > 256 || table + 4 * colours > bytes.size()) fail("colour table cut short");
  LogicalPalette palette;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const std::size_t at = table + 4 * i;
    // Table entries are stored blue, green, red, reserved; they are reordered to red, green, blue
    // with flags 0.
    palette.entries.push_back({static_cast<BYTE>(bytes[at + 2]), static_cast<BYTE>(bytes[at + 1]),
                               static_cast<BYTE>(bytes[at]), 0});
  }
  // Fields are assigned only after every check has passed, so a failed load leaves the bitmap
  // unchanged.
  width_ = width;
  // A negative height marks a top-down bitmap; only its magnitude is kept.
  height_ = height < 0 ? -height : height;
  bitCount_ = static_cast<int>(bitCount);
  palette_ = std::move(palette);
}

}  // namespace vcl
