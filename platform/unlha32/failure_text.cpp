#include "unlha32/observer.h"

#include "unlha32/entry_name.h"

namespace unlha32 {

std::string FailureText(const Failure& failure) {
  // Paths and names without spaces cannot be wrapped: shortened in the middle,
  // they keep the box a dialog's width.
  std::string text = "アーカイブを展開できませんでした。\n\nアーカイブ: " +
                     ShortenInTheMiddle(failure.archive, kShownColumns) + "\n";
  if (!failure.entry.empty()) {
    text += "ファイル: " + ShortenInTheMiddle(failure.entry, kShownColumns) + "\n";
  }
  text += "理由: " + failure.reason;
  return text;
}

}  // namespace unlha32
