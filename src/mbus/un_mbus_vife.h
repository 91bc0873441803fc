#pragma once

// VIF/VIFE tables: give each readout record its quantity, unit, scaling and
// value kind, and name quantities, functions and media.

#include "mbus/un_mbustypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// code: the VIF with bit 7 cleared, 00h to 7Ah. Codes 6Ch, 6Dh (dates) and
// 7Ah (bus address) read the data bytes: this form rebuilds them from the
// record's DataField and RawValue; the form below takes them as received.
void ApplyPrimaryVif(TCounterResult &record, uint8_t code);
// As above with the data field bytes as received (after any mode-2 reversal);
// the decoder calls this one.
void ApplyPrimaryVif(TCounterResult &record, uint8_t code, const QByteArray &data);
// code: the VIFE after a VIF of FBh (or 7Bh), bit 7 cleared.
void ApplyFbExtension(TCounterResult &record, uint8_t code);
// code: the VIFE after a VIF of FDh (or 7Dh), bit 7 cleared.
void ApplyFdExtension(TCounterResult &record, uint8_t code, uint8_t dataField, const QByteArray &data);
void ApplyPlainTextUnit(TCounterResult &record, const QString &unit);
// One combinable VIFE, bit 7 cleared; appends to Remark, may rescale ValueText.
void ApplyVife(TCounterResult &record, uint8_t code);
// Unit of a fixed-structure counter: unit code 0 to 63, the 4 counter bytes, binary-coded flag.
void ApplyFixedUnit(TCounterResult &record, uint8_t unitCode, const QByteArray &counter, bool binary);

// Text lookups, translated into the current language. The texts live as long
// as the program: a reference stays valid on any thread (and keeps the
// language it was looked up in), and copying one counts no references.
const QString &QuantityText(int quantity);
const QString &ExtensionTextOf(int index);
const QString &FunctionText(int function);
const QString &MediumText(int medium);
// The VIFE text as a format, with its %s and %d places still open.
const QString &VifeText(int index);
// The same quantity and extension texts untranslated (the source language),
// which stay the same in every interface language: keys for finding a
// record's row whatever language shows it.
const char *QuantitySourceText(int quantity);
const char *ExtensionSourceText(int index);
// Medium code of the 4-bit medium of a fixed-structure block.
int FixedMediumCode(int medium4);
// Unit symbol 0 to 27 (0 is the empty text); other indices give the empty text.
// The symbols live as long as the program.
const QString &UnitSymbol(int index);
