#pragma once

#include "commands/un_unanswered_dialogs.h"
