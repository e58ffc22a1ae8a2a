#include "unlha32/window_ui.h"

#include <chrono>

#include "unlha32/entry_name.h"
#include "vcl/application.h"
#include "vcl/comctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"
#include "vcl/windows.h"
#include "win32/codepage.h"

namespace unlha32 {
namespace {

using Clock = std::chrono::steady_clock;

// The window is repainted at most this often, whatever happens, so that an
// archive of many small files is not slowed down by repainting.
constexpr auto kPaintInterval = std::chrono::milliseconds(40);
// The bar's scale: byte counts do not fit in its int range.
constexpr int kBarSteps = 10000;

// UTF-8 to CP932 for display: a character CP932 cannot hold becomes "?".
vcl::AnsiString ForDisplay(const std::string& utf8) {
  return vcl::AnsiString(win32::Utf8ToCp932Lossy(utf8, '?'));
}

// The progress window: the entry being extracted, the files done of the total, a
// bar over the archive's total size and a "キャンセル" button. It is owned by the
// caller's form, centred, and kept painted and answering by handling the waiting
// events each time the extraction reports, while the work itself runs on threads
// of its own.
class ProgressWindow : public ExtractionObserver {
 public:
  explicit ProgressWindow(HWND owner) : owner_(owner) {}
  ~ProgressWindow() override { Close(); }

  bool Begin(std::uint64_t totalFiles, std::uint64_t totalBytes) override {
    totalFiles_ = totalFiles;
    totalBytes_ = totalBytes;
    Build();
    ShowCount(0);
    window_->Show();
    window_->Update();
    vcl::Application->ProcessMessages();
    lastPaint_ = Clock::now();
    return !Stopped();
  }

  bool Progress(const std::string& entryName, std::uint64_t filesDone,
                std::uint64_t bytesDone) override {
    // The first entry is shown at once, so that the label is never left empty;
    // after that the window shows what is current at each repaint.
    const bool first = shownEntry_.empty();
    if (!first && Clock::now() - lastPaint_ < kPaintInterval) {
      vcl::Application->ProcessMessages();
      return !Stopped();
    }
    if (entryName != shownEntry_) {
      shownEntry_ = entryName;
      file_->SetCaption(ForDisplay(ShortenInTheMiddle(entryName, kShownColumns)));
    }
    ShowCount(filesDone);
    bar_->SetPosition(totalBytes_ == 0
                          ? kBarSteps
                          : static_cast<int>(static_cast<long double>(bytesDone) * kBarSteps /
                                             static_cast<long double>(totalBytes_)));
    vcl::Application->ProcessMessages();
    lastPaint_ = Clock::now();
    return !Stopped();
  }

  void End() override { Close(); }

 private:
  // The program told to end (by a handler of the events handled here) stops the
  // work as a cancel does.
  bool Stopped() {
    if (vcl::Application->Terminated()) cancelled_ = true;
    return cancelled_;
  }

  void ShowCount(std::uint64_t filesDone) {
    count_->SetCaption(vcl::AnsiString(std::to_string(filesDone) + " / " +
                                       std::to_string(totalFiles_)));
  }

  void Build() {
    window_ = new vcl::TForm(vcl::FormFromHandle(owner_), vcl::CreateNew);
    window_->SetName("UnlhaProgress");
    window_->SetCaption(vcl::Ansi(kCaption));
    window_->SetBorderStyle(vcl::bsDialog);
    window_->SetBorderIcons(0);
    window_->SetPosition(vcl::poScreenCenter);
    window_->SetClientWidth(360);
    window_->SetClientHeight(112);
    // A window hidden by the desktop (there is no close box) stops the work too.
    window_->OnHide = [this](vcl::TObject*) {
      if (!closing_) cancelled_ = true;
    };
    auto* title = new vcl::TLabel(window_);
    title->SetParent(window_);
    title->SetBounds(12, 10, 236, 14);
    title->SetCaption(vcl::Ansi("ファイルを展開しています..."));
    count_ = new vcl::TLabel(window_);
    count_->SetName("CountLabel");
    count_->SetParent(window_);
    count_->SetAutoSize(false);
    count_->SetAlignment(vcl::taRightJustify);
    count_->SetBounds(248, 10, 100, 14);
    file_ = new vcl::TLabel(window_);
    file_->SetName("FileLabel");
    file_->SetParent(window_);
    file_->SetAutoSize(false);
    file_->SetBounds(12, 30, 336, 14);
    bar_ = new vcl::TProgressBar(window_);
    bar_->SetName("ProgressBar");
    bar_->SetParent(window_);
    bar_->SetBounds(12, 50, 336, 16);
    bar_->SetMax(kBarSteps);
    auto* cancel = new vcl::TButton(window_);
    cancel->SetName("CancelButton");
    cancel->SetParent(window_);
    cancel->SetBounds(140, 78, 80, 25);
    cancel->SetCaption(vcl::Ansi("キャンセル"));
    cancel->SetCancel(true);
    cancel->OnClick = [this](vcl::TObject*) { cancelled_ = true; };
  }

  void Close() {
    if (window_ == nullptr) return;
    closing_ = true;
    window_->Hide();
    vcl::Free(window_);
    window_ = nullptr;
  }

  HWND owner_;
  vcl::TForm* window_ = nullptr;
  vcl::TLabel* file_ = nullptr;
  vcl::TLabel* count_ = nullptr;
  vcl::TProgressBar* bar_ = nullptr;
  std::uint64_t totalFiles_ = 0;
  std::uint64_t totalBytes_ = 0;
  std::string shownEntry_;
  Clock::time_point lastPaint_;
  bool cancelled_ = false;
  bool closing_ = false;
};

// The archiver's message box: the stop icon and OK, modal to the active form.
class MessageBoxReporter : public FailureReporter {
 public:
  void Report(const Failure& failure) override {
    vcl::Application->MessageBox(ForDisplay(FailureText(failure)), vcl::Ansi(kCaption),
                                 vcl::MB_OK | vcl::MB_ICONSTOP);
  }
};

}  // namespace

std::unique_ptr<ExtractionObserver> MakeProgressWindow(HWND owner) {
  return std::make_unique<ProgressWindow>(owner);
}

std::unique_ptr<FailureReporter> MakeMessageBoxReporter(HWND) {
  return std::make_unique<MessageBoxReporter>();
}

bool ProgramEnding() { return vcl::Application->Terminated(); }

}  // namespace unlha32
