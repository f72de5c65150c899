/*
 * Builds errors as shared, immutable nodes, with a null pointer standing for success. New and Wrap
 * allocate a fresh node each time, and its causes form the tree that Is searches by pointer, never
 * by text.
 */
#include "support/error.h"

namespace support {

namespace {
const std::string kEmpty;
const std::vector<Error> kNoCauses;
}  // namespace

Error Error::New(std::string text) {
    return Error(std::make_shared<const Rep>(Rep{std::move(text), {}}));
}

Error Error::Wrap(std::string text, std::vector<Error> causes) {
    // Successes are dropped, but the result is an error even when no cause is left.
    std::erase_if(causes, [](const Error& e) { return e.ok(); });
    return Error(std::make_shared<const Rep>(Rep{std::move(text), std::move(causes)}));
}

const std::string& Error::message() const noexcept {
    return rep_ ? rep_->text : kEmpty;
}

const std::vector<Error>& Error::causes() const noexcept {
    return rep_ ? rep_->causes : kNoCauses;
}

bool Error::Is(const Error& target) const {
    if (!rep_ || !target.rep_) {
        // At least one side is success here, so only two successes match.
        return rep_ == target.rep_;
    }
    if (rep_ == target.rep_) {
        return true;
    }
    for (const Error& cause : rep_->causes) {
        if (cause.Is(target)) {
            return true;
        }
    }
    return false;
}

Error Join(const std::vector<Error>& errs) {
    std::string text;
    std::vector<Error> kept;
    for (const Error& e : errs) {
        if (e.ok()) {
            continue;
        }
        // Tests kept, not text, so an error with empty text still gets its line.
        if (!kept.empty()) {
            text += '\n';
        }
        text += e.message();
        kept.push_back(e);
    }
    if (kept.empty()) {
        return {};
    }
    return Error::Wrap(std::move(text), std::move(kept));
}

}  // namespace support
