// libFuzzer target: received frames and raw user data through the whole
// decoder (frame check, variable and fixed structures, tables, texts, JSON)
// and the byte codecs. A decoding failure must be an EMBusException; any
// other exception, crash, sanitizer report or hang is a finding.
#include "mbus/un_mbus.h"
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"

#include <cstddef>
#include <cstdint>

namespace {

void render(const TCounterList &list, TDataStructure structure)
{
    (void)RecordDumpLines(list, structure);
    for (const auto &r : list) {
        (void)RecordValueText(r);
        (void)RecordName(r);
    }
}

template <class F>
void expectOnlyMBusFailures(F &&f)
{
    try {
        f();
    } catch (const EMBusException &) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // As a received frame, the way the readout and the decode command take it.
    const TDecodedTelegram t = DecodeTelegram(bytes);
    (void)TelegramsJson({t});
    if (t.HeaderValid) {
        (void)HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address);
        render(t.Records, t.Frame.Structure());
    }

    // As user data straight away, so that mutations need no valid checksum.
    for (const TByteOrder order : {TByteOrder::LsbFirst, TByteOrder::MsbFirst}) {
        TTelegramHeader header;
        TCounterList list;
        expectOnlyMBusFailures([&] { DecodeVariableData(bytes, order, header, list); });
        render(list, TDataStructure::Variable);
        list.clear();
        expectOnlyMBusFailures([&] { DecodeFixedData(bytes, order, header, list); });
        render(list, TDataStructure::Fixed);
    }

    // The codecs on their own.
    expectOnlyMBusFailures([&] { (void)BcdToFloat(bytes); });
    expectOnlyMBusFailures([&] { (void)DateGToDate(bytes); });
    expectOnlyMBusFailures([&] { (void)DateTimeFToDateTime(bytes); });
    expectOnlyMBusFailures([&] { (void)Real32ToFloat(bytes); });
    (void)SignedBinToFloat(bytes);
    (void)UnsignedBinToFloat(bytes);
    return 0;
}
