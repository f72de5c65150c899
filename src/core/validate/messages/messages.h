#pragma once

#include <string>
#include <string_view>

// The texts of the validation rules. They are English for the whole run.
namespace validate::messages {

inline constexpr std::string_view kLanguage = "en";

// The message in the run's language: unchanged.
std::string Translate(std::string_view message);

}  // namespace validate::messages
