// Handing the archive to the archiver.
#include "engine/installer.h"
#include "engine/messages.h"
#include "engine/stage_texts.h"
#include "engine/text_buffer.h"
#include "win32/kernel.h"

namespace engine {

bool ExtractArchive(InstallState& state, InstallerScreen& screen) {
  if (state.VolumeCount == 0 &&
      !BuildSingleArchivePath(state.ArchivePath, TextOf(state.SourceDir), TextOf(state.PackageName))) {
    screen.ShowError(PathTooLongMessage(TextOf(state.SourceDir)));
    return false;
  }
  const bool temporary = state.VolumeCount > 0;
  const auto finish = [&](bool extracted) {
    // The joined archive is ours: it goes whatever the outcome. The single archive
    // on the medium is never touched.
    if (temporary) DeleteFileA(state.ArchivePath);
    return extracted;
  };

  char destination[kDestinationArgumentSize];
  char command[kCommandTextSize];
  if (!BuildDestinationArgument(destination, TextOf(state.TargetDir)) ||
      !BuildCommandText(command, TextOf(state.ArchivePath), TextOf(destination))) {
    screen.ShowError(PathTooLongMessage(TextOf(state.TargetDir)));
    return finish(false);
  }

  // The archiver shows its own progress and reports its own failures.
  return finish(screen.RunArchiver(command) == 0);
}

}  // namespace engine
