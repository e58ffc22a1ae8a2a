/*
 * Puts TForm on a Qt top-level widget (FormWidget) whose window flags, size limits and window
 * manager hints follow the form's border style, border icons and position. LoadDescription parses
 * a stored description and builds the form from it, and ReadProperty turns the form-level
 * properties into setters and handler bindings. Showing applies hints, placement, tab order and a
 * transient parent, and raises OnShow before Qt shows the window; ShowModal runs a nested
 * QEventLoop that SetModalResult quits. The active form, the modal stack, release and termination
 * are kept by Application, and FormWidget passes close requests, keys, painting and activation
 * back through the private friend methods. Every program handler runs inside internal::Guarded.
 */
#include "vcl/forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <map>

#include "internal/fonts.h"
#include "internal/form_builder.h"
#include "internal/form_widget.h"
#include "internal/gui.h"
#include "internal/qt_text.h"
#include "internal/resources.h"
#include "internal/window_hints.h"
#include "vcl/application.h"
#include "vcl/form_description.h"
#include "vcl/stdctrls.h"

namespace vcl {
namespace {

// Calls f for every control on parent, depth first.
void ForEachControl(TWinControl& parent, const std::function<void(TControl&)>& f) {
  // Pre-order: a control is visited before its own children, and only TWinControl containers are
  // descended into.
  for (TControl* control : parent.Controls()) {
    f(*control);
    if (auto* container = dynamic_cast<TWinControl*>(control)) ForEachControl(*container, f);
  }
}

// Enter and Escape never press a hidden or disabled button.
bool Pressable(TButton& button) { return button.Visible() && button.Enabled(); }

// Only these five names are known; ReadProperty turns any other colour name into clWindowText.
const std::map<std::string, TColor>& ColourNames() {
  static const std::map<std::string, TColor> names = {
      {"clBlack", clBlack}, {"clWhite", clWhite}, {"clWindowText", clWindowText},
      {"clBtnFace", clBtnFace}, {"clWindow", clWindow}};
  return names;
}

// An integer charset is taken as it is; SHIFTJIS_CHARSET is the only name recognised, and any
// other identifier gives DEFAULT_CHARSET.
int CharsetOf(const FormValue& value) {
  if (value.kind == FormValue::Kind::Integer) return static_cast<int>(value.integer);
  if (value.text == "SHIFTJIS_CHARSET") return SHIFTJIS_CHARSET;
  return DEFAULT_CHARSET;
}

// Unknown items are ignored and an empty set gives 0; for example [fsBold, fsItalic] gives fsBold
// | fsItalic.
int StyleOf(const FormValue& value) {
  int style = 0;
  for (const std::string& item : value.items) {
    if (item == "fsBold") style |= fsBold;
    if (item == "fsItalic") style |= fsItalic;
    if (item == "fsUnderline") style |= fsUnderline;
    if (item == "fsStrikeOut") style |= fsStrikeOut;
  }
  return style;
}

// An unknown name throws, so a misspelled style makes the whole LoadDescription fail.
TFormBorderStyle BorderStyleOf(const std::string& name) {
  static const std::map<std::string, TFormBorderStyle> styles = {
      {"bsNone", bsNone},         {"bsSingle", bsSingle},         {"bsSizeable", bsSizeable},
      {"bsDialog", bsDialog},     {"bsToolWindow", bsToolWindow}, {"bsSizeToolWin", bsSizeToolWin}};
  const auto found = styles.find(name);
  if (found == styles.end()) throw EResNotFound(AnsiString("unknown border style " + name));
  return found->second;
}

TPosition PositionOf(const std::string& name) {
  static const std::map<std::string, TPosition> positions = {
      {"poDesigned", poDesigned},           {"poDefault", poDefault},
      {"poDefaultPosOnly", poDefaultPosOnly}, {"poDefaultSizeOnly", poDefaultSizeOnly},
      {"poScreenCenter", poScreenCenter},   {"poDesktopCenter", poDesktopCenter},
      {"poMainFormCenter", poMainFormCenter}, {"poOwnerFormCenter", poOwnerFormCenter}};
  const auto found = positions.find(name);
  if (found == positions.end()) throw EResNotFound(AnsiString("unknown position " + name));
  return found->second;
}

// Unlike StyleOf, an unknown item throws. An empty [] gives 0, which ApplyWindowFlags reads as no
// system menu and therefore no close box.
int BorderIconsOf(const FormValue& value) {
  int icons = 0;
  for (const std::string& item : value.items) {
    if (item == "biSystemMenu") icons |= biSystemMenu;
    else if (item == "biMinimize") icons |= biMinimize;
    else if (item == "biMaximize") icons |= biMaximize;
    else if (item == "biHelp") icons |= biHelp;
    else throw EResNotFound(AnsiString("unknown border icon " + item));
  }
  return icons;
}

}  // namespace

// Both constructors do the same work; the CreateNew tag only selects the overload.
TForm::TForm(TComponent* owner) : TWinControl(owner) { Construct(); }

TForm::TForm(TComponent* owner, CreateNewTag) : TWinControl(owner) { Construct(); }

// EnsureGui runs before any widget exists. TControl::SetVisible marks the form hidden without
// going through TForm::SetVisible, so no OnShow or OnHide is raised. The font callback makes every
// later font change reapply, and the flags and font start from the field defaults (bsSizeable with
// all three icons).
void TForm::Construct() {
  internal::EnsureGui();
  auto* window = new FormWidget(this);
  AttachWidget(window);
  TControl::SetVisible(false);
  font_.OnChange = [this] { ApplyFont(); };
  ApplyWindowFlags();
  ApplyFont();
}

// Setting destroying_ first keeps BeforeDestruction, DoActivate and DoDeactivate from raising
// handlers during teardown. The window is detached only after the controls are gone, and
// Application hears of it last.
TForm::~TForm() {
  destroying_ = true;
  // The controls go first, while the window they lie on still exists.
  DestroyComponents();
  if (FormWidget* window = Window()) window->Detach();
  Application->FormDestroying(this);
}

// OnDestroy is raised at most once, and only from here: the destructor sets the flag but never
// raises the handler.
void TForm::BeforeDestruction() {
  if (destroying_) return;
  destroying_ = true;
  internal::Guarded([this] {
    if (OnDestroy) OnDestroy(this);
  });
}

FormWidget* TForm::Window() const { return static_cast<FormWidget*>(Widget()); }

// Order matters: a missing resource or a syntax error throws before anything is built, and
// OnCreate runs only after every component and handler has been bound and the tab order set.
void TForm::LoadDescription(const std::string& resourceName, const FormBindings& bindings) {
  const auto text = internal::LoadResource(resourceName);
  if (!text) throw EResNotFound(AnsiString("resource " + resourceName + " not found"));
  const FormObject root = ParseFormDescription(*text, resourceName);
  internal::BuildForm(*this, root, bindings, resourceName);
  ApplyTabOrder();
  // An error in the creation handler is reported and the form stays.
  internal::Guarded([this] {
    if (OnCreate) OnCreate(this);
  });
}

// Returns true when the form consumed the property; anything it does not know goes to TWinControl.
// The 64-bit integer is narrowed to int for the size and font setters.
bool TForm::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  const std::string& name = property.name;
  const FormValue& value = property.value;
  const int number = static_cast<int>(value.integer);
  if (name == "Caption") SetCaption(AnsiString(value.text));
  else if (name == "ClientWidth") SetClientWidth(number);
  else if (name == "ClientHeight") SetClientHeight(number);
  else if (name == "BorderStyle") SetBorderStyle(BorderStyleOf(value.text));
  else if (name == "BorderIcons") SetBorderIcons(BorderIconsOf(value));
  else if (name == "Position") SetPosition(PositionOf(value.text));
  else if (name == "Font.Name") font_.SetName(AnsiString(value.text));
  else if (name == "Font.Height") font_.SetHeight(number);
  else if (name == "Font.Charset") font_.SetCharset(CharsetOf(value));
  else if (name == "Font.Style") font_.SetStyle(StyleOf(value));
  else if (name == "Font.Color") {
    // An Integer value is used directly as a TColor; a name is looked up in the table, so
    // "clBtnFace" gives clBtnFace and an unknown name such as "clRed" gives clWindowText.
    const auto found = ColourNames().find(value.text);
    font_.SetColor(value.kind == FormValue::Kind::Integer ? number
                   : found != ColourNames().end()         ? found->second
                                                          : clWindowText);
  } else if (name == "Visible") {
    // A form is created hidden; Show or ShowModal makes it visible.
  } else if (name == "PixelsPerInch" || name == "TextHeight" || name == "OldCreateOrder" ||
             name == "Scaled" || name == "Color") {
    // Layouts are in pixels at 96 per inch; the desktop scales them.
  } else if (name == "OnCreate") OnCreate = internal::HandlerNamed(bindings, value.text);
  else if (name == "OnActivate") OnActivate = internal::HandlerNamed(bindings, value.text);
  else if (name == "OnDeactivate") OnDeactivate = internal::HandlerNamed(bindings, value.text);
  else if (name == "OnPaint") OnPaint = internal::HandlerNamed(bindings, value.text);
  else if (name == "OnDestroy") OnDestroy = internal::HandlerNamed(bindings, value.text);
  else if (name == "OnShow") OnShow = internal::HandlerNamed(bindings, value.text);
  else if (name == "OnHide") OnHide = internal::HandlerNamed(bindings, value.text);
  else return TWinControl::ReadProperty(property, bindings);
  return true;
}

// ---- Look

void TForm::SetCaption(const AnsiString& caption) {
  // The AnsiString is kept for Caption() and converted only to set the Qt window title.
  caption_ = caption;
  Widget()->setWindowTitle(internal::ToQString(caption));
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyWindowFlags();
}

void TForm::SetBorderIcons(int icons) {
  borderIcons_ = icons;
  ApplyWindowFlags();
}

// Worked cases: bsDialog with BorderIcons [] gives Dialog, Customize and Title and no close
// button; bsSingle with the default icons gets a minimise button but no maximise, because maximise
// is only added for bsSizeable. bsSizeToolWin falls into the default branch.
void TForm::ApplyWindowFlags() {
  Qt::WindowFlags flags;
  const bool systemMenu = (borderIcons_ & biSystemMenu) != 0;
  switch (borderStyle_) {
    case bsNone:
      flags = Qt::Window | Qt::FramelessWindowHint;
      break;
    case bsDialog:
    case bsToolWindow:
      flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      break;
    default:
      flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (systemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((borderIcons_ & biMinimize) != 0) flags |= Qt::WindowMinimizeButtonHint;
        if ((borderIcons_ & biMaximize) != 0 && borderStyle_ == bsSizeable) {
          flags |= Qt::WindowMaximizeButtonHint;
        }
      }
      break;
  }
  QWidget* window = Widget();
  const bool wasVisible = window->isVisible();
  // In Qt, changing the flags of a window hides it, so a form that was visible is shown again
  // afterwards.
  window->setWindowFlags(flags);
  if (wasVisible) window->show();
  // The new style may change whether the form is sizeable, so the size limits are applied again.
  ApplyFixedSize();
}

void TForm::ApplyWindowManagerHints() {
  // A sizeable window keeps what the window manager offers by default.
  if (borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin) return;
  QWidget* window = Widget();
  // winId forces the native window to exist so that hints can be set on it before it is first
  // mapped.
  window->winId();
  internal::WindowRole role;
  role.frameless = borderStyle_ == bsNone;
  role.closable = (borderIcons_ & biSystemMenu) != 0;
  // A frameless window that covers the whole screen is a backdrop: it asks for the
  // full-screen state, which also puts it above the desktop's panels.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Only when the widget's rectangle contains the whole primary screen; for example a frameless
  // 1920x1080 form at 0,0 on a 1920x1080 screen.
  role.fullScreen = role.frameless && window->geometry().contains(screen);
  internal::ApplyWindowManagerHints(window, role);
}

void TForm::ApplyFont() { Widget()->setFont(internal::ToQFont(font_)); }

// A non-sizeable style pins the minimum and maximum to the current size; a sizeable one lifts
// every limit.
void TForm::ApplyFixedSize() {
  QWidget* window = Widget();
  if (borderStyle_ == bsSizeable || borderStyle_ == bsSizeToolWin) {
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    window->setFixedSize(window->size());
  }
}

// ---- Geometry

int TForm::ClientWidth() const { return Widget()->width(); }
int TForm::ClientHeight() const { return Widget()->height(); }

void TForm::SetClientWidth(int width) {
  // The limits are lifted first, because while the size is fixed resize would change nothing. A
  // negative width becomes 0, and the size is pinned again at the new value.
  Widget()->setMinimumSize(0, 0);
  Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Widget()->resize(std::max(width, 0), Widget()->height());
  ApplyFixedSize();
}

void TForm::SetClientHeight(int height) {
  Widget()->setMinimumSize(0, 0);
  Widget()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Widget()->resize(Widget()->width(), std::max(height, 0));
  ApplyFixedSize();
}

int TForm::Width() const { return Widget()->frameGeometry().width(); }
int TForm::Height() const { return Widget()->frameGeometry().height(); }

void TForm::SetLeft(int left) { Widget()->move(left, Widget()->y()); }
void TForm::SetTop(int top) { Widget()->move(Widget()->x(), top); }

void TForm::SetWidth(int width) {
  // Frame width is outer minus client. For example, an outer 441 with a client of 433 gives 8, so
  // SetWidth(500) sets the client to 492. Before the first showing Qt may know no frame, and the
  // frame counts as 0.
  const int frame = Widget()->frameGeometry().width() - Widget()->width();
  SetClientWidth(width - frame);
}

void TForm::SetHeight(int height) {
  const int frame = Widget()->frameGeometry().height() - Widget()->height();
  SetClientHeight(height - frame);
}

void TForm::PlaceForShowing() {
  // Runs once per form; later showings keep wherever the form was, even if it was moved.
  if (shownOnce_) return;
  shownOnce_ = true;
  // poDefault and the other default positions keep the form's own geometry: the
  // window system's default placement is not used.
  if (position_ != poScreenCenter && position_ != poDesktopCenter &&
      position_ != poMainFormCenter && position_ != poOwnerFormCenter) {
    return;
  }
  // The whole window, frame included, is centred. Qt places a window by the frame
  // it knows of; before an X window is first shown it knows none, so the frame
  // the window manager will add is asked for.
  Widget()->winId();
  const QRect inner = Widget()->geometry();
  const QRect outer = Widget()->frameGeometry();
  const QMargins known(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  QMargins frame = internal::ExpectedFrame(Widget());
  // If the window manager gives no answer, the frame Qt already knows is used.
  if (frame.isNull()) frame = known;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int width = ClientWidth() + frame.left() + frame.right();
  const int height = ClientHeight() + frame.top() + frame.bottom();
  // Example: screen width 1920, client 433, expected frame 4 on each side: width 441 and
  // (1920-441)/2 = 739. Qt's move places the frame it knows, so adding frame.left - known.left
  // puts the real frame at 739 whether Qt knows the frame (known 4) or not (known 0). std::max
  // keeps a form wider than the screen at the left edge.
  const int left = std::max(0, (screen.width() - width) / 2) + frame.left() - known.left();
  const int top = std::max(0, (screen.height() - height) / 2) + frame.top() - known.top();
  Widget()->move(screen.x() + left, screen.y() + top);
}

// ---- Showing

void TForm::SetVisible(bool visible) {
  // Setting the same visibility again is a no-op, so OnShow and OnHide are not raised twice.
  if (visible == Visible()) return;
  QWidget* window = Widget();
  if (visible) {
    // The hints go first: the frame a window manager chooses depends on them.
    ApplyWindowManagerHints();
    PlaceForShowing();
    ApplyTabOrder();
    TForm* main = Application->MainForm();
    // Secondary forms become transient for the main form's window; winId on both makes sure each
    // windowHandle exists.
    if (main != nullptr && main != this && internal::WidgetOf(*main) != nullptr) {
      window->winId();
      internal::WidgetOf(*main)->winId();
      window->windowHandle()->setTransientParent(internal::WidgetOf(*main)->windowHandle());
    }
    // OnShow runs while the form is still hidden, so its changes are in place before the first
    // paint.
    internal::Guarded([this] {
      if (OnShow) OnShow(this);
    });
    TControl::SetVisible(true);
    window->show();
  } else {
    internal::Guarded([this] {
      if (OnHide) OnHide(this);
    });
    TControl::SetVisible(false);
    window->hide();
    // When the active form hides, activation passes to the main form if that is visible, otherwise
    // to no form.
    if (Application->ActiveForm() == this) {
      TForm* main = Application->MainForm();
      Application->SetActiveForm(main != nullptr && main != this && main->Visible() ? main : nullptr);
    }
  }
}

// Brings the form forward and activates it even if it was already visible.
void TForm::Show() {
  SetVisible(true);
  internal::BringToFront(Widget());
  Application->SetActiveForm(this);
  FocusFirstControl();
}

void TForm::Hide() { SetVisible(false); }

bool TForm::Active() const { return Application->ActiveForm() == this; }

int TForm::ShowModal() {
  // A form that is already modal or visible cannot enter the loop again, so the call throws.
  if (IsModal() || Visible()) throw Exception("Cannot make a visible window modal");
  // Once the application is ending no dialog opens any more: the answer is a
  // cancel, as the end of the application gives an open one.
  if (Application->Terminated()) {
    modalResult_ = mrCancel;
    return modalResult_;
  }
  // The form that was active before is remembered so that it can be given back when the dialog
  // ends.
  TForm* previous = Application->ActiveForm();
  modalResult_ = mrNone;
  QEventLoop loop;
  modalLoop_ = &loop;
  Widget()->setWindowModality(Qt::ApplicationModal);
  Application->PushModal(this);
  Show();
  while (modalResult_ == mrNone && !Application->Terminated()) loop.exec();
  // Ending without a result, for example through Terminate, counts as Cancel.
  if (modalResult_ == mrNone) modalResult_ = mrCancel;
  // modalLoop_ is cleared before Hide, so IsModal is already false while OnHide runs.
  modalLoop_ = nullptr;
  Application->PopModal(this);
  Hide();
  Widget()->setWindowModality(Qt::NonModal);
  if (previous != nullptr && previous != this && previous->Visible()) {
    internal::WidgetOf(*previous)->activateWindow();
    Application->SetActiveForm(previous);
  }
  return modalResult_;
}

// mrNone is only stored; any other result ends the nested loop if one is running, and on a form
// that is not modal it is just stored.
void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && modalLoop_ != nullptr) modalLoop_->quit();
}

// Three cases: a modal form gets mrCancel; the main form terminates the application; any other
// form is hidden and kept.
void TForm::Close() {
  if (IsModal()) {
    SetModalResult(mrCancel);
  } else if (Application->MainForm() == this) {
    Application->Terminate();
  } else {
    Hide();
  }
}

// A close request from the window system takes the same path as Close.
void TForm::HandleCloseRequest() { Close(); }

void TForm::Release() { Application->PostRelease(this); }

// Does nothing on a hidden form; otherwise it activates the form the way Show does, without
// showing it.
void TForm::SetFocus() {
  if (!Visible()) return;
  internal::BringToFront(Widget());
  Application->SetActiveForm(this);
  FocusFirstControl();
}

void TForm::Update() {
  if (!Visible()) return;
  // A window shown a moment ago is mapped by the window system asynchronously,
  // and Qt paints only mapped windows. Waiting for that (with user input left in
  // the queue) is what makes a status window show its text before the work.
  QWindow* window = Widget()->windowHandle();
  QElapsedTimer waited;
  waited.start();
  // Waits for the window to be exposed for at most 2000 ms, running non-input events for up to 10
  // ms per pass; repaint then paints synchronously.
  while (window != nullptr && !window->isExposed() && waited.elapsed() < 2000) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
  }
  Widget()->repaint();
}

// ---- Focus and keys

void TForm::SetActiveControl(TWinControl* control) {
  // The control is stored even when it cannot take focus yet; FocusFirstControl uses it when the
  // form is shown.
  activeControl_ = control;
  if (control != nullptr && Visible() && control->CanFocus()) {
    internal::WidgetOf(*control)->setFocus(Qt::OtherFocusReason);
  }
}

void TForm::ApplyTabOrder() {
  std::vector<TWinControl*> chain;
  CollectTabChain(chain);
  // Consecutive pairs are linked in the order CollectTabChain gives; with fewer than two controls
  // nothing is linked.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(internal::WidgetOf(*chain[i - 1]), internal::WidgetOf(*chain[i]));
  }
}

void TForm::FocusFirstControl() {
  TWinControl* target = activeControl_;
  // A missing or unfocusable active control falls back to the first control in the tab chain, and
  // that control becomes the active one.
  if (target == nullptr || !target->CanFocus()) {
    std::vector<TWinControl*> chain;
    CollectTabChain(chain);
    target = chain.empty() ? nullptr : chain.front();
  }
  activeControl_ = target;
  if (target == nullptr) return;
  internal::WidgetOf(*target)->setFocus(Qt::ActiveWindowFocusReason);
  // The focused button shows its focus mark from the start, not only after a key.
  Widget()->setAttribute(Qt::WA_KeyboardFocusChange);
}

bool TForm::HandleDialogKey(int key) {
  TButton* target = nullptr;
  // 0x0D is Enter: the focused button wins, else the first pressable Default button in depth-first
  // order.
  if (key == 0x0D) {
    QWidget* focused = Widget()->focusWidget();
    ForEachControl(*this, [&](TControl& control) {
      auto* button = dynamic_cast<TButton*>(&control);
      if (button != nullptr && internal::WidgetOf(*button) == focused && Pressable(*button)) target = button;
    });
    if (target == nullptr) {
      ForEachControl(*this, [&](TControl& control) {
        auto* button = dynamic_cast<TButton*>(&control);
        if (target == nullptr && button != nullptr && button->Default() && Pressable(*button)) {
          target = button;
        }
      });
    }
  } else if (key == 0x1B) {
    ForEachControl(*this, [&](TControl& control) {
      auto* button = dynamic_cast<TButton*>(&control);
      if (target == nullptr && button != nullptr && button->Cancel() && Pressable(*button)) {
        target = button;
      }
    });
  }
  // false lets the caller treat the key normally when no button takes it.
  if (target == nullptr) return false;
  internal::Guarded([target] { target->Click(); });
  return true;
}

// ---- Events raised by the library

void TForm::DoActivate() {
  // An activation that arrives while the handler still runs raises nothing.
  if (inActivate_ || destroying_) return;
  // The flag stays set until the handler returns, so a nested activation from inside it returns
  // early.
  inActivate_ = true;
  internal::Guarded([this] {
    if (OnActivate) OnActivate(this);
  });
  inActivate_ = false;
}

void TForm::DoDeactivate() {
  // After destruction has started, deactivation raises nothing.
  if (destroying_) return;
  internal::Guarded([this] {
    if (OnDeactivate) OnDeactivate(this);
  });
}

void TForm::Paint(QPainter* painter) {
  // The canvas has a painter, and a fresh device context, only for the duration of OnPaint.
  canvas_.BeginPaint(painter);
  internal::Guarded([this] {
    if (OnPaint) OnPaint(this);
  });
  canvas_.EndPaint();
}

// Activation by the window system is decided by Application, which raises the form's activation
// events.
void TForm::ActivatedByWindowSystem() { Application->WindowSystemActivated(this); }

}  // namespace vcl
