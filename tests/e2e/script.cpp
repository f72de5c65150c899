/*
 * Builds driver scripts as lists of text steps; nothing is run here. Each function returns a
 * fragment, and the scenarios join them with operator+=. Fragments fit together by the field they
 * wait for: Login ends on clientCE, where OpenClient and LogoutAndQuit begin, so their order must
 * follow the till's screens.
 */
#include "script.h"

#include <fmt/format.h>

namespace e2e {

Steps& operator+=(Steps& to, const Steps& more) {
    to.insert(to.end(), more.begin(), more.end());
    return to;
}

Steps Login(const std::string& user, const std::string& password) {
    return {"visible userCE",        "focus userCE", "focused userCE",   "key Ctrl+A", "type " + user, "key Return",
            "focused passwordEntry", "key Ctrl+A",   "type " + password, "key Return", "wait clientCE"};
}

Steps OpenClient(const std::string& code) {
    return {"wait clientCE", "type " + code, "key Return", "wait codeCE"};
}

Steps Scan(const std::string& code, int rows) {
    return {"wait codeCE", "type " + code, "key Return", "rows " + std::to_string(rows)};
}

Steps Weighed(const std::string& kilos, const std::string& code, int rows) {
    return {"key F4", "type " + kilos, "key F3", "type " + code, "key Return", "rows " + std::to_string(rows)};
}

Steps Pay(const std::vector<std::pair<std::string, std::string>>& payments) {
    Steps s = {"key F5", "wait paieCE"};
    for (const auto& [move, amount] : payments) {
        // The arrow key moves from the mode selected last: "Down" for one payment and "Up" for the
        // next lead back to the first mode.
        if (!move.empty()) {
            s += {"focus modePaiementSelect", "key " + move, "wait paieCE"};
        }
        s += {"type " + amount, "key Return"};
    }
    s += {"visible terminerButton"};
    return s;
}

Steps Terminate() {
    return {"wait paieCE", "key F8", "dialog Voulez-vous terminer la vente ?", "key O"};
}

Steps SendEmail() {
    return {"wait emailCE", "key Return", "wait clientCE"};
}

Steps LogoutAndQuit() {
    return {"wait clientCE", "key Escape", "visible userCE", "click quitButton"};
}

Steps QuickSale(const std::string& client, const std::vector<std::string>& codes, const std::string& cash, bool email) {
    Steps s = OpenClient(client);
    int rows = 0;
    for (const std::string& c : codes) {
        // Three codes expect 1, 2, then 3 rows, so every code must add a row of its own.
        s += Scan(c, ++rows);
    }
    s += Pay({{"", cash}});
    s += Terminate();
    // The flag must match the send_email preference, or the script waits for a field that does not
    // come.
    s += email ? Steps{"wait emailCE", "key Escape", "wait clientCE"} : Steps{"wait clientCE"};
    return s;
}

std::string ClientCard(long long client) {
    const std::string digits = fmt::format("{:012d}", client);
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    // Client 1002 gives 000000001002, a sum of 1 + 3 * 2 = 7 and check digit 3. The outer modulo
    // turns 10 into 0 when the sum is a multiple of ten.
    return digits + std::to_string((10 - sum % 10) % 10);
}

}  // namespace e2e
