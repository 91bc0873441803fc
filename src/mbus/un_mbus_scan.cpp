// The bus scans of the protocol: one pass over primary addresses or one
// digit-by-digit search over secondary addresses at the current baud rate.

#include "mbus/un_mbusp.h"

#include <QCoreApplication>

namespace {

// The texts of this unit, under its own translation context (lupdate sees it).
struct un_mbusp {
    Q_DECLARE_TR_FUNCTIONS(un_mbusp)
};

// Hands a meter that was read to the caller unless it is known already.
void reportMeter(TScanContext &context, const TReadState &answer, TFoundBy foundBy)
{
    if (context.IsKnownMeter && context.IsKnownMeter(answer.Header.Id))
        return;
    if (context.MeterFound)
        context.MeterFound(answer, context.Records, foundBy);
}

// The log line of a meter that answered but could not be read, with the
// first line of its failure (the set-up info, if any, is in the log already).
void logUnread(TCommunicator &com, const QString &address, const QString &error)
{
    com.Log(un_mbusp::tr("The meter at address %1 answered but could not be read: %2")
                .arg(address, error.section(QStringLiteral("\r\n"), 0, 0)));
}

// Tells the caller about a meter that answered but could not be read.
void reportUnread(TScanContext &context, TUnreadMeter meter)
{
    if (context.MeterUnread)
        context.MeterUnread(meter);
}

}  // namespace

void TMbusProtocol::ScanPrimary(int from, int to, int attempts, bool broadcast, TScanContext &context)
{
    context.Attempts = attempts;
    Log(un_mbusp::tr("Scanning primary addresses..."));
    Com().SourceName = MbusSlaveName();
    int result = ProbeCollision;
    QString broadcastError;
    if (broadcast) {
        context.Records.clear();
        result = ScanAddress(mbus::AddrAny, context);
        if (result == ProbeUnread)
            broadcastError = context.ReadError;
    }
    // A single meter that answered at 254 but could not be read there is
    // looked for at its own address in the range.
    if (result == ProbeCollision || result == ProbeUnread) {
        bool answered = false;
        for (int a = from; a <= to; ++a) {
            context.Records.clear();
            const int r = ScanAddress(uint8_t(a), context);
            answered = answered || r != ProbeSilent;
            if (r == ProbeCollision) {
                Log(un_mbusp::tr("Primary address collision (%1).").arg(a));
                if (context.CollisionFound)
                    context.CollisionFound(uint8_t(a));
            } else if (r == ProbeUnread) {
                reportUnread(context, TUnreadMeter{a, {}, 0, context.ReadError});
            }
        }
        // Nothing answered in the range: the meter of the broadcast probe
        // is outside it, and stays reported as not read.
        if (!broadcastError.isEmpty() && !answered)
            reportUnread(context, TUnreadMeter{mbus::AddrAny, {}, 0, broadcastError});
    }
    Log(un_mbusp::tr("Meter scan done."));
}

int TMbusProtocol::ScanAddress(uint8_t address, TScanContext &context)
{
    TCommunicator &com = Com();
    int result = ProbeCollision;
    context.ReadError.clear();
    for (int attempt = 1; attempt <= context.Attempts; ++attempt) {
        try {
            if (OnScanProgress)
                OnScanProgress(QString::number(address), attempt);
            Log(un_mbusp::tr("Scaning address %1, attempt %2...").arg(address).arg(attempt));
            result = ProbePrimary(address);
            if (result == ProbeOne) {
                CheckCancel();
                TReadState answer;
                answer.Address = address;
                try {
                    ReadMeterPrimary(answer, context.Records, 1, TReadLog::Logged, TFcb::Clear);
                } catch (const EMBusException &e) {
                    // Damaged or undecodable telegrams, three times over:
                    // probing again would only repeat them.
                    context.ReadError = e.Message();
                    break;
                } catch (const std::exception &e) {
                    if (com.IsCancelled())
                        throw;
                    context.ReadError = QString::fromUtf8(e.what());
                    continue;
                }
                context.ReadError.clear();
                reportMeter(context, answer, TFoundBy::Primary);
                return result;
            }
            if (result == ProbeCollision) {
                context.ReadError.clear();
                return result;
            }
        } catch (const EComException &) {
            if (com.IsCancelled())
                throw;
        } catch (const std::exception &e) {
            if (com.IsCancelled())
                throw;
            Log(QString::fromUtf8(e.what()));
        }
    }
    if (context.ReadError.isEmpty())
        return result;
    logUnread(com, QString::number(address), context.ReadError);
    return ProbeUnread;
}

void TMbusProtocol::ScanSecondary(int attempts, TScanContext &context)
{
    context.Attempts = attempts;
    Log(un_mbusp::tr("Scanning secondary addresses..."));
    Com().SourceName = MbusSlaveName();
    SearchLevel(TTelegramHeader(), 0, context);
    Log(un_mbusp::tr("Meter scan done."));
}

void TMbusProtocol::SearchLevel(const TTelegramHeader &parent, int depth, TScanContext &context)
{
    TCommunicator &com = Com();
    const uint32_t mask = depth >= 7 ? 0xFFFFFFFFu : (uint32_t(1) << (4 * (depth + 1))) - 1;
    const uint32_t base = ~mask | ((mask >> 4) & parent.Id);
    const uint32_t step = uint32_t(1) << (4 * depth);
    for (uint32_t digit = 0; digit <= 9; ++digit) {
        TTelegramHeader address;  // manufacturer, version and medium stay wildcards
        address.Id = base + digit * step;
        // Without any attempt nothing answered, so nothing is searched deeper.
        int result = ProbeSilent;
        QString readError;
        for (int attempt = 1; attempt <= context.Attempts; ++attempt) {
            try {
                const QString text = FormatSecondaryAddress(address);
                if (OnScanProgress)
                    OnScanProgress(text, attempt);
                Log(un_mbusp::tr("Scaning address %1, attempt %2...").arg(text).arg(attempt));
                CheckCancel();
                result = ProbeSecondary(address);
                if (result == ProbeOne) {
                    CheckCancel();
                    context.Records.clear();
                    TReadState answer;
                    try {
                        ReadMeterSecondary(address, answer, context.Records, 1, TReadLog::Logged, TFcb::Clear);
                    } catch (const EComException &e) {
                        // The selected meter did not answer its REQ_UD2 in time: it
                        // was deselected, and the search goes on without it. A
                        // cancel or a lost line still ends the search.
                        if (!e.IsTimeout || com.IsCancelled())
                            throw;
                        readError = e.Message();
                        continue;
                    } catch (const EMBusException &e) {
                        readError = e.Message();
                        continue;
                    }
                    readError.clear();
                    reportMeter(context, answer, TFoundBy::Secondary);
                    break;
                }
                if (result == ProbeCollision) {
                    readError.clear();
                    break;
                }
            } catch (const EMBusException &) {
                // A damaged answer costs an attempt.
            }
        }
        if (!readError.isEmpty()) {
            logUnread(com, FormatSecondaryAddress(address), readError);
            TUnreadMeter unread;
            unread.SecondaryAddress = address;
            unread.Error = readError;
            reportUnread(context, unread);
            continue;
        }
        if (result == ProbeCollision && depth < 7)
            SearchLevel(address, depth + 1, context);
    }
}
