/*
 * Finds the route of a command number by searching two tables in turn: the short local list of
 * special routes, then the flow table, where a match always means SetCommand.
 */
#include "commands/un_command_table.h"

#include "commands/un_flow.h"

#include <array>

namespace {

struct TRouteRow {
    int Number;
    TCommandRoute Route;
};

// The commands whose flow is not one of the set-command flows.
constexpr std::array<TRouteRow, 5> kRoutes{{
    {0, TCommandRoute::Readout},
    {13, TCommandRoute::History},
    {21, TCommandRoute::DeviceConfiguration},
    {28, TCommandRoute::History},
    {30, TCommandRoute::History},
}};

}  // namespace

std::optional<TCommandRoute> CommandRoute(int number)
{
    // Searched first, so its route would win over a flow table row with the same number.
    for (const TRouteRow &row : kRoutes)
        if (row.Number == number)
            return row.Route;
    for (const flows::TFlowRow &row : flows::FlowTable())
        if (row.Number == number)
            return TCommandRoute::SetCommand;
    return std::nullopt;
}
