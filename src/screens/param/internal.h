#pragma once

#include <functional>
#include <optional>
#include <string>

#include "screens/param/param.h"

class QComboBox;
class QGridLayout;
class QLabel;

// What the tab builders share.
namespace ecran::param::internal {

ParamsUI& ui();
Deps& deps();

// A select whose action runs when the cashier picks a choice and when the code
// sets one of its choices (even the one already shown); a value that is not a
// choice shows the placeholder and runs nothing (never the choice of an earlier
// opening, which the record no longer holds).
QComboBox* NewSelect(const std::vector<std::string>& choices, const char* placeholder,
                     std::function<void(const std::string&)> action);
void SetSelected(QComboBox* select, const std::string& value);
// Replaces the choices, keeping the shown one when it is still there.
void SetChoices(QComboBox* select, const std::vector<std::string>& choices);
std::string Selected(const QComboBox* select);

// A label aligned to the trailing edge of its grid cell.
QLabel* RowLabel(const QString& text);

QWidget* createGeneralTab();
QWidget* createAffichageTab();
QWidget* createTicketTab();
QWidget* createTechniqueTab();
void updateGeneral();
void updateAffichage();
void updateTicket();
void updateTechnique();

// The text of a whole number, nothing else; none otherwise.
std::optional<int> ParseWhole(const std::string& text);

std::string VolumeCaption(double volume);
std::string PoliceCaption(double size);

}  // namespace ecran::param::internal
