#pragma once

// What a list of meters shows of a meter's identification, so that meters of
// one type can be told apart.

#include "mbus/un_mbustypes.h"

#include <QString>

// The ID as eight hexadecimal digits (the BCD digits sent); empty while it is
// not known.
QString IdentificationIdText(const TTelegramHeader &id);
// The manufacturer's three letters; empty while not known (no identification
// yet, or a fixed-structure answer, which carries no manufacturer).
QString IdentificationManufacturerText(const TTelegramHeader &id);
