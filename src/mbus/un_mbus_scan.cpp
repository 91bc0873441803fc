// The bus scans of the protocol: one pass over primary addresses or one
// digit-by-digit search over secondary addresses at the current baud rate.

#include "mbus/un_mbusp.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text) { return QCoreApplication::translate("un_mbusp", text); }

// Hands a meter that was read to the caller unless it is known already.
void reportMeter(TScanContext &context, const TReadState &answer, TFoundBy foundBy)
{
    if (context.IsKnownMeter && context.IsKnownMeter(answer.Header.Id))
        return;
    if (context.MeterFound)
        context.MeterFound(answer, context.Records, foundBy);
}

}  // namespace

void TMbusProtocol::ScanPrimary(int from, int to, int attempts, bool broadcast, TScanContext &context)
{
    context.Attempts = attempts;
    Log(tr("Scanning primary addresses..."));
    Com().SourceName = tr("M-Bus slave");
    int result = ProbeCollision;
    if (broadcast) {
        context.Records.clear();
        result = ScanAddress(mbus::AddrAny, context);
    }
    if (result == ProbeCollision) {
        for (int a = from; a <= to; ++a) {
            context.Records.clear();
            if (ScanAddress(uint8_t(a), context) == ProbeCollision) {
                Log(tr("Primary address collision (%1).").arg(a));
                if (context.CollisionFound)
                    context.CollisionFound(uint8_t(a));
            }
        }
    }
    Log(tr("Meter scan done."));
}

int TMbusProtocol::ScanAddress(uint8_t address, TScanContext &context)
{
    TCommunicator &com = Com();
    int result = ProbeCollision;
    for (int attempt = 1; attempt <= context.Attempts; ++attempt) {
        try {
            if (OnScanProgress)
                OnScanProgress(QString::number(address), attempt);
            Log(tr("Scaning address %1, attempt %2...").arg(address).arg(attempt));
            result = ProbePrimary(address);
            if (result == ProbeOne) {
                CheckCancel();
                TReadState answer;
                answer.Address = address;
                try {
                    ReadMeterPrimary(answer, context.Records, 1, TReadLog::Logged, TFcb::Clear);
                } catch (const EMBusException &e) {
                    Log(e.Message());
                    return ProbeCollision;
                }
                reportMeter(context, answer, TFoundBy::Primary);
                return result;
            }
            if (result == ProbeCollision)
                return result;
        } catch (const EComException &) {
            if (com.IsCancelled())
                throw;
        } catch (const std::exception &e) {
            if (com.IsCancelled())
                throw;
            Log(QString::fromUtf8(e.what()));
        }
    }
    return result;
}

void TMbusProtocol::ScanSecondary(int attempts, TScanContext &context)
{
    context.Attempts = attempts;
    Log(tr("Scanning secondary addresses..."));
    Com().SourceName = tr("M-Bus slave");
    SearchLevel(TTelegramHeader(), 0, context);
    Log(tr("Meter scan done."));
}

void TMbusProtocol::SearchLevel(const TTelegramHeader &parent, int depth, TScanContext &context)
{
    const uint32_t mask = depth >= 7 ? 0xFFFFFFFFu : (uint32_t(1) << (4 * (depth + 1))) - 1;
    const uint32_t base = ~mask | ((mask >> 4) & parent.Id);
    const uint32_t step = uint32_t(1) << (4 * depth);
    for (uint32_t digit = 0; digit <= 9; ++digit) {
        TTelegramHeader address;  // manufacturer, version and medium stay wildcards
        address.Id = base + digit * step;
        // Without any attempt nothing answered, so nothing is searched deeper.
        int result = ProbeSilent;
        for (int attempt = 1; attempt <= context.Attempts; ++attempt) {
            try {
                const QString text = FormatSecondaryAddress(address);
                if (OnScanProgress)
                    OnScanProgress(text, attempt);
                Log(tr("Scaning address %1, attempt %2...").arg(text).arg(attempt));
                CheckCancel();
                result = ProbeSecondary(address);
                if (result == ProbeOne) {
                    CheckCancel();
                    context.Records.clear();
                    TReadState answer;
                    ReadMeterSecondary(address, answer, context.Records, 1, TReadLog::Logged, TFcb::Clear);
                    reportMeter(context, answer, TFoundBy::Secondary);
                    break;
                }
                if (result == ProbeCollision)
                    break;
            } catch (const EMBusException &) {
                // A damaged answer costs an attempt.
            }
        }
        if (result == ProbeCollision && depth < 7)
            SearchLevel(address, depth + 1, context);
    }
}
