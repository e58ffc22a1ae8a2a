// Forms on the offscreen platform: modal results, keys, tab order, activation,
// release, placement and painting, through the public calls only.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

#include "qt_driver.h"
#include "test_form.h"
#include "vcl/application.h"
#include "vcl/comctrls.h"
#include "vcl/graphics.h"
#include "vcl/shlobj.h"
#include "vcl/windows.h"
#include "win32/codepage.h"

namespace {

using vcl_testing::ClickButton;
using vcl_testing::Focused;
using vcl_testing::PressKey;
using vcl_testing::Pump;
using vcl_testing::WhenModal;

// Every test below runs through the public form calls and drives modal loops by registering
// actions with WhenModal before entering the loop.
class Forms : public WindowTest {};

// The test form's description must produce the caption, sizes, parents, text and font asserted
// here before the form is ever shown.
TEST_F(Forms, DescriptionBuildsComponentsOnTheirParents) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  EXPECT_EQ(form->Caption(), vcl::Ansi("テストフォーム"));
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 120);
  EXPECT_EQ(form->Name->Parent(), form->Box);
  EXPECT_EQ(form->Ok->Parent(), form.get());
  EXPECT_EQ(form->Name->Text(), vcl::AnsiString("it's"));
  EXPECT_EQ(form->Tick->Caption(), vcl::Ansi("ﾁｪｯｸ"));
  EXPECT_EQ(form->Name->Left(), 8);
  EXPECT_EQ(form->Name->Top(), 20);
  EXPECT_EQ(form->Name->Width(), 150);
  EXPECT_TRUE(form->Ok->Default());
  EXPECT_TRUE(form->Cancel->Cancel());
  EXPECT_EQ(form->Cancel->ModalResult(), vcl::mrCancel);
  EXPECT_EQ(form->Font()->Name(), vcl::Ansi("ＭＳ Ｐゴシック"));
  EXPECT_FALSE(form->Visible());
  // The font without its own installation maps to the IPA stand-in.
  EXPECT_EQ(form->WidgetForTesting()->font().family(), QString("IPAPGothic"));
  // The font's size is asserted in pixels, not points.
  EXPECT_EQ(form->WidgetForTesting()->font().pixelSize(), 12);
  EXPECT_EQ(form->Name->WidgetForTesting()->font().family(), QString("IPAPGothic"));
}

// A way of ending a modal loop: act runs on the window once the loop waits, and expected is the
// modal result, 1 for OK and 2 for the cancel result.
struct ModalCase {
  const char* what;
  std::function<void(QWidget*)> act;
  int expected;
};

TEST_F(Forms, ModalResultsFollowKeysClicksAndCloseRequests) {
  const ModalCase cases[] = {
      {"Enter on the first control (OK)", [](QWidget* w) { PressKey(w, Qt::Key_Return); }, 1},
      {"keypad Enter", [](QWidget* w) { PressKey(w, Qt::Key_Enter); }, 1},
      {"Escape", [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, 2},
      {"Tab to the check box, then Enter presses Default",
       [](QWidget* w) {
         // Tab moves the focus onto the check box, which is not a button, so Enter falls through
         // to the Default button.
         PressKey(w, Qt::Key_Tab);
         PressKey(w, Qt::Key_Return);
       },
       1},
      {"Tab three times to ｷｬﾝｾﾙ, then Enter",
       [](QWidget* w) {
         // The tab order is OK, check box, edit, ｷｬﾝｾﾙ, so the third Tab lands on ｷｬﾝｾﾙ and Enter
         // presses that focused button.
         for (int i = 0; i < 3; ++i) PressKey(w, Qt::Key_Tab);
         PressKey(w, Qt::Key_Return);
       },
       2},
      {"Escape with the focus on OK", [](QWidget* w) { PressKey(w, Qt::Key_Escape); }, 2},
      {"click OK", [](QWidget* w) { ClickButton(w, "OK"); }, 1},
      {"click ｷｬﾝｾﾙ", [](QWidget* w) { ClickButton(w, QString::fromUtf8("ｷｬﾝｾﾙ")); }, 2},
      {"close request", [](QWidget* w) { w->close(); }, 2},
      {"end of the application", [](QWidget*) { vcl::Application->Terminate(); }, 2},
  };
  // Each case gets a fresh form; the termination flag is cleared after every case, because the
  // last case sets it and a set flag ends later loops at once.
  for (const ModalCase& c : cases) {
    FormPtr<TTestForm> form(new TTestForm(nullptr));
    WhenModal(c.act);
    EXPECT_EQ(form->ShowModal(), c.expected) << c.what;
    EXPECT_FALSE(form->Visible()) << c.what;
    EXPECT_EQ(form->ModalResult(), c.expected) << c.what;
    vcl::Application->ClearTerminatedForTesting();
  }
}

TEST_F(Forms, TabWalksTheTabOrderThroughTheGroupBox) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  std::vector<QWidget*> seen;
  WhenModal([&](QWidget* w) {
    // Five samples taken with a Tab after each: the fifth shows the order wrapping back to OK, and
    // the edit inside the group box is reached between the check box and ｷｬﾝｾﾙ.
    for (int i = 0; i < 5; ++i) {
      seen.push_back(Focused(w));
      PressKey(w, Qt::Key_Tab);
    }
    PressKey(w, Qt::Key_Escape);
  });
  form->ShowModal();
  const std::vector<QWidget*> expected = {form->Ok->WidgetForTesting(), form->Tick->WidgetForTesting(),
                                          form->Name->WidgetForTesting(), form->Cancel->WidgetForTesting(),
                                          form->Ok->WidgetForTesting()};
  EXPECT_EQ(seen, expected);
}

TEST_F(Forms, SetFocusBeforeShowingChoosesTheFirstFocus) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  // OnShow runs before the form becomes visible, so a focus set there decides which control has
  // the focus when the loop begins.
  form->OnShow = [&](vcl::TObject*) { form->Cancel->SetFocus(); };
  QWidget* first = nullptr;
  WhenModal([&](QWidget* w) {
    first = Focused(w);
    PressKey(w, Qt::Key_Return);  // the focused button, not the Default one
  });
  EXPECT_EQ(form->ShowModal(), 2);
  EXPECT_EQ(first, form->Cancel->WidgetForTesting());
}

TEST_F(Forms, ButtonSetsModalResultBeforeItsHandlerRuns) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  WhenModal([](QWidget* w) { PressKey(w, Qt::Key_Return); });
  EXPECT_EQ(form->ShowModal(), 1);
  EXPECT_EQ(form->okClicks, 1);  // pressed once, although the key went up the parents
}

// Release only asks for destruction; the form goes in the next loop that handles events, even a
// nested modal loop of another form.
TEST_F(Forms, ReleaseDestroysFromTheNextLoopEvenANestedOne) {
  bool destroyed = false;
  auto* released = new TTestForm(nullptr);
  released->OnDestroy = [&](vcl::TObject*) { destroyed = true; };
  released->Release();
  EXPECT_FALSE(destroyed);
  FormPtr<TTestForm> other(new TTestForm(nullptr));
  bool destroyedInsideLoop = false;
  WhenModal([&](QWidget* w) {
    destroyedInsideLoop = destroyed;
    PressKey(w, Qt::Key_Escape);
  });
  other->ShowModal();
  EXPECT_TRUE(destroyedInsideLoop);

  bool second = false;
  auto* again = new TTestForm(nullptr);
  again->OnDestroy = [&](vcl::TObject*) { second = true; };
  again->Release();
  again->Release();  // a second request changes nothing
  // Processing the pending messages carries out the single queued destruction.
  vcl::Application->ProcessMessages();
  EXPECT_TRUE(second);
}

// Freeing the owner destroys the released form first; the pending release must then find nothing
// left to destroy, so the count stays at 1.
TEST_F(Forms, ReleasedFormDestroyedWithItsOwnerFirstIsNotDestroyedTwice) {
  auto* owner = new TTestForm(nullptr);
  int destroyed = 0;
  auto* owned = new TTestForm(owner);
  owned->OnDestroy = [&](vcl::TObject*) { ++destroyed; };
  owned->Release();
  vcl::Free(owner);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(Forms, ActivationIsRaisedOnShowingAndNeverInsideItsOwnHandler) {
  FormPtr<TTestForm> main(new TTestForm(nullptr));
  FormPtr<TTestForm> dialog(new TTestForm(nullptr));
  int nested = 0;
  main->onActivate = [&] {
    // Only the first activation runs the nested work; a re-entrant call would raise activations
    // above 1 and return at once.
    if (main->activations > 1) return;
    // Inside the first activation: a dialog comes and goes, the form is brought
    // to the front again; none of it raises the handler again.
    WhenModal([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
    dialog->ShowModal();
    vcl::SetForegroundWindow(main->Handle());
    main->SetFocus();
    // Read while still inside the handler, after the dialog and the refocusing, so it must still
    // be 1.
    nested = main->activations;
  };
  main->Show();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(main->activations, 1);
  // After the handler, a dialog that closes activates the form again.
  WhenModal([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  dialog->ShowModal();
  // Once the handler is done, the dialog closing reactivates the form, which is the second
  // activation.
  EXPECT_EQ(main->activations, 2);
  EXPECT_TRUE(main->Active());
  main->Hide();
}

TEST_F(Forms, ShowRaisesOnShowBeforeVisibleAndHideKeepsTheForm) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  bool visibleInOnShow = true;
  form->OnShow = [&](vcl::TObject*) { visibleInOnShow = form->WidgetForTesting()->isVisible(); };
  form->Show();
  EXPECT_FALSE(visibleInOnShow);
  EXPECT_TRUE(form->WidgetForTesting()->isVisible());
  form->Hide();
  EXPECT_FALSE(form->WidgetForTesting()->isVisible());
  form->Show();
  EXPECT_TRUE(form->Visible());
  form->Close();  // not the main form: hidden
  EXPECT_FALSE(form->Visible());
}

TEST_F(Forms, ScreenCentreOnFirstShowingOnlyAndNoCloseBox) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  form->Show();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Centring uses integer halves of the difference: a 1024-pixel screen and a 306-pixel form give
  // Left 359.
  EXPECT_EQ(form->Left(), (screen.width() - form->Width()) / 2);
  EXPECT_EQ(form->Top(), (screen.height() - form->Height()) / 2);
  EXPECT_EQ(form->ClientWidth(), 300);
  form->SetLeft(5);
  form->SetTop(7);
  form->Hide();
  form->Show();
  // A position set by the code survives hiding and showing again; centring happens only on the
  // first showing.
  EXPECT_EQ(form->Left(), 5);
  EXPECT_EQ(form->Top(), 7);
  const Qt::WindowFlags flags = form->WidgetForTesting()->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_EQ(form->WidgetForTesting()->minimumSize(), form->WidgetForTesting()->maximumSize());  // fixed size
  form->Hide();
}

TEST_F(Forms, ExceptionInAHandlerIsShownAndTheProgramGoesOn) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  vcl::Application->SetTitle("Setup");
  form->Ok->OnClick = [](vcl::TObject*) { throw vcl::Exception(vcl::Ansi("'MyPath' のﾃﾞｰﾀ型が不正です")); };
  QString text, title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  WhenModal([](QWidget* w) { ClickButton(w, "OK"); });
  // The second action is for the loop after the form's: the message box that reports the
  // exception.
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    title = box->windowTitle();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    PressKey(w, Qt::Key_Return);
  });
  // The OK click sets the result 1 before the handler throws: the loop ends.
  EXPECT_EQ(form->ShowModal(), 1);
  // The exception text comes out with a full stop appended, under the application's title, with
  // the critical icon and a single button.
  EXPECT_EQ(text, QString::fromUtf8("'MyPath' のﾃﾞｰﾀ型が不正です."));
  EXPECT_EQ(title, QString("Setup"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_EQ(buttons, 1);
  // Lets the box's closing finish before the form goes modal again.
  Pump();
  // The form still works.
  WhenModal([](QWidget* w) { PressKey(w, Qt::Key_Escape); });
  EXPECT_EQ(form->ShowModal(), 2);
}

TEST_F(Forms, MessageBoxGivesTheButtonPressed) {
  struct Case {
    UINT flags;
    int key;
    int expected;
  };
  // Return takes the first button, OK or Yes; Escape gives the cancel answer, IDCANCEL or IDNO.
  const Case cases[] = {
      {vcl::MB_OK | vcl::MB_ICONSTOP, Qt::Key_Return, vcl::IDOK},
      {vcl::MB_OKCANCEL, Qt::Key_Escape, vcl::IDCANCEL},
      {vcl::MB_YESNO | vcl::MB_ICONQUESTION, Qt::Key_Return, vcl::IDYES},
      {vcl::MB_YESNO, Qt::Key_Escape, vcl::IDNO},
  };
  for (const Case& c : cases) {
    WhenModal([&](QWidget* w) { PressKey(w, c.key); });
    EXPECT_EQ(vcl::Application->MessageBox(vcl::Ansi("本文"), vcl::Ansi("題"), c.flags), c.expected);
  }
}

// The texts of a window's push buttons, "&" left out, in their order.
QStringList ButtonTexts(QWidget* window) {
  // Hidden buttons are left out; the order is that of findChildren.
  QStringList texts;
  for (auto* button : window->findChildren<QPushButton*>()) {
    if (button->isVisible()) texts << button->text().remove('&');
  }
  return texts;
}

TEST_F(Forms, QtsOwnTextsAreJapaneseWhateverTheLocale) {
  // The tests run under C.UTF-8; the user meets no English text from Qt.
  struct Case {
    UINT flags;
    QStringList buttons;
  };
  const Case cases[] = {
      {vcl::MB_OK, {"OK"}},
      {vcl::MB_OKCANCEL, {"OK", QString::fromUtf8("キャンセル")}},
      {vcl::MB_YESNO, {QString::fromUtf8("はい(Y)"), QString::fromUtf8("いいえ(N)")}},
  };
  for (const Case& c : cases) {
    QStringList buttons;
    bool focusMark = false;
    WhenModal([&](QWidget* w) {
      buttons = ButtonTexts(w);
      focusMark = w->testAttribute(Qt::WA_KeyboardFocusChange);
      PressKey(w, Qt::Key_Escape);
    });
    vcl::Application->MessageBox(vcl::Ansi("本文"), vcl::Ansi("題"), c.flags);
    // Both lists are sorted so the platform's button order does not matter.
    buttons.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(buttons, expected);
    EXPECT_TRUE(focusMark) << "the default button shows its focus mark from the start";
  }
  // The folder browser: its caption, its buttons and its labels.
  QString caption;
  QStringList buttons;
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dialog, nullptr);
    caption = dialog->windowTitle();
    buttons = ButtonTexts(dialog);
    dialog->reject();
  });
  vcl::BROWSEINFOA info{};
  EXPECT_EQ(vcl::SHBrowseForFolderA(&info), nullptr);
  EXPECT_EQ(caption, QString::fromUtf8("フォルダの参照"));
  // Either Japanese caption is accepted, with or without the accelerator suffix.
  EXPECT_TRUE(buttons.contains(QString::fromUtf8("キャンセル")) ||
              buttons.contains(QString::fromUtf8("キャンセル(C)")))
      << buttons.join('|').toStdString();
  // No button may keep Qt's English caption.
  for (const QString& text : buttons) EXPECT_NE(text, "Cancel");
}

TEST_F(Forms, TheFocusedButtonShowsItsFocusMarkFromTheStart) {
  FormPtr<TTestForm> form(new TTestForm(nullptr));
  form->Show();
  EXPECT_TRUE(form->WidgetForTesting()->testAttribute(Qt::WA_KeyboardFocusChange));
  form->Hide();
}

TEST_F(Forms, UpdatePaintsNowAndTheCanvasFillsRectanglesExactly) {
  FormPtr<vcl::TForm> form(new vcl::TForm(nullptr, vcl::CreateNew));
  // Without a border the client area is the whole widget, so the grabbed image's pixel coordinates
  // match the canvas.
  form->SetBorderStyle(vcl::bsNone);
  form->SetClientWidth(50);
  form->SetClientHeight(40);
  int paints = 0;
  form->OnPaint = [&](vcl::TObject*) {
    ++paints;
    form->Canvas()->Brush()->SetColor(vcl::PALETTERGB(199, 199, 255));
    form->Canvas()->FillRect(vcl::Rect(10, 10, 20, 30));
  };
  form->Show();
  const int before = paints;
  form->Update();
  EXPECT_GT(paints, before);  // painted before Update returned
  const QImage image = form->WidgetForTesting()->grab().toImage();
  // Rect(10, 10, 20, 30) fills x from 10 to 19 and y from 10 to 29: the corner pixels inside are
  // coloured and the pixels just past the edge are not.
  EXPECT_EQ(image.pixelColor(10, 10), QColor(199, 199, 255));
  EXPECT_EQ(image.pixelColor(19, 29), QColor(199, 199, 255));
  EXPECT_NE(image.pixelColor(20, 29), QColor(199, 199, 255));  // right edge excluded
  EXPECT_NE(image.pixelColor(19, 30), QColor(199, 199, 255));  // bottom edge excluded
  form->Hide();
}

TEST_F(Forms, CloseOfTheMainFormEndsTheApplication) {
  // A second application object is not possible; the main form is the first one
  // created through CreateForm, so this runs on its own main form.
  TTestForm* main = nullptr;
  vcl::Application->CreateForm(main);
  ASSERT_EQ(vcl::Application->MainForm(), main);
  // Closing the main form on its first activation is what makes Run return.
  main->onActivate = [&] { main->Close(); };
  vcl::Application->Run();  // shows, activates, closes, returns
  EXPECT_TRUE(vcl::Application->Terminated());
  EXPECT_EQ(main->activations, 1);
  main->Hide();
  vcl::Free(main);
  // Freeing the main form clears the application's MainForm.
  EXPECT_EQ(vcl::Application->MainForm(), nullptr);
}

TEST_F(Forms, CodeBuiltWindowWithProgressBarAndHandles) {
  FormPtr<TTestForm> owner(new TTestForm(nullptr));
  // The owner's handle maps back to its form, which becomes the new window's owner.
  auto* window = new vcl::TForm(vcl::FormFromHandle(owner->Handle()), vcl::CreateNew);
  EXPECT_EQ(window->Owner(), owner.get());
  window->SetBorderStyle(vcl::bsDialog);
  window->SetBorderIcons(0);
  window->SetClientWidth(200);
  window->SetClientHeight(80);
  auto* label = new vcl::TLabel(window);
  label->SetParent(window);
  label->SetBounds(8, 8, 184, 12);
  label->SetCaption(vcl::Ansi("展開中"));
  auto* button = new vcl::TButton(window);
  button->SetParent(window);
  button->SetBounds(60, 40, 80, 25);
  button->SetCaption("Cancel");
  // A control's handle maps to the form that contains it; a null handle maps to no form.
  EXPECT_EQ(vcl::FormFromHandle(button->Handle()), window);
  EXPECT_EQ(vcl::FormFromHandle(nullptr), nullptr);
  auto* bar = new vcl::TProgressBar(window);
  bar->SetParent(window);
  bar->SetBounds(8, 24, 184, 12);
  bar->SetMax(10);
  bar->SetPosition(4);
  EXPECT_EQ(bar->Position(), 4);
  bar->SetPosition(40);
  EXPECT_EQ(bar->Position(), 10);  // clamped
  // Pending messages are handled before the first showing, so the bounds set earlier must still
  // hold once the window is shown.
  vcl::Application->ProcessMessages();
  window->Show();
  window->Update();
  EXPECT_EQ(button->WidgetForTesting()->geometry(), QRect(60, 40, 80, 25));
  window->Hide();
  // Destroyed with its owner.
}

}  // namespace
