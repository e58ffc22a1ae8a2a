// A form class of the kind the program has, built from the test resource
// TTESTFORM: a group box with an edit box and a check box, OK (Default, result 1,
// first in the tab order) and ｷｬﾝｾﾙ (Cancel, result 2).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qt_driver.h"
#include "vcl/application.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

// A form owned by a test, freed as the form library frees forms.
struct FormDeleter {
  void operator()(vcl::TForm* form) const { vcl::Free(form); }
};
template <class T>
using FormPtr = std::unique_ptr<T, FormDeleter>;

// Tests of real windows: the application is started, and every window a test
// opened must be gone at its end, also when the test ended the application.
class WindowTest : public testing::Test {
 protected:
  void SetUp() override { vcl::Application->Initialize(); }
  void TearDown() override {
    vcl::Application->ClearTerminatedForTesting();
    vcl_testing::Pump();
    EXPECT_EQ(vcl_testing::VisibleTopLevels(), 0) << "a window was left open";
  }
};

class TTestForm : public vcl::TForm {
 public:
  explicit TTestForm(vcl::TComponent* owner) : vcl::TForm(owner) {
    LoadDescription("TTESTFORM",
                    vcl::FormBindings()
                        .Handler("FormShow", [this](vcl::TObject*) { ++shows; })
                        .Handler("FormActivate", [this](vcl::TObject*) {
                          ++activations;
                          if (onActivate) onActivate();
                        })
                        .Handler("OkClick", [this](vcl::TObject*) { ++okClicks; })
                        .Component("Box", Box)
                        .Component("Name", Name)
                        .Component("Tick", Tick)
                        .Component("Ok", Ok)
                        .Component("Cancel", Cancel));
  }

  vcl::TGroupBox* Box = nullptr;
  vcl::TEdit* Name = nullptr;
  vcl::TCheckBox* Tick = nullptr;
  vcl::TButton* Ok = nullptr;
  vcl::TButton* Cancel = nullptr;
  int shows = 0;
  int activations = 0;
  int okClicks = 0;
  std::function<void()> onActivate;
};
