/*
 * Builds each standard control on a Qt widget handed to the control base through AttachWidget,
 * then maps VCL setters and form-file properties onto that widget. Setters store the VCL value,
 * then push it to the widget. Each ReadProperty handles its own property names, returns true for a
 * name it consumed (even one it ignores), and passes every other name to its base class. User
 * clicks arrive as Qt clicked signals and reach Click or OnClick through internal::Guarded.
 */
#include "vcl/stdctrls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <climits>

#include "internal/gui.h"
#include "internal/qt_text.h"
#include "vcl/form_bindings.h"
#include "vcl/form_description.h"
#include "vcl/forms.h"

namespace vcl {
namespace {

using internal::ToQString;

// A static_cast: W must be the widget type the control's constructor attached, such as QLabel for
// TLabel.
template <class W>
W* As(const TControl* control) {
  return static_cast<W*>(internal::WidgetOf(*control));
}

}  // namespace

// ---- TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner) {
  internal::EnsureGui();
  auto* label = new QLabel();
  // Plain text, so "&" and any markup in a caption are shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setFocusPolicy(Qt::NoFocus);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  AttachWidget(label);
}

void TLabel::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  // The widget is checked before use; Fit then resizes to the new text when AutoSize is on.
  if (auto* label = As<QLabel>(this)) label->setText(ToQString(caption));
  Fit();
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  // Any alignment other than centre or right maps to left; vertically the text always stays at the
  // top.
  Qt::Alignment horizontal = Qt::AlignLeft;
  if (alignment == taCenter) horizontal = Qt::AlignHCenter;
  if (alignment == taRightJustify) horizontal = Qt::AlignRight;
  if (auto* label = As<QLabel>(this)) label->setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  Fit();
}

void TLabel::Fit() {
  if (!autoSize_) return;
  // Resizing to the size hint makes the label grow or shrink to its caption. Turning AutoSize off
  // keeps the last fitted size.
  if (auto* label = As<QLabel>(this)) label->resize(label->sizeHint());
}

bool TLabel::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  const FormValue& value = property.value;
  if (property.name == "Caption") {
    SetCaption(AnsiString(value.text));
  } else if (property.name == "Alignment") {
    // An unknown alignment name falls back to taLeftJustify.
    SetAlignment(value.text == "taCenter" ? taCenter
                 : value.text == "taRightJustify" ? taRightJustify
                                                  : taLeftJustify);
  } else if (property.name == "AutoSize") {
    SetAutoSize(value.IsTrue());
  } else if (property.name == "Layout" || property.name == "ShowAccelChar" ||
             property.name == "Transparent" || property.name == "WordWrap") {
    // One line at the top of the label, always.
  } else {
    // Names listed above return true even when ignored, so they count as handled and never reach
    // TControl.
    return TControl::ReadProperty(property, bindings);
  }
  return true;
}

// ---- TEdit

TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  internal::EnsureGui();
  auto* edit = new QLineEdit();
  // INT_MAX stands for no limit, matching MaxLength 0.
  edit->setMaxLength(INT_MAX);
  edit->setFocusPolicy(Qt::StrongFocus);
  AttachWidget(edit);
  SetTabStopDefault(true);
}

// The widget holds the text; it is converted on every read, not cached.
AnsiString TEdit::Text() const { return internal::FromQString(As<QLineEdit>(this)->text()); }

void TEdit::SetText(const AnsiString& text) { As<QLineEdit>(this)->setText(ToQString(text)); }

void TEdit::SetMaxLength(int length) {
  maxLength_ = length;
  // Zero or a negative length maps to INT_MAX: SetMaxLength(0) removes the limit while MaxLength()
  // still returns 0. A positive limit shorter than the current text truncates it, as QLineEdit
  // does.
  As<QLineEdit>(this)->setMaxLength(length > 0 ? length : INT_MAX);
}

bool TEdit::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  if (property.name == "Text") {
    SetText(AnsiString(property.value.text));
  } else if (property.name == "MaxLength") {
    SetMaxLength(static_cast<int>(property.value.integer));
  } else if (property.name == "ImeName" || property.name == "ImeMode") {
    // The desktop's input method framework chooses the input method.
  } else {
    return TWinControl::ReadProperty(property, bindings);
  }
  return true;
}

// ---- TButton

TButton::TButton(TComponent* owner) : TWinControl(owner) {
  internal::EnsureGui();
  auto* button = new QPushButton();
  // Without this, a focused button would become the dialog's default; only SetDefault makes one
  // default.
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::StrongFocus);
  // The widget's clicked signal runs Click inside internal::Guarded.
  QObject::connect(button, &QPushButton::clicked, [this] { internal::Guarded([this] { Click(); }); });
  AttachWidget(button);
  SetTabStopDefault(true);
}

void TButton::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<QPushButton>(this)->setText(ToQString(caption));
}

void TButton::SetDefault(bool value) {
  default_ = value;
  As<QPushButton>(this)->setDefault(value);
}

void TButton::Click() {
  // The form's ModalResult is set before OnClick, so a handler sees it and can still change it.
  // For example, ModalResult 1 sets the form's ModalResult to 1, then OnClick runs. Without a
  // parent form, only OnClick runs.
  if (TForm* form = ParentForm()) form->SetModalResult(modalResult_);
  if (OnClick) OnClick(this);
}

bool TButton::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  const FormValue& value = property.value;
  if (property.name == "Caption") {
    SetCaption(AnsiString(value.text));
  } else if (property.name == "Default") {
    SetDefault(value.IsTrue());
  } else if (property.name == "Cancel") {
    SetCancel(value.IsTrue());
  } else if (property.name == "ModalResult") {
    // The form file's integer is narrowed to int.
    SetModalResult(static_cast<int>(value.integer));
  } else if (property.name == "OnClick") {
    // The handler is looked up by its name in the form's bindings.
    OnClick = internal::HandlerNamed(bindings, value.text);
  } else {
    return TWinControl::ReadProperty(property, bindings);
  }
  return true;
}

// ---- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  internal::EnsureGui();
  auto* box = new QCheckBox();
  box->setFocusPolicy(Qt::StrongFocus);
  // QCheckBox emits clicked only on user action, not on setChecked, so SetChecked from code or
  // from a form file never runs OnClick.
  QObject::connect(box, &QCheckBox::clicked, [this] {
    internal::Guarded([this] {
      if (OnClick) OnClick(this);
    });
  });
  AttachWidget(box);
  SetTabStopDefault(true);
}

void TCheckBox::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<QCheckBox>(this)->setText(ToQString(caption));
}

// The checked state lives only in the widget.
bool TCheckBox::Checked() const { return As<QCheckBox>(this)->isChecked(); }

void TCheckBox::SetChecked(bool checked) { As<QCheckBox>(this)->setChecked(checked); }

bool TCheckBox::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  const FormValue& value = property.value;
  if (property.name == "Caption") {
    SetCaption(AnsiString(value.text));
  } else if (property.name == "Checked") {
    SetChecked(value.IsTrue());
  } else if (property.name == "State") {
    // Only cbChecked checks the box; any other state, grayed included, leaves it unchecked.
    SetChecked(value.text == "cbChecked");
  } else if (property.name == "OnClick") {
    OnClick = internal::HandlerNamed(bindings, value.text);
  } else {
    return TWinControl::ReadProperty(property, bindings);
  }
  return true;
}

// ---- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  internal::EnsureGui();
  auto* box = new QGroupBox();
  // No focus, in line with CanFocus returning false.
  box->setFocusPolicy(Qt::NoFocus);
  AttachWidget(box);
}

void TGroupBox::SetCaption(const AnsiString& caption) {
  caption_ = caption;
  As<QGroupBox>(this)->setTitle(ToQString(caption));
}

bool TGroupBox::ReadProperty(const FormProperty& property, const FormBindings& bindings) {
  if (property.name == "Caption") {
    SetCaption(AnsiString(property.value.text));
    return true;
  }
  return TWinControl::ReadProperty(property, bindings);
}

}  // namespace vcl
