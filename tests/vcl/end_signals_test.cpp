// SIGTERM and SIGINT, raised in this process while the application waits in a
// loop of its own, end the application as a cancel does; a second one ends the
// process at once.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QWidget>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qt_driver.h"
#include "test_form.h"
#include "vcl/application.h"
#include "vcl/shlobj.h"
#include "vcl/windows.h"
#include "win32/codepage.h"

namespace {

using vcl_testing::Pump;
using vcl_testing::WhenModal;

class EndSignals : public WindowTest {};

const struct {
  const char* name;
  int number;
} kSignals[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};

// Each enters one kind of loop the installer waits in, calls signal once the
// loop waits, and says how the loop ended.
struct Waiting {
  const char* what;
  std::function<std::string(const std::function<void()>& signal)> run;
  std::string cancelled;
};

void WhenWaiting(const std::function<void()>& signal) {
  WhenModal([signal](QWidget*) { signal(); });
}

std::string MessageBoxAnswer(UINT flags) {
  return "answer " + std::to_string(vcl::Application->MessageBox(vcl::Ansi("本文"), vcl::Ansi("題"), flags));
}

TEST_F(EndSignals, EachSignalEndsTheLoopTheApplicationWaitsIn) {
  const Waiting loops[] = {
      {"a modal form",
       [](const std::function<void()>& signal) {
         FormPtr<TTestForm> form(new TTestForm(nullptr));
         WhenWaiting(signal);
         return "modal result " + std::to_string(form->ShowModal());
       },
       "modal result 2"},
      {"a message box with OK only",
       [](const std::function<void()>& signal) {
         WhenWaiting(signal);
         return MessageBoxAnswer(vcl::MB_OK | vcl::MB_ICONSTOP);
       },
       "answer 1"},
      {"a message box with OK and cancel",
       [](const std::function<void()>& signal) {
         WhenWaiting(signal);
         return MessageBoxAnswer(vcl::MB_OKCANCEL);
       },
       "answer 2"},
      {"the folder browser",
       [](const std::function<void()>& signal) {
         WhenWaiting(signal);
         vcl::BROWSEINFOA info{};
         return std::string(vcl::SHBrowseForFolderA(&info) == nullptr ? "no folder" : "a folder");
       },
       "no folder"},
      {"a message box over a modal form",
       [](const std::function<void()>& signal) {
         FormPtr<TTestForm> form(new TTestForm(nullptr));
         std::string answer;
         WhenModal([&](QWidget*) { answer = MessageBoxAnswer(vcl::MB_YESNO); });
         WhenWaiting(signal);
         const int result = form->ShowModal();
         return answer + ", modal result " + std::to_string(result);
       },
       "answer 7, modal result 2"},
  };
  for (const auto& signal : kSignals) {
    for (const Waiting& loop : loops) {
      SCOPED_TRACE(std::string(signal.name) + " in " + loop.what);
      const int number = signal.number;
      EXPECT_EQ(loop.run([number] { std::raise(number); }), loop.cancelled);
      EXPECT_TRUE(vcl::Application->Terminated());
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      vcl::Application->ClearTerminatedForTesting();
    }
  }
}

TEST_F(EndSignals, OnceEndingNoDialogOpens) {
  vcl::Application->Terminate();
  // Should one open after all, it is closed so that the test ends, and counted.
  int opened = 0;
  const auto closeIfOpened = [&] {
    WhenModal([&](QWidget* w) {
      ++opened;
      w->close();
    });
  };
  closeIfOpened();
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  EXPECT_EQ(form->ShowModal(), vcl::mrCancel);
  EXPECT_EQ(form->shows, 0);
  EXPECT_EQ(vcl::Application->MessageBox(vcl::Ansi("本文"), vcl::Ansi("題"), vcl::MB_YESNO), vcl::IDNO);
  EXPECT_EQ(vcl::Application->MessageBox(vcl::Ansi("本文"), vcl::Ansi("題"), vcl::MB_OK), vcl::IDOK);
  vcl::BROWSEINFOA info{};
  EXPECT_EQ(vcl::SHBrowseForFolderA(&info), nullptr);
  Pump(50);
  EXPECT_EQ(opened, 0);
}

TEST_F(EndSignals, TheFirstSignalLeavesTheDefaultActionForTheNext) {
  for (const auto& signal : kSignals) {
    SCOPED_TRACE(signal.name);
    std::raise(signal.number);
    Pump(50);
    EXPECT_TRUE(vcl::Application->Terminated());
    for (const auto& other : kSignals) {
      struct sigaction now {};
      sigaction(other.number, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << other.name;
    }
    vcl::Application->ClearTerminatedForTesting();
  }
}

TEST_F(EndSignals, ASecondSignalWhileEndingEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& first : kSignals) {
    for (const auto& second : kSignals) {
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      EXPECT_EXIT(
          {
            // The orderly end is under way but has not finished: the second
            // signal must not wait for it.
            std::raise(first.number);
            Pump(50);
            if (!vcl::Application->Terminated()) std::_Exit(3);
            std::raise(second.number);
            std::_Exit(4);
          },
          testing::KilledBySignal(second.number), "");
    }
  }
}

TEST_F(EndSignals, ASignalIgnoredWhenTheProgramStartedStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A shell starts a background job with SIGINT ignored; the job's Ctrl+C is not
  // meant for it. The Qt application is made anew so that it meets that state.
  EXPECT_EXIT(
      {
        vcl::DoneApplication();
        std::signal(SIGINT, SIG_IGN);
        vcl::Application->Initialize();
        std::raise(SIGINT);
        Pump(50);
        if (vcl::Application->Terminated()) std::_Exit(3);
        std::raise(SIGTERM);
        Pump(50);
        std::_Exit(vcl::Application->Terminated() ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
