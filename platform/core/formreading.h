#pragma once

// Set while a component's stored properties are being applied from its form description;
// setters that would act at once (decode, relayout) only store their value then.
bool IsReadingForm();

// Marks the reading for the lifetime of the scope; scopes nest.
class FormReadingScope {
 public:
  FormReadingScope();
  ~FormReadingScope();
  FormReadingScope(const FormReadingScope&) = delete;
  FormReadingScope& operator=(const FormReadingScope&) = delete;
};
