/*
 * The full-screen backdrop, holding the installation state it inherits from engine::InstallState.
 * Creation sizes it to the screen, loads the palette bitmap and reads Setup.dat into that state.
 * Painting draws a gradient in that palette, and the first activation runs the installation, then
 * closes the form. Each stage method hands this form and a fresh FormScreen over it to the engine.
 */
#include "forms/Unit1.h"

#include "forms/form_screen.h"
#include "vcl/application.h"
#include "vcl/exception.h"
#include "vcl/windows.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(vcl::TComponent* Owner) : vcl::TForm(Owner) {
  LoadDescription("TFORM1", vcl::FormBindings()
                                .Handler("FormCreate", [this](vcl::TObject* s) { FormCreate(s); })
                                .Handler("FormPaint", [this](vcl::TObject* s) { FormPaint(s); })
                                .Handler("FormDestroy", [this](vcl::TObject* s) { FormDestroy(s); })
                                .Handler("FormActivate", [this](vcl::TObject* s) { FormActivate(s); }));
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(vcl::TObject* /*Sender*/) {
  SetLeft(0);
  SetTop(0);
  SetWidth(vcl::GetSystemMetrics(vcl::SM_CXSCREEN));
  SetHeight(vcl::GetSystemMetrics(vcl::SM_CYSCREEN));
  PaletteBitmap = std::make_unique<vcl::TBitmap>();
  PaletteBitmap->LoadFromResourceName(vcl::HInstance, "PAL");
  engine::LoadSetupDescription(*this, "Setup.dat");
}

void TForm1::FormPaint(vcl::TObject* /*Sender*/) {
  vcl::HDC dc = Canvas()->Handle();
  // A paint before FormCreate or after FormDestroy finds no bitmap and selects no palette.
  vcl::SelectPalette(dc, PaletteBitmap != nullptr ? PaletteBitmap->Palette() : nullptr, FALSE);
  vcl::RealizePalette(dc);
  for (int i = 0; i < 200; ++i) {
    const int height = ClientHeight();
    const int width = ClientWidth();
    // Each band starts where the last ended: with a height of 480, band 1 covers rows 2 and 3,
    // since 480/200 rounds down to 2 and 960/200 to 4.
    const vcl::TRect band = vcl::Rect(0, height * i / 200, width, height * (i + 1) / 200);
    // 0x02 marks a palette-relative colour; 257*i adds i to red and to green, so blue stays 0xFF
    // while both rise from 0 at i=0 to 0xC7 at i=199.
    Canvas()->Brush()->SetColor(0x02FF0000 + 257 * i);
    Canvas()->FillRect(band);
  }
}

void TForm1::FormDestroy(vcl::TObject* /*Sender*/) { PaletteBitmap.reset(); }

void TForm1::FormActivate(vcl::TObject* /*Sender*/) {
  // The backdrop is activated again each time a dialog closes; only the first
  // activation installs.
  if (installStarted_) return;
  installStarted_ = true;
  FormScreen screen(*this);
  try {
    engine::RunInstallation(*this, screen);
  } catch (const vcl::Exception& error) {
    // Reported as every handler's error is; the backdrop, which has no close box,
    // still closes, so the program ends instead of covering the screen.
    vcl::Application->ShowException(&error);
  }
  Close();
}

void TForm1::RunInstall() {
  FormScreen screen(*this);
  engine::RunInstall(*this, screen);
}

bool TForm1::JoinVolumes() {
  FormScreen screen(*this);
  return engine::JoinVolumes(*this, screen);
}

bool TForm1::ExtractArchive() {
  FormScreen screen(*this);
  return engine::ExtractArchive(*this, screen);
}

void TForm1::RegisterStartMenuGroup() {
  FormScreen screen(*this);
  engine::RegisterStartMenuGroup(*this, screen);
}
