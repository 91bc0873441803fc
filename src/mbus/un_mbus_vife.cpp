// Placeholder until the tables land: every routine leaves the record as it is.
#include "mbus/un_mbus_vife.h"

void ApplyPrimaryVif(TCounterResult &, uint8_t) {}
void ApplyFbExtension(TCounterResult &, uint8_t) {}
void ApplyFdExtension(TCounterResult &, uint8_t, uint8_t, const QByteArray &) {}
void ApplyPlainTextUnit(TCounterResult &, const QString &) {}
void ApplyVife(TCounterResult &, uint8_t) {}
void ApplyFixedUnit(TCounterResult &, uint8_t, const QByteArray &, bool) {}
QString QuantityText(int) { return {}; }
QString ExtensionTextOf(int) { return {}; }
QString FunctionText(int) { return {}; }
QString MediumText(int) { return {}; }
QString VifeText(int) { return {}; }
int FixedMediumCode(int) { return 0; }
