// The archiver's progress window, on the offscreen platform: owned by the given
// window, centred, showing the entry and the share done, and stopping cleanly when
// its "キャンセル" button is pressed.
#include <gtest/gtest.h>

#include <filesystem>

#include "lzh_media.h"
#include "support/temp_home.h"
#include "unlha32/unlha32.h"
#include "unlha32/window_ui.h"
#include "vcl/application.h"
#include "vcl/comctrls.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"
#include "vcl/windows.h"
#include "win32/codepage.h"
#include "win32/prefix.h"

namespace {

using namespace unlha32_test;

// The progress window among the components the owner form owns, or nullptr.
vcl::TForm* ProgressWindowOf(vcl::TForm& owner) {
  for (int i = 0; i < owner.ComponentCount(); ++i) {
    if (owner.Components(i)->Name() == vcl::AnsiString("UnlhaProgress")) {
      return dynamic_cast<vcl::TForm*>(owner.Components(i));
    }
  }
  return nullptr;
}

template <class T>
T* Part(vcl::TForm& window, const char* name) {
  return dynamic_cast<T*>(window.FindComponent(name));
}

// The Qt application behind the form library goes when the tests are done, as it
// goes at the end of the installer.
class FormLibraryEnvironment : public testing::Environment {
 public:
  void TearDown() override { vcl::DoneApplication(); }
};
const testing::Environment* const kFormLibrary =
    testing::AddGlobalTestEnvironment(new FormLibraryEnvironment);

class ProgressWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(win32::EnsurePrefix().ok()); }
  void SetUp() override {
    owner = new vcl::TForm(vcl::Application, vcl::CreateNew);
    owner->SetCaption(vcl::Ansi("セットアップ"));
    owner->Show();
  }
  void TearDown() override { vcl::Free(owner); }
  vcl::TForm* owner = nullptr;
};

TEST_F(ProgressWindowTest, ShowsTheEntryAndTheShareDoneCentredOverItsOwner) {
  auto observer = unlha32::MakeProgressWindow(owner->Handle());
  ASSERT_TRUE(observer->Begin(2, 1000));
  vcl::TForm* window = ProgressWindowOf(*owner);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->Visible());
  EXPECT_EQ(window->Caption(), vcl::Ansi("セットアップ"));
  EXPECT_EQ(window->BorderStyle(), vcl::bsDialog);
  EXPECT_EQ(window->Left(), (vcl::GetSystemMetrics(vcl::SM_CXSCREEN) - window->Width()) / 2);
  EXPECT_EQ(window->Top(), (vcl::GetSystemMetrics(vcl::SM_CYSCREEN) - window->Height()) / 2);
  ASSERT_TRUE(observer->Progress("ﾃﾞｰﾀ\\ソ表.txt", 1, 500));
  EXPECT_EQ(Part<vcl::TLabel>(*window, "FileLabel")->Caption(),
            vcl::AnsiString(*win32::Utf8ToCp932("ﾃﾞｰﾀ\\ソ表.txt")));
  EXPECT_EQ(Part<vcl::TLabel>(*window, "CountLabel")->Caption(), vcl::AnsiString("1 / 2"));
  auto* bar = Part<vcl::TProgressBar>(*window, "ProgressBar");
  EXPECT_EQ(bar->Position() * 2, bar->Max());
  auto* cancel = Part<vcl::TButton>(*window, "CancelButton");
  EXPECT_EQ(cancel->Caption(), vcl::Ansi("キャンセル"));
  EXPECT_TRUE(cancel->Cancel());
  cancel->Click();
  EXPECT_FALSE(observer->Progress("ﾃﾞｰﾀ\\ソ表.txt", 1, 600));
  observer->End();
  EXPECT_EQ(ProgressWindowOf(*owner), nullptr);
}

TEST_F(ProgressWindowTest, UnlhaShowsItAndTakesItAwayAgain) {
  const std::string work = testing_support::MakeTempDir("window");
  const std::string source = work + "/source";
  const auto names = MakeSampleTree(source);
  MakeJlhaArchive(source, names, "2o5", work + "/P.LZH");
  RecordingUi reporter;
  unlha32::UnlhaSetUiForTesting(nullptr, &reporter);
  EXPECT_EQ(Unlha(owner->Handle(), ExtractCommand(WindowsPath(work + "/P.LZH"), WindowsPath(work + "/out")).c_str(),
                  nullptr, 0),
            0);
  unlha32::UnlhaSetUiForTesting(nullptr, nullptr);
  EXPECT_EQ(CompareTrees(source, work + "/out"), "");
  EXPECT_EQ(ProgressWindowOf(*owner), nullptr);
  EXPECT_TRUE(reporter.failures.empty());
}

// The real window, stopped when it hears of the work the second time (at the
// latest, when every entry has been decoded and nothing is in place yet): its
// "キャンセル" button pressed, or the window closed by the desktop (Alt+F4), or the
// program told to end.
enum class Stop { kButton, kCloseRequest, kProgramEnd };

class StopOnSecondReport : public unlha32::ExtractionObserver {
 public:
  StopOnSecondReport(vcl::TForm& owner, Stop how)
      : owner_(owner), how_(how), window_(unlha32::MakeProgressWindow(owner.Handle())) {}
  bool Begin(std::uint64_t files, std::uint64_t total) override {
    return window_->Begin(files, total);
  }
  bool Progress(const std::string& name, std::uint64_t filesDone, std::uint64_t done) override {
    if (++reports_ == 2) {
      vcl::TForm& window = *ProgressWindowOf(owner_);
      switch (how_) {
        case Stop::kButton: Part<vcl::TButton>(window, "CancelButton")->Click(); break;
        case Stop::kCloseRequest: window.Close(); break;
        case Stop::kProgramEnd: vcl::Application->Terminate(); break;
      }
      stopped_ = true;
    }
    return window_->Progress(name, filesDone, done);
  }
  void End() override { window_->End(); }
  bool stopped_ = false;

 private:
  vcl::TForm& owner_;
  Stop how_;
  std::unique_ptr<unlha32::ExtractionObserver> window_;
  int reports_ = 0;
};

TEST_F(ProgressWindowTest, EveryWayOfStoppingEndsTheExtractionCleanly) {
  const struct {
    const char* name;
    Stop how;
    bool told;  // whether the archiver's box says that the extraction was cancelled
  } cases[] = {
      {"the button", Stop::kButton, true},
      {"a close request", Stop::kCloseRequest, true},
      {"the end of the program", Stop::kProgramEnd, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string work = testing_support::MakeTempDir("window-cancel");
    const std::string source = work + "/source";
    const auto names = MakeSampleTree(source);
    MakeJlhaArchive(source, names, "2o5", work + "/P.LZH");
    StopOnSecondReport observer(*owner, c.how);
    RecordingUi reporter;
    unlha32::UnlhaSetUiForTesting(&observer, &reporter);
    EXPECT_EQ(Unlha(owner->Handle(), ExtractCommand(WindowsPath(work + "/P.LZH"), WindowsPath(work + "/out")).c_str(),
                    nullptr, 0),
              ERROR_USER_CANCEL);
    unlha32::UnlhaSetUiForTesting(nullptr, nullptr);
    vcl::Application->ClearTerminatedForTesting();
    EXPECT_TRUE(observer.stopped_);
    ASSERT_EQ(reporter.failures.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_NE(unlha32::FailureText(reporter.failures[0]).find("取り消されました"), std::string::npos);
    }
    EXPECT_EQ(ProgressWindowOf(*owner), nullptr);
    EXPECT_TRUE(TempFilesBelow(work).empty());
    // Nothing stays, not even the destination folder the extraction made.
    EXPECT_FALSE(std::filesystem::exists(work + "/out"));
  }
}

}  // namespace
