#pragma once

#include <concepts>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/validate/rules/rules.h"
#include "support/error.h"

// Checks the fields of a record against the rules named in each field's
// `validate` tag, gathering every failure into one error.
//
// A record describes its fields, in declaration order, through a member
//   std::vector<validate::Field> ValidateFields() const;
// for example {{"Email", "Email", Email}} for a record whose text field Email
// carries the tag "Email".
//
// Tag grammar: at most one part "Regexp:/<pattern>/" (from the first
// "Regexp:/" followed by a character and a "/" to the last "/"), then rules
// separated by commas; a rule is a name or "name:argument"; blanks before a
// rule are ignored, empty rules skipped.
namespace validate {

using rules::Value;

struct Field {
    std::string Name;
    std::string Tag;  // the `validate` tag; empty when the field has none
    rules::Value Value;
    // An embedded record is checked field by field, with the same names.
    bool IsEmbedded = false;
    std::vector<Field> Embedded = {};
};

template <class T>
concept Describable = requires(const T& t) {
    { t.ValidateFields() } -> std::convertible_to<std::vector<Field>>;
};

// The field for an embedded record.
template <Describable T>
Field EmbeddedField(std::string name, const T& record, std::string tag = {}) {
    return Field{std::move(name), std::move(tag), rules::Opaque{"struct"}, true, record.ValidateFields()};
}

// The result of a run where some fields failed.
class ValidationError {
public:
    std::vector<std::string> Failures;  // error texts, in the order found
    std::set<std::string> Fields;       // names of the fields that failed

    // Every failure followed by ". ".
    std::string Error() const;
    std::string Stringify() const { return Error(); }
    // Adds the other's failures and field names.
    void Merge(const ValidationError& other);
};

// The identity of "No validation method for '<tag>' has been registered".
inline const support::Error ErrNoValidationMethod = support::Error::New("no validation method has been registered");
support::Error NoValidationMethod(const std::string& tag);

// The identity of a failed run's error value (see RunError::error).
inline const support::Error ErrValidation = support::Error::New("validation failed");

// What Run gives: nothing when every checked field passed, a ValidationError,
// or another error (ErrNoValidationMethod).
class RunError {
public:
    RunError() = default;
    explicit RunError(support::Error err) : err_(std::move(err)) {}
    explicit RunError(ValidationError v);

    explicit operator bool() const { return static_cast<bool>(err_); }
    // The fields that failed, when that is the outcome.
    const ValidationError* validation() const { return validation_ ? &*validation_ : nullptr; }
    // The outcome as an error value; a ValidationError's has its text and
    // wraps ErrValidation.
    const support::Error& error() const { return err_; }
    const std::string& message() const { return err_.message(); }

private:
    support::Error err_;
    std::optional<ValidationError> validation_;
};

// Checks the fields (only those named, when names are given).
RunError RunFields(const std::vector<Field>& fields, const std::vector<std::string>& names = {});

template <Describable T>
RunError Run(const T& record, const std::vector<std::string>& names = {}) {
    return RunFields(record.ValidateFields(), names);
}

// A reference to a record is followed once.
template <Describable T>
RunError Run(const T* record, const std::vector<std::string>& names = {}) {
    if (record == nullptr) {
        return RunError(support::Error::New("validate: no record to validate"));
    }
    return RunFields(record->ValidateFields(), names);
}

}  // namespace validate
