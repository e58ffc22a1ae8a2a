/*
 * Reads the bindings back for the form library. A handler is looked up by its exact name, and a
 * missing one throws EResNotFound naming the handler. The bound fields are returned in the order
 * they were bound.
 */
#include "vcl/form_bindings.h"

namespace vcl {

TNotifyEvent internal::HandlerNamed(const FormBindings& bindings, const std::string& name) {
  const auto found = bindings.handlers_.find(name);
  if (found == bindings.handlers_.end()) {
    throw EResNotFound(AnsiString("the form class has no handler " + name));
  }
  return found->second;
}

const std::vector<FormBindingField>& internal::BoundFields(const FormBindings& bindings) {
  return bindings.fields_;
}

}  // namespace vcl
