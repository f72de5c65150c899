#pragma once

#include <string>
#include <utility>
#include <vector>

// The cashier's roads as driver steps (see tests/screensupport/program_driver.cpp),
// put together by the scenarios.
namespace e2e {

using Steps = std::vector<std::string>;

Steps& operator+=(Steps& to, const Steps& more);

// The login screen: user and password, then the client screen. Each entry is
// typed in only once it has the keyboard: a dialog open over the form (a
// start-up error) stops the script there, with the dialog's text.
Steps Login(const std::string& user, const std::string& password);
// The client screen: a client by number or card code, then the basket screen.
Steps OpenClient(const std::string& code);
// A product code into the basket, which then shows that many rows.
Steps Scan(const std::string& code, int rows);
// A product sold by weight: the weight (kg, French decimals) then the code.
Steps Weighed(const std::string& kilos, const std::string& code, int rows);
// The payment screen: each payment (the arrow key that moves the mode list
// to its mode, amount as typed); the mode already selected needs no key.
Steps Pay(const std::vector<std::pair<std::string, std::string>>& payments);
// F8 and "Oui": the sale is stored.
Steps Terminate();
// The e-mail pop-up sent with the address it shows; back on the client screen.
Steps SendEmail();
// From the client screen: log out and quit.
Steps LogoutAndQuit();
// A whole sale for a client, paid cash: client, products, payment, finishing,
// the e-mail pop-up dismissed when e-mail is on.
Steps QuickSale(const std::string& client, const std::vector<std::string>& codes, const std::string& cash, bool email);

// The EAN-13 card code of a client number (12 digits and the check digit).
std::string ClientCard(long long client);

}  // namespace e2e
