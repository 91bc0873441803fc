#pragma once

// The change journal of quillon-cli: where it is (the local file in the
// user's data folder, and a team's server from --journal or the stored
// option) and what every meter command records into it.

#include "commands/un_flow_journal.h"

#include <memory>

namespace cli {

// The journal named by url ("postgresql://…"; empty: the stored server, if
// any). Throws EJournalException.
std::unique_ptr<TJournal> OpenJournal(const QString &url);

}  // namespace cli
