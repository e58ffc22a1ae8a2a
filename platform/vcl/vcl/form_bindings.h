// What a form class gives its stored description: handlers by name, and the
// published fields that receive the components built from it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vcl/classes.h"
#include "vcl/exception.h"

namespace vcl {

class FormBindings;

// One published field: the component's name and how to store it.
struct FormBindingField {
  std::string name;
  std::function<void(TComponent*)> store;  // throws when the class is wrong
};

// What the form library reads back from the bindings while it builds a form.
namespace internal {
// The handler of that name; throws EResNotFound when the form class has none.
TNotifyEvent HandlerNamed(const FormBindings& bindings, const std::string& name);
// The published fields to fill, in the order they were bound.
const std::vector<FormBindingField>& BoundFields(const FormBindings& bindings);
}  // namespace internal

class FormBindings {
 public:
  FormBindings& Handler(const std::string& name, TNotifyEvent handler) {
    handlers_[name] = std::move(handler);
    return *this;
  }

  // Binds the component named name to field; the component must be a T.
  template <class T>
  FormBindings& Component(const std::string& name, T*& field) {
    fields_.push_back({name, [&field, name](TComponent* component) {
                         field = dynamic_cast<T*>(component);
                         if (field == nullptr) {
                           throw EResNotFound(AnsiString("component " + name + " has the wrong class"));
                         }
                       }});
    return *this;
  }

 private:
  friend TNotifyEvent internal::HandlerNamed(const FormBindings& bindings, const std::string& name);
  friend const std::vector<FormBindingField>& internal::BoundFields(const FormBindings& bindings);

  std::map<std::string, TNotifyEvent> handlers_;
  std::vector<FormBindingField> fields_;
};

}  // namespace vcl
