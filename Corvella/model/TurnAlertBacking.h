#pragma once

#include "model/turns/TurnAlerts.h"

#include <vector>

// Which of the panel's cards the model still backs, asked after every apply: the cards'
// conversations are found in one pass over the list rather than one pass per card.
namespace corvella::app {

class AppModel;

// The cards, in their order, that may stay in the panel (AppModel::backsTurnAlert for each).
std::vector<TurnAlert> backedTurnAlerts(const AppModel& model, const std::vector<TurnAlert>& cards);

} // namespace corvella::app
