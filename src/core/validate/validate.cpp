/*
 * Runs the rules in each field's tag and gathers the failures of a record. RunFields walks the
 * fields, going into embedded records by recursion; validateField splits a tag into rules, and
 * validateRule looks each one up and calls it. A failed rule is recorded and the walk goes on,
 * while an unregistered rule name ends the run.
 */
#include "core/validate/validate.h"

#include <re2/re2.h>

#include <algorithm>

#include "support/gofmt.h"

namespace validate {

std::string ValidationError::Error() const {
    std::string out;
    for (const auto& f : Failures) {
        out += f;
        out += ". ";
    }
    return out;
}

void ValidationError::Merge(const ValidationError& other) {
    Failures.insert(Failures.end(), other.Failures.begin(), other.Failures.end());
    Fields.insert(other.Fields.begin(), other.Fields.end());
}

support::Error NoValidationMethod(const std::string& tag) {
    return support::Error::Wrap(support::Sprintf("No validation method for '%s' has been registered", tag),
                                {ErrNoValidationMethod});
}

// err_ is declared before validation_ and so initialised first; the text must be built before v is
// moved away.
RunError::RunError(ValidationError v)
    : err_(support::Error::Wrap(v.Error(), {ErrValidation})), validation_(std::move(v)) {}

namespace {

// One rule text: "name" or "name:argument", blanks before it ignored.
support::Error validateRule(const rules::Value& value, const std::string& field, std::string_view rule) {
    const size_t start = rule.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        return {};
    }
    rule.remove_prefix(start);
    std::string name(rule);
    std::vector<std::string> args;
    // The first colon splits, so an argument may hold more of them. A rule that starts with a
    // colon is taken whole as a name.
    if (const size_t colon = rule.find(':'); colon != std::string_view::npos && colon > 0) {
        name = std::string(rule.substr(0, colon));
        args.emplace_back(rule.substr(colon + 1));
    }
    const auto fn = rules::Find(name);
    if (!fn) {
        return NoValidationMethod(name);
    }
    return (*fn)(field, value, args);
}

// The Regexp part of a tag: from the first "Regexp:/" followed by at least one
// character and a "/", to the last "/".
const RE2& regexpPartRE() {
    static const RE2 re("(Regexp:/.+/)");
    return re;
}

// Checks the value against a whole tag; a field reports its first failure.
support::Error validateField(const rules::Value& value, const std::string& field, std::string tag) {
    re2::StringPiece part;
    if (RE2::PartialMatch(tag, regexpPartRE(), &part)) {
        // part points into tag, so its text is copied before the erase below changes tag.
        const std::string text(part.data(), part.size());
        if (auto err = validateRule(value, field, text)) {
            return err;
        }
        // The pattern is taken out because a comma in it would split the rule.
        // "NotEmpty,Regexp:/a,b/,Length:5" leaves "NotEmpty,,Length:5", whose empty rule is
        // skipped.
        tag.erase(static_cast<size_t>(part.data() - tag.data()), text.size());
    }
    size_t from = 0;
    for (;;) {
        const size_t comma = tag.find(',', from);
        // For the last rule comma is npos, and substr cuts the oversized length to the end of the
        // tag.
        const std::string_view rule = std::string_view(tag).substr(from, comma - from);
        if (auto err = validateRule(value, field, rule)) {
            return err;
        }
        if (comma == std::string::npos) {
            return {};
        }
        from = comma + 1;
    }
}

}  // namespace

RunError RunFields(const std::vector<Field>& fields, const std::vector<std::string>& names) {
    ValidationError failed;
    for (const Field& f : fields) {
        if (f.IsEmbedded) {
            // Done before the name filter, so names can pick fields inside an embedded record that
            // is not itself named.
            RunError inner = RunFields(f.Embedded, names);
            if (const ValidationError* v = inner.validation()) {
                failed.Merge(*v);
            } else if (inner) {
                return inner;
            }
        }
        if (!names.empty() && std::find(names.begin(), names.end(), f.Name) == names.end()) {
            continue;
        }
        if (f.Tag.empty()) {
            continue;
        }
        support::Error err = validateField(f.Value, f.Name, f.Tag);
        if (err.Is(ErrNoValidationMethod)) {
            // Failures gathered so far are dropped, since the tag and not the record is at fault.
            return RunError(err);
        }
        if (err) {
            failed.Failures.push_back(err.message());
            failed.Fields.insert(f.Name);
        }
    }
    if (failed.Failures.empty()) {
        return {};
    }
    return RunError(std::move(failed));
}

}  // namespace validate
