// Joining the numbered volumes of a split package into the temporary archive.
#include "engine/join_volumes.h"

#include <array>
#include <memory>

#include "engine/installer.h"
#include "engine/messages.h"
#include "engine/stage_texts.h"
#include "engine/text_buffer.h"
#include "win32/codepage.h"
#include "win32/kernel.h"

namespace engine {
namespace {

constexpr std::size_t kCopyBlockSize = 4096;

// The one copy block of the joining: no allocation per block, none per volume.
std::array<char, kCopyBlockSize> CopyBlock;

}  // namespace

std::optional<std::string> AppendVolume(win32::Stream& archive, const std::string& archivePath,
                                        const std::string& volumePath, const std::function<bool()>& stop) {
  auto opened = win32::Stream::Open(volumePath, "rb");
  if (!opened) return VolumeReadMessage(volumePath, opened.error().reason);
  win32::Stream& volume = **opened;

  // The size is measured once, and fixes the number of blocks to copy.
  std::int64_t size = -1;
  if (volume.Seek(0, SEEK_END)) size = volume.Tell();
  if (size < 0 || !volume.Seek(0, SEEK_SET)) return VolumeReadMessage(volumePath, volume.error().reason);
  std::int64_t remaining = size;
  for (std::int64_t block = (size + 4095) / 4096; block > 0; --block) {
    if (stop && stop()) return std::string();
    const std::size_t wanted = remaining < static_cast<std::int64_t>(kCopyBlockSize)
                                   ? static_cast<std::size_t>(remaining)
                                   : kCopyBlockSize;
    const std::size_t got = volume.Read(CopyBlock.data(), kCopyBlockSize);
    if (got != wanted) {
      // A volume that shrank or failed while being read would give the archiver a
      // corrupted archive.
      const std::string reason = volume.failed() ? volume.error().reason
                                                 : std::string("読み込み中にファイルが変わりました");
      return VolumeReadMessage(volumePath, reason);
    }
    if (archive.Write(CopyBlock.data(), got) != got) {
      return TemporaryArchiveMessage(archivePath, archive.error().reason);
    }
    remaining -= static_cast<std::int64_t>(got);
  }
  volume.Close();
  return std::nullopt;
}

bool JoinVolumes(InstallState& state, InstallerScreen& screen) {
  screen.ShowStatus(win32::Ansi("ファイルの結合中です ..."));

  char tempDir[MAX_PATH];
  const DWORD tempLength = GetTempPathA(sizeof tempDir, tempDir);
  if (tempLength == 0 || tempLength >= sizeof tempDir ||
      !BuildTemporaryArchivePath(state.ArchivePath, std::string_view(tempDir, tempLength))) {
    screen.ShowError(PathTooLongMessage(std::string_view(tempDir, tempLength)));
    return false;
  }
  const std::string archivePath(TextOf(state.ArchivePath));

  // Whatever lies at the archive's place (a file left by an earlier run, or a link
  // planted there) is removed, and the archive is made anew: the joining never
  // writes through a link into the file it points to.
  DeleteFileA(state.ArchivePath);
  auto opened = win32::Stream::Open(archivePath, "wbx");
  if (!opened) {
    screen.ShowError(TemporaryArchiveMessage(archivePath, opened.error().reason));
    return false;
  }
  std::unique_ptr<win32::Stream> archive = std::move(*opened);
  // From here on the partial archive is removed on every way out but success.
  const auto abandon = [&](const std::string& message) {
    archive->Close();
    DeleteFileA(state.ArchivePath);
    if (!message.empty()) screen.ShowError(message);
    return false;
  };

  char volumeName[MAX_PATH];
  for (std::int32_t i = 1; i <= state.VolumeCount; ++i) {
    if (!BuildVolumeName(volumeName, TextOf(state.SourceDir), TextOf(state.PackageName), i)) {
      return abandon(PathTooLongMessage(TextOf(state.SourceDir)));
    }
    while (!FileExists(volumeName)) {
      char prompt[kPromptTextSize];
      BuildVolumePrompt(prompt, i);
      if (!screen.AskForVolume(prompt)) return abandon({});
    }
    // A volume may be as large as a CD: the end of the program is looked for
    // while it is copied, and the partial archive goes as on a cancel.
    const auto ending = [&screen] { return screen.ProgramEnding(); };
    if (auto failure = AppendVolume(*archive, archivePath, volumeName, ending)) return abandon(*failure);
  }

  if (!archive->Close()) {
    const std::string reason = archive->error().reason;
    DeleteFileA(state.ArchivePath);
    screen.ShowError(TemporaryArchiveMessage(archivePath, reason));
    return false;
  }
  screen.HideStatus();
  return true;
}

}  // namespace engine
