#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace infobar {

// The version cells: whether the server offers a newer program version, and that
// version's text. Written by the status task, read by the menu; both together.
class Version {
public:
    std::pair<bool, std::string> Get() const {
        std::lock_guard lk(mu_);
        return {new_, last_};
    }
    void Set(bool isNew, std::string last) {
        std::lock_guard lk(mu_);
        new_ = isNew;
        last_ = std::move(last);
    }

private:
    mutable std::mutex mu_;
    bool new_ = false;
    std::string last_;
};

}  // namespace infobar
