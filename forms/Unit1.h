// Unit1: the backdrop, TForm1, the main window; it holds the installation state.
#pragma once

#include <memory>

#include "engine/installer.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"

// The installation state (engine::InstallState: SourceDir, TargetDir, PackageName,
// ArchivePath, VolumeCount) is the form's own, all zero when it is created.
class TForm1 : public vcl::TForm, public engine::InstallState {
 public:
  explicit TForm1(vcl::TComponent* Owner);
  ~TForm1() override;

  std::unique_ptr<vcl::TBitmap> PaletteBitmap;  // only its palette is used

  void FormCreate(vcl::TObject* Sender);
  void FormPaint(vcl::TObject* Sender);
  void FormDestroy(vcl::TObject* Sender);
  void FormActivate(vcl::TObject* Sender);

  // The installation and its stages, run by the engine (engine/installer.h) on
  // this form's state, with the dialogs as its screen.
  void RunInstall();
  bool JoinVolumes();
  bool ExtractArchive();
  void RegisterStartMenuGroup();

 private:
  // The installation starts on the first activation only, including when that
  // activation was abandoned by an error.
  bool installStarted_ = false;
};

extern TForm1* Form1;
