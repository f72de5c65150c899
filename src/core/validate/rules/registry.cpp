/*
 * Keeps one process-wide map from rule names to rules, filled with the built-in ones on first use.
 * Add and Find both go through registry(), which does that filling once, and then lock the map:
 * exclusively to insert, shared to look up.
 */
#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/validate/rules/builtin.h"
#include "core/validate/rules/rules.h"
#include "support/gofmt.h"

namespace validate::rules {

namespace {

struct Registry {
    std::shared_mutex mu;
    std::map<std::string, ValidatorFunc> rules;
};

Registry& raw() {
    static Registry r;
    return r;
}

support::Error addTo(Registry& r, const std::string& name, ValidatorFunc fn) {
    std::unique_lock lk(r.mu);
    if (r.rules.contains(name)) {
        return support::Errorf("validation method for '%s' already exists", name);
    }
    r.rules.emplace(name, std::move(fn));
    return {};
}

// The registry with the module's own rules in it.
Registry& registry() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Adds to raw() because calling registry() from here would enter call_once again on the
        // same flag and deadlock.
        const builtin::AddFn add = [](const std::string& name, ValidatorFunc fn) {
            (void)addTo(raw(), name, std::move(fn));
        };
        builtin::RegisterText(add);
        builtin::RegisterNumber(add);
        builtin::RegisterPattern(add);
    });
    return raw();
}

}  // namespace

support::Error Add(const std::string& name, ValidatorFunc fn) {
    return addTo(registry(), name, std::move(fn));
}

std::optional<ValidatorFunc> Find(const std::string& name) {
    Registry& r = registry();
    std::shared_lock lk(r.mu);
    const auto it = r.rules.find(name);
    if (it == r.rules.end()) {
        return std::nullopt;
    }
    // Gives back a copy, so the caller runs the rule after the lock is released.
    return it->second;
}

}  // namespace validate::rules
