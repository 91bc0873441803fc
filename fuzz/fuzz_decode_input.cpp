// libFuzzer target: the text input of `quillon-cli decode` (frames in
// hexadecimal, one a line, comments and blank lines) through parsing,
// decoding and both renderings.
#include "mbus/un_mbus_decode.h"
#include "mbus/un_mbus_display_utils.h"
#include "mbus/un_mbus_json.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<TDecodedTelegram> telegrams;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QByteArray frame;
        if (!HexToBytes(line, frame))
            continue;
        telegrams << DecodeTelegram(frame);
    }
    (void)TelegramsJson(telegrams);
    for (const TDecodedTelegram &t : telegrams) {
        if (!t.HeaderValid)
            continue;
        (void)HeaderDumpLines(t.Header, t.Frame.Structure(), t.Frame.Address);
        (void)RecordDumpLines(t.Records, t.Frame.Structure());
    }
    return 0;
}
