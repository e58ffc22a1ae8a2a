/*
 * Implements controls on top of Qt widgets. Each TControl holds its widget through a QPointer in
 * ControlImpl, so geometry reads as zero and the control counts as enabled when no widget is
 * attached. Parent links go both ways, parent_ on the child and controls_ on the parent, and
 * SetParent and both destructors update them together. Visibility is kept in visible_ and is
 * applied to the widget only while the control has a parent. TWinControl adds a handle that maps
 * back to the control, the tab order and tab stop, and the depth-first tab chain.
 */
#include "vcl/controls.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>

#include "vcl/form_description.h"
#include "vcl/forms.h"

namespace vcl {

struct ControlImpl {
  // The QPointer becomes null when Qt deletes the widget, for example together with its parent
  // widget. The delete in the destructor then deletes null, which does nothing.
  QPointer<QWidget> widget;
};

TControl::TControl(TComponent* owner) : TComponent(owner), impl_(std::make_unique<ControlImpl>()) {}

TControl::~TControl() {
  // The control is unlinked from its parent's list before its widget is deleted.
  if (parent_ != nullptr) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  delete impl_->widget.data();
}

void TControl::AttachWidget(QWidget* widget) { impl_->widget = widget; }

QWidget* TControl::Widget() const { return impl_->widget.data(); }

namespace internal {

QWidget* WidgetOf(const TControl& control) { return control.Widget(); }

bool ApplyProperty(TControl& control, const FormProperty& property, const FormBindings& bindings) {
  return control.ReadProperty(property, bindings);
}

}  // namespace internal

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_ != nullptr) {
    auto& siblings = parent_->controls_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  QWidget* widget = Widget();
  if (widget == nullptr) return;
  // The geometry is saved and restored around setParent, so the position and size survive the
  // move. setParent also hides the widget.
  const QRect geometry = widget->geometry();
  widget->setParent(parent != nullptr ? parent->Widget() : nullptr);
  widget->setGeometry(geometry);
  if (parent != nullptr) {
    parent->controls_.push_back(this);
    // This restores the stored visibility after setParent has hidden the widget.
    widget->setVisible(visible_);
  }
}

// Without a widget, each coordinate and size reads as 0.
int TControl::Left() const { return Widget() != nullptr ? Widget()->x() : 0; }
int TControl::Top() const { return Widget() != nullptr ? Widget()->y() : 0; }
int TControl::Width() const { return Widget() != nullptr ? Widget()->width() : 0; }
int TControl::Height() const { return Widget() != nullptr ? Widget()->height() : 0; }

void TControl::SetLeft(int left) {
  if (Widget() != nullptr) Widget()->move(left, Widget()->y());
}
void TControl::SetTop(int top) {
  if (Widget() != nullptr) Widget()->move(Widget()->x(), top);
}
void TControl::SetWidth(int width) {
  // A negative width is clamped to 0. SetHeight does the same for the height.
  if (Widget() != nullptr) Widget()->resize(std::max(width, 0), Widget()->height());
}
void TControl::SetHeight(int height) {
  if (Widget() != nullptr) Widget()->resize(Widget()->width(), std::max(height, 0));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  SetLeft(left);
  SetTop(top);
  SetWidth(width);
  SetHeight(height);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  // Without a parent, the flag is only stored, and SetParent applies it when the control is put on
  // a parent.
  if (Widget() != nullptr && parent_ != nullptr) Widget()->setVisible(visible);
}

// A control without a widget counts as enabled.
bool TControl::Enabled() const { return Widget() == nullptr || Widget()->isEnabled(); }

void TControl::SetEnabled(bool enabled) {
  if (Widget() != nullptr) Widget()->setEnabled(enabled);
}

TForm* TControl::ParentForm() {
  TControl* control = this;
  while (control != nullptr) {
    // The walk goes up through the parents, and a form returns itself.
    if (auto* form = dynamic_cast<TForm*>(control)) return form;
    control = control->Parent();
  }
  return nullptr;
}

bool TControl::ReadProperty(const FormProperty& property, const FormBindings& /*bindings*/) {
  const std::string& name = property.name;
  const FormValue& value = property.value;
  // The parser limits an integer's magnitude to 0x7FFFFFFF, so the narrowing to int keeps the
  // value.
  if (name == "Left") SetLeft(static_cast<int>(value.integer));
  else if (name == "Top") SetTop(static_cast<int>(value.integer));
  else if (name == "Width") SetWidth(static_cast<int>(value.integer));
  else if (name == "Height") SetHeight(static_cast<int>(value.integer));
  else if (name == "Visible") SetVisible(value.IsTrue());
  else if (name == "Enabled") SetEnabled(value.IsTrue());
  // Looks that the platform gives: the desktop's colours and the parent's font.
  else if (name == "Color" || name == "ParentFont" || name == "ParentColor" ||
           name == "ParentShowHint" || name == "ShowHint" || name == "Hint" ||
           name == "HelpContext") {
  } else {
    // Returning false tells the caller that neither this class nor its bases know the property.
    return false;
  }
  return true;
}

// handle_ points back to this control, which lets FormFromHandle map an HWND to its control.
TWinControl::TWinControl(TComponent* owner) : TControl(owner), handle_{this} {}

TWinControl::~TWinControl() {
  // A form must not keep focusing a control that is gone.
  if (TWinControl* parent = Parent()) {
    // The form's active control is cleared only when it is this control.
    if (TForm* form = parent->ParentForm(); form != nullptr && form->ActiveControl() == this) {
      form->SetActiveControl(nullptr);
    }
  }
  // The children are not deleted here. They only lose their parent pointer, so their own
  // destructors never touch this list.
  for (TControl* control : controls_) control->parent_ = nullptr;
  controls_.clear();
}

void TWinControl::SetFocus() {
  TForm* form = ParentForm();
  // A form never sets itself as its active control, and a control with no form does nothing.
  if (form == nullptr || form == this) return;
  form->SetActiveControl(this);
}

bool TWinControl::Focused() const { return Widget() != nullptr && Widget()->hasFocus(); }

// Visible() is the stored flag, not whether the widget is shown on screen.
bool TWinControl::CanFocus() const { return Widget() != nullptr && Widget()->isEnabled() && Visible(); }

void TWinControl::SetTabOrder(int order) { tabOrder_ = order; }

void TWinControl::SetTabStop(bool stop) {
  tabStop_ = stop;
  // A widget with Qt::NoFocus stays unfocusable. Otherwise StrongFocus allows both Tab and click,
  // while ClickFocus allows only clicks.
  if (Widget() != nullptr && Widget()->focusPolicy() != Qt::NoFocus) {
    Widget()->setFocusPolicy(stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

bool TWinControl::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  if (property.name == "TabOrder") {
    SetTabOrder(static_cast<int>(property.value.integer));
  } else if (property.name == "TabStop") {
    SetTabStop(property.value.IsTrue());
  } else {
    return TControl::ReadProperty(property, bindings);
  }
  return true;
}

void TWinControl::CollectTabChain(std::vector<TWinControl*>& chain) {
  std::vector<TWinControl*> children;
  for (TControl* control : controls_) {
    if (auto* child = dynamic_cast<TWinControl*>(control)) children.push_back(child);
  }
  // Controls without a tab order follow the others in the order they were added.
  std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
    // A tab order of -1 sorts as 1 << 30, so it comes after every real order. For example, orders
    // 1, -1 and 0 sort as 0, 1, -1, and stable_sort keeps the added order among equal keys.
    const int ka = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
    const int kb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
    return ka < kb;
  });
  for (TWinControl* child : children) {
    // A hidden control is skipped together with all of its descendants. A visible control that
    // cannot take the focus still adds its children.
    if (!child->Visible()) continue;
    if (child->CanFocus() && child->TabStop()) chain.push_back(child);
    child->CollectTabChain(chain);
  }
}

TForm* FormFromHandle(HWND handle) {
  // A null handle, or a handle whose control is null, gives nullptr.
  if (handle == nullptr || handle->control == nullptr) return nullptr;
  return handle->control->ParentForm();
}

}  // namespace vcl
