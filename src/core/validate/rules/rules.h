#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/error.h"
#include "support/timeutil.h"

// The registry of validation rules, and what a rule is given.
namespace validate::rules {

// A value whose kind no rule reads (a record, a list, ...), named for messages.
struct Opaque {
    std::string Type;
};
using Bytes = std::vector<uint8_t>;

// A field's value with its kind. Text rules read std::string, Bytes and
// std::u32string; number rules read the signed integers and the floats.
using Value = std::variant<Opaque, std::string, Bytes, std::u32string, int8_t, int16_t, int32_t, int64_t, uint8_t,
                           uint16_t, uint32_t, uint64_t, float, double, bool, support::Time>;

struct ValidationData {
    std::string Field;
    rules::Value Value;
    std::vector<std::string> Args;
};

// A rule: no error when the value passes.
using ValidatorFunc = std::function<support::Error(const std::string& field, const rules::Value& value,
                                                   const std::vector<std::string>& args)>;

// The identity of a rule's refusal; the refusal itself reads "'<field>' <failure>".
inline const support::Error ErrInvalid = support::Error::New("invalid value");
support::Error Invalid(const ValidationData& data, const std::string& failure);

// Registers a rule under its name. A name already registered is refused and
// keeps its first rule. The fourteen rules of this module are registered before
// the first look-up or registration.
support::Error Add(const std::string& name, ValidatorFunc fn);

// The rule of that name, if any.
std::optional<ValidatorFunc> Find(const std::string& name);

}  // namespace validate::rules
