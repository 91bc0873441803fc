// quillon-cli scan, read and send as a script uses them: the built tool run
// against the simulated bus on a pseudo-terminal, with a settings file of
// its own.

#include "sim_scenario.h"
#include "sim_simulator.h"

#include "csv_reader.h"
#include "xlsx_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include "small_disk.h"
#include "tool_run.h"

#include <sys/stat.h>

#include <memory>
#include <tuple>

namespace {

// Builds one simulated telegram holding a single 32-bit record: DIF 04 with VIF 13, a volume in
// steps of 0.001 m3, so v = 12345 reads as 12.345 m3. Setting more tells the reader that another
// telegram follows this one.
QString Telegram(int v, bool more = false)
{
    // The boolean is passed as the bare word true or false, which makes it a JSON literal in the
    // result.
    return QStringLiteral(R"({"records":[{"dib":"04","vib":"13","value":%1}],"more":%2})")
        .arg(v)
        .arg(more ? "true" : "false");
}

// Builds the JSON object of one meter. The telegrams argument is the inside of a JSON array, so
// several Telegram() results have to be joined with commas by the caller; extra is one or more
// complete members, such as a "faults" object, without a trailing comma.
QString Meter(int address, const QString &id, int baud, const QString &telegrams = Telegram(1),
              const QString &extra = {})
{
    // After the first three arg() calls %4 and %5 are left, and the two-argument form fills both
    // in one pass, so nothing inside the telegrams text is taken for a placeholder. The comma
    // after extra is added here when extra is not empty; otherwise the object would have a stray
    // comma before "telegrams".
    return QStringLiteral(
               R"({"address":%1,"id":"%2","manufacturer":"QXA","version":1,"medium":4,"baud":%3,%5"telegrams":[%4]})")
        .arg(address)
        .arg(id)
        .arg(baud)
        .arg(telegrams, extra.isEmpty() ? QString() : extra + QLatin1Char(','));
}

// A long frame with a correct checksum, in hexadecimal with blanks.
QString LongFrameHex(const QByteArray &body)  // body: C, A, CI and the data
{
    // The frame is 68 L L 68, the body, the checksum and 16. L counts the body alone and is a
    // single byte, so a body may hold at most 255 bytes.
    QByteArray f;
    f.append(char(0x68)).append(char(body.size())).append(char(body.size())).append(char(0x68)).append(body);
    // The checksum covers the body but neither the start bytes nor the lengths. The cast counts
    // each byte as 0 to 255 even where char is signed.
    unsigned sum = 0;
    for (char c : body)
        sum += uint8_t(c);
    // The low byte of the sum is kept: the body 53 05 51 0C FD 16 78 56 34 12 adds up to 2DC, so
    // DC is sent.
    f.append(char(sum & 0xFF)).append(char(0x16));
    // toHex gives lower-case digits; a test that compares them with the tool's upper-case frame
    // log has to convert first.
    return QString::fromLatin1(f.toHex(' '));
}

using TRun = TToolRun;

// Each test gets a fresh fixture, and with it a settings folder of its own, so stored values
// cannot pass from one test to another. All runs within one test share the folder and the
// simulated bus.
class CliLine : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no run starts with an unusable
    // settings folder.
    void SetUp() override { ASSERT_TRUE(m_config.isValid()); }
    void TearDown() override
    {
        // Tests that work without a bus do not call Start and leave sim null. A test may also have
        // stopped the simulator itself, in which case this is a second Stop.
        if (sim)
            sim->Stop();
    }

    // Puts the given Meter() objects on a new simulated bus. It has to come before any Cli call
    // with onLine set, because that call asks the simulator for its line. Calling it again
    // replaces the previous simulator.
    void Start(const QStringList &meters)
    {
        // The meters answer after a delay of 2 ms, which keeps the runs short.
        const QString json =
            QStringLiteral(R"({"bus":{"reply_delay_ms":2},"meters":[%1]})").arg(meters.join(QLatin1Char(',')));
        sim = std::make_unique<TSimulator>(ParseScenario(json.toUtf8(), QStringLiteral("test.json")));
        sim->StartPty();
    }

    // Runs quillon-cli with args on the simulator's line and short reply options.
    TRun Cli(QStringList args, bool onLine = true)
    {
        // A test passes onLine = false when it gives its own --port or needs no bus; sim is then
        // not touched and may be null. The options go behind the caller's arguments, in the
        // by-value copy of the list.
        if (onLine)
            args << SimLineOptions(sim->SlavePath());
        return RunCli(args, m_config.path());
    }

    // Writes the tool's settings file (the store the runs use).
    void WriteSettings(const QByteArray &text)
    {
        // The path lies under the same folder that Cli and CliRedirected hand to RunCli. The file
        // has to be written before the run that is meant to see it.
        QDir(m_config.path()).mkpath(QStringLiteral("Quillon 3"));
        QFile f(m_config.filePath(QStringLiteral("Quillon 3/3.6.conf")));
        // A failed ASSERT here returns from this helper, not from the calling test. On success the
        // file is closed, and its buffer flushed, when f goes out of scope at the end of the
        // helper.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Runs quillon-cli with its stdin from inFile and its stdout to outFile (either may be empty).
    TRun CliRedirected(const QStringList &args, const QString &inFile, const QString &outFile)
    {
        // QProcess takes file redirections into account when it starts the process, so they are
        // set through this callback and not on a result afterwards. An empty name leaves that
        // channel as RunCli set it up.
        return RunCli(args, m_config.path(), 60000, [&](QProcess &p) {
            if (!inFile.isEmpty())
                p.setStandardInputFile(inFile);
            if (!outFile.isEmpty())
                p.setStandardOutputFile(outFile);
        });
    }

    // Null until Start. Tests also use it directly, for the path of the line and for the log of
    // what reached the bus.
    std::unique_ptr<TSimulator> sim;

private:
    // The folder and the settings in it are deleted when the fixture is destroyed.
    QTemporaryDir m_config;
};

}  // namespace

TEST_F(CliLine, ScanJsonListsEveryMeterBehindACollidingBroadcast)
{
    // Both meters share one baud rate, so a request that addresses all meters at once would be
    // answered by both together. The scan has to tell them apart by their own addresses, 1 and 3,
    // within the range 0 to 4.
    Start({Meter(1, QStringLiteral("00000001"), 9600), Meter(3, QStringLiteral("00000003"), 9600)});
    const TRun r = Cli({"scan", "--json", "--baud", "9600", "--from", "0", "--to", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject doc = r.Json();
    const QJsonArray meters = doc[QStringLiteral("meters")].toArray();
    // Fatal, because the checks below index into the array; the output is printed to show what was
    // found instead.
    ASSERT_EQ(meters.size(), 2) << r.out.constData();
    EXPECT_EQ(meters[0].toObject()[QStringLiteral("address")].toInt(), 1);
    EXPECT_EQ(meters[1].toObject()[QStringLiteral("address")].toInt(), 3);
    EXPECT_EQ(meters[1].toObject()[QStringLiteral("baud")].toInt(), 9600);
    EXPECT_EQ(meters[1].toObject()[QStringLiteral("header")].toObject()[QStringLiteral("id")].toString(),
              QStringLiteral("00000003"));
    // Two meters at different addresses are no conflict for the user, so nothing may be listed as
    // a collision.
    EXPECT_TRUE(doc[QStringLiteral("collisions")].toArray().isEmpty());
}

TEST_F(CliLine, SecondaryScanOverTwoRatesFindsAMeterAtEach)
{
    // Each meter listens at a rate of its own, so a scan that tried just one entry of the list
    // 2400,9600 would find one meter.
    Start({Meter(1, QStringLiteral("12345678"), 2400), Meter(2, QStringLiteral("87654321"), 9600)});
    const TRun r = Cli({"scan", "--secondary", "--baud", "2400,9600", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray meters = r.Json()[QStringLiteral("meters")].toArray();
    ASSERT_EQ(meters.size(), 2) << r.out.constData();
    // The parts are ID, manufacturer, version and medium. The manufacturer is the M-Bus packing of
    // three letters, five bits each: for QXA, 17 * 1024 + 24 * 32 + 1 = 18177, which is 4701 in
    // hexadecimal.
    EXPECT_EQ(meters[0].toObject()[QStringLiteral("secondary_address")].toString(),
              QStringLiteral("12345678-4701-01-04"));
    EXPECT_EQ(meters[0].toObject()[QStringLiteral("baud")].toInt(), 2400);
    // The results stand in the order of the rates given, 2400 before 9600.
    EXPECT_EQ(meters[1].toObject()[QStringLiteral("baud")].toInt(), 9600);
    EXPECT_EQ(meters[1].toObject()[QStringLiteral("found_by")].toString(), QStringLiteral("secondary"));
}

TEST_F(CliLine, ScanWithoutMeterFailsWithTheText)
{
    // The meter's address 1 lies inside the scanned range; it is the rate, 2400 against the
    // scanned 9600, that keeps it from being found.
    Start({Meter(1, QStringLiteral("00000001"), 2400)});
    // The scan's log is the output for people only with --verbose; the
    // failure is told on stderr either way, once.
    for (const bool verbose : {false, true}) {
        QStringList args{"scan", "--baud", "9600", "--to", "2"};
        if (verbose)
            args << QStringLiteral("--verbose");
        const TRun r = Cli(args);
        EXPECT_EQ(r.exitCode, 1);
        // Counted and not just searched for, since with --verbose the text could otherwise appear
        // a second time through the log.
        EXPECT_EQ(r.err.count("No meter was detected."), 1) << r.err.constData();
        // Compares the presence of the log line with the flag, so one check covers both passes:
        // absent without --verbose, present with it.
        EXPECT_EQ(r.out.contains("Searching for meters..."), verbose) << r.out.constData();
    }
}

TEST_F(CliLine, ReadJsonHoldsEveryTelegramsRecords)
{
    // The first two telegrams announce a successor and the third does not, so the read has to go
    // on twice and then stop.
    Start({Meter(5, QStringLiteral("12345678"), 9600,
                 Telegram(10, true) + ',' + Telegram(20, true) + ',' + Telegram(30))});
    // Address 254 is answered by any meter, which works here because a single one is on the line.
    const TRun r = Cli({"read", "--address", "254", "--baud", "9600", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject doc = r.Json();
    EXPECT_EQ(doc[QStringLiteral("telegrams")].toInt(), 3);
    const QJsonArray records = doc[QStringLiteral("records")].toArray();
    ASSERT_EQ(records.size(), 3);
    // The raw value is the number as transmitted, before the unit's factor of 0.001 is applied:
    // 30, not 0.030.
    EXPECT_EQ(records[2].toObject()[QStringLiteral("raw_value")].toDouble(), 30);
    // The index runs on across telegrams; the single record of the third telegram gets 2, not 0.
    EXPECT_EQ(records[2].toObject()[QStringLiteral("index")].toInt(), 2);
    const QJsonObject meter = doc[QStringLiteral("meter")].toObject();
    // The address reported is the one from the meter's reply, 5, and not the 254 that was asked
    // for.
    EXPECT_EQ(meter[QStringLiteral("address")].toInt(), 5);
    EXPECT_EQ(meter[QStringLiteral("last_address")].toInt(), 5);
    EXPECT_EQ(meter[QStringLiteral("baud")].toInt(), 9600);
    EXPECT_FALSE(meter[QStringLiteral("read_time")].toString().isEmpty());
    EXPECT_EQ(doc[QStringLiteral("header")].toObject()[QStringLiteral("manufacturer")].toString(), QStringLiteral("QXA"));
}

TEST_F(CliLine, ReadBySecondaryAddressWithTheDumpsForPeople)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600)});
    // The F digits are wildcards, so the ID alone selects the meter.
    const TRun r = Cli({"read", "--secondary-address", "12345678-FFFF-FF-FF", "--baud", "9600", "--debug"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("Secondary address selection...")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("Command executed successfully."));
    // The frame is the link reset (control byte 40) to FD, address 253, which stands for the meter
    // selected by secondary address. Its checksum is 40 + FD = 13D, cut to 3D.
    EXPECT_TRUE(r.err.contains(">> 10|40|FD|3D|16")) << "the frame log goes to stderr: " << r.err.constData();
    // The output for people must stay free of frame lines even with --debug.
    EXPECT_FALSE(r.out.contains(">> "));
}

// The secondary address the search reports for a fixed-structure meter is
// one it answers to: the fields its telegram does not carry are wildcards.
TEST_F(CliLine, FixedStructureMeterFoundBySearchReadsBackByTheReportedAddress)
{
    // A fixed-structure telegram carries the ID but no manufacturer or version. The scenario still
    // gives the meter QXZ and 2, so a tool that made up or guessed these parts would show a
    // different address below.
    Start({QStringLiteral(
        R"({"address":31,"id":"20260031","manufacturer":"QXZ","version":2,"medium":7,"baud":9600,)"
        R"("telegrams":[{"status":0,"fixed":[{"medium":7,"units":[41,62],"values":[482210,470015]}]}]})")});
    const TRun scan = Cli({"scan", "--secondary", "--baud", "9600", "--json"});
    ASSERT_EQ(scan.exitCode, 0) << scan.err.constData();
    const QJsonArray meters = scan.Json()[QStringLiteral("meters")].toArray();
    ASSERT_EQ(meters.size(), 1) << scan.out.constData();
    const QString address = meters[0].toObject()[QStringLiteral("secondary_address")].toString();
    EXPECT_EQ(address, QStringLiteral("20260031-FFFF-FF-FF"));
    // The header's medium is 15 here, not the 7 given in the scenario.
    EXPECT_EQ(meters[0].toObject()[QStringLiteral("header")].toObject()[QStringLiteral("medium")].toInt(), 15);

    // The address goes back in exactly as it was printed, which is the point of the test: a user
    // can copy it from the scan into a read.
    const TRun read = Cli({"read", "--secondary-address", address, "--baud", "9600", "--json"});
    ASSERT_EQ(read.exitCode, 0) << read.err.constData();
    const QJsonObject doc = read.Json();
    EXPECT_TRUE(doc[QStringLiteral("meter")].toObject()[QStringLiteral("fixed")].toBool());
    EXPECT_EQ(doc[QStringLiteral("meter")].toObject()[QStringLiteral("secondary_address")].toString(), address);
    const QJsonArray records = doc[QStringLiteral("records")].toArray();
    // One fixed telegram holds two counters, 482210 and 470015, and each becomes a record of its
    // own.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject()[QStringLiteral("raw_value")].toDouble(), 482210);
}

TEST_F(CliLine, ReadOfASilentAddressFailsWithTheTimeoutText)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600)});
    // The only meter has address 5, so nobody answers at 7. Without the link reset, the request
    // for data is the first thing that can time out.
    const TRun r = Cli({"read", "--address", "7", "--baud", "9600", "--no-snd-nke", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Timeout expired. Device is not responding.")) << r.err.constData();
    // A script that parses stdout gets either a whole document or nothing; the reason for the
    // failure is on stderr.
    EXPECT_TRUE(r.out.isEmpty()) << "no document for a failed read";
}

// The readings written by read --export, per format: the header rows, then
// the record (#1, "Volume", 12.345 m3) as the window's grid shows it.
TEST_F(CliLine, ReadExportWritesTheReadingsInEveryFormat)
{
    // With the telegram's factor of 0.001 the raw 12345 becomes 12.345, the value looked for in
    // each format below.
    Start({Meter(5, QStringLiteral("12345678"), 9600, Telegram(12345))});
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QStringList titles = {"#", "Name", "Remark", "Value", "Unit", "Value Type", "Tariff", "Storage number",
                                "Device"};
    const int recordRow = 6;  // after the six header rows

    // Text: comma for .csv, the chosen delimiter for .txt.
    for (const auto &[name, delimiter, extra] :
         {std::tuple{"readings.csv", ',', QStringList{}},
          std::tuple{"readings.txt", ';', QStringList{"--delimiter", "semicolon"}}}) {
        const QString file = out.filePath(QLatin1String(name));
        const TRun r = Cli(QStringList{"read", "--address", "5", "--baud", "9600", "--export", file} + extra);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        QString error;
        const QList<QStringList> records = ReadCsv(QString::fromUtf8(f.readAll()), QLatin1Char(delimiter), &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // One title row, six header rows and one record make 8, so the record sits at index 1 + 6
        // = 7.
        ASSERT_EQ(records.size(), 1 + recordRow + 1) << name;
        EXPECT_EQ(records[0], titles);
        // The first header row gives the meter ID, with its label in the Name column and its
        // content in the Value column.
        EXPECT_EQ(records[1].value(1), "Meter ID");
        EXPECT_EQ(records[1].value(3), "12345678");
        const QStringList record = records[1 + recordRow];
        EXPECT_EQ(record.value(0), "1");
        EXPECT_EQ(record.value(1), "Volume");
        EXPECT_EQ(record.value(3), "12.345");
        EXPECT_EQ(record.value(4), "m3");
    }

    // The workbook: the meter's identity in a block above the table (six
    // lines and a blank one), numbers as numeric cells in the shown format,
    // the meter ID a text.
    const QString book = out.filePath("readings.xlsx");
    // The export goes to a file, so stdout is free for the JSON document and both can be asked for
    // in one run.
    TRun r = Cli({"read", "--address", "5", "--baud", "9600", "--export", book, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.Json()[QStringLiteral("records")].toArray().size(), 1) << "--json still prints the document";
    const TXlsxSheet sheet = ReadXlsx(book);
    ASSERT_TRUE(sheet.Error.isEmpty()) << sheet.Error.toStdString();
    EXPECT_EQ(sheet.Cells.value("A1").Text, "Meter ID");
    EXPECT_EQ(sheet.Cells.value("B1").Text, "12345678");
    EXPECT_EQ(sheet.Cells.value("B2").Text, "QXA");
    EXPECT_EQ(sheet.Cells.value("A5").Text, "Primary address");
    EXPECT_EQ(sheet.Cells.value("B5").Number, 5);
    EXPECT_EQ(sheet.Cells.value("A6").Text, "Read at");
    EXPECT_FALSE(sheet.Cells.value("B6").IsText) << "the read time is a date cell";
    // Rows 1 to 6 hold the identity and row 7 is blank, so the titles are in row 8, the six header
    // rows in 9 to 14 and the record in row 15. Column D is the fourth title, Value.
    EXPECT_EQ(sheet.Cells.value("D8").Text, "Value");
    // The ID has to be a text cell: as a number, an ID such as 00000001 would lose its leading
    // zeros.
    EXPECT_TRUE(sheet.Cells.value("D9").IsText);
    EXPECT_EQ(sheet.Cells.value("D9").Text, "12345678");
    const TXlsxCell value = sheet.Cells.value("D15");
    EXPECT_FALSE(value.IsText);
    EXPECT_DOUBLE_EQ(value.Number, 12.345);
    // Three decimals match the record's resolution of 0.001 m3, so a value such as 12.300 keeps
    // its zeros when shown.
    EXPECT_EQ(value.NumberFormat, "0.000");
    EXPECT_FALSE(sheet.Cells.value("A15").IsText);
    EXPECT_EQ(sheet.Cells.value("A15").Number, 1);
    EXPECT_EQ(sheet.Cells.value("B15").Text, "Volume");

    // XML: the record's value cell typed as a number.
    const QString xml = out.filePath("readings.xml");
    r = Cli({"read", "--address", "5", "--baud", "9600", "--export", xml});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QFile xf(xml);
    ASSERT_TRUE(xf.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xf);
    QString gridName, recordValue, meterId, readTime;
    // Remembers the row last entered, because a cell's own attributes are read for the column and
    // not for the row.
    int rowIndex = 0;
    // atEnd() also turns true after a parse error, so the loop ends on a broken file too;
    // hasError() is checked afterwards to tell the two apart.
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        // The identity and the read time are attributes of the grid element.
        if (reader.name() == QLatin1String("grid")) {
            gridName = reader.attributes().value("name").toString();
            meterId = reader.attributes().value("meter_id").toString();
            readTime = reader.attributes().value("read_time").toString();
        }
        else if (reader.name() == QLatin1String("row"))
            rowIndex = reader.attributes().value("index").toInt();
        else if (reader.name() == QLatin1String("cell") && rowIndex == recordRow + 1 &&
                 reader.attributes().value("column") == QLatin1String("4")) {
            // The attributes are copied before readElementText(), which moves the reader on to the
            // end of the cell.
            const QXmlStreamAttributes a = reader.attributes();
            // Type, value attribute and shown text are joined into one string, so a single
            // comparison checks all three. If the cell at row 7, column 4 is not found, the string
            // stays empty and that comparison fails.
            recordValue = a.value("type").toString() + ":" + a.value("value").toString() + ":";
            recordValue += reader.readElementText();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(gridName, "gridReadout");
    EXPECT_EQ(meterId, "12345678");
    EXPECT_TRUE(QDateTime::fromString(readTime, Qt::ISODate).isValid()) << readTime.toStdString();
    EXPECT_EQ(recordValue, "number:12.345:12.345");

    // HTML: a page with the value right-aligned.
    const QString html = out.filePath("readings.html");
    r = Cli({"read", "--address", "5", "--baud", "9600", "--export", html});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QFile hf(html);
    ASSERT_TRUE(hf.open(QIODevice::ReadOnly));
    const QByteArray page = hf.readAll();
    EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
    // The class n marks the numeric cell; the whole element is matched so that the value counts
    // only when it stands in such a cell.
    EXPECT_TRUE(page.contains("<td class=\"n\">12.345</td>")) << page.constData();
    EXPECT_TRUE(page.contains("<h1>Readings</h1>"));
    EXPECT_TRUE(page.contains("<th>Meter ID</th>"));
    // Matching the two neighbouring cells together ties the ID and the manufacturer to the same
    // row.
    EXPECT_TRUE(page.contains("<td>12345678</td><td>QXA</td>")) << page.constData();
}

// Several meters into one file: a table led by each row's meter, or a
// workbook with a sheet per meter named by its ID; --meta adds the
// identities to a CSV as '#' lines, and the JSON names each meter.
TEST_F(CliLine, ReadExportOfSeveralMetersWritesOneFile)
{
    // The readings differ, 0.111 and 0.222 m3 after scaling, so values assigned to the wrong meter
    // would show.
    Start({Meter(1, QStringLiteral("11111111"), 9600, Telegram(111)),
           Meter(2, QStringLiteral("22222222"), 9600, Telegram(222))});
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());

    const QString csv = out.filePath("meters.csv");
    TRun r = Cli({"read", "--address", "1,2", "--baud", "9600", "--export", csv, "--meta", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // With more than one meter the document has a "meters" array holding one document per meter; a
    // read of one meter puts these members at the top level.
    const QJsonArray docs = r.Json()[QStringLiteral("meters")].toArray();
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[1].toObject()["meter"].toObject()["id"].toString(), "22222222");
    EXPECT_EQ(docs[1].toObject()["meter"].toObject()["manufacturer"].toString(), "QXA");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF# meter_id: 11111111\r\n")) << "the '#' lines come first, after the byte order mark";
    // Drops the three bytes of the byte order mark before the text is split into lines.
    const QString text = QString::fromUtf8(bytes.mid(3));
    QStringList comments, data;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        (line.startsWith('#') ? comments : data) << line;
    EXPECT_TRUE(comments.contains("# meter_id: 11111111")) << text.toStdString();
    EXPECT_TRUE(comments.contains("# meter_id: 22222222")) << text.toStdString();
    EXPECT_TRUE(comments.contains("# address: 2")) << text.toStdString();
    QString error;
    const QList<QStringList> rows = ReadCsv(data.join(QStringLiteral("\r\n")), QLatin1Char(','), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // One title row, then six header rows and one record for each meter: rows 1 to 7 belong to the
    // first meter and rows 8 to 14 to the second, 15 rows in all.
    ASSERT_EQ(rows.size(), 1 + 2 * 7);
    EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"Meter ID", "Address", "#", "Name"}));
    EXPECT_EQ(rows[1].mid(0, 2), (QStringList{"11111111", "1"}));
    // Row 7 is the first meter's record. The two leading columns, Meter ID and Address, move Value
    // from index 3 to index 5.
    EXPECT_EQ(rows[7].value(5), "0.111") << rows[7].join('|').toStdString();
    EXPECT_EQ(rows[14].mid(0, 2), (QStringList{"22222222", "2"}));
    EXPECT_EQ(rows[14].value(5), "0.222") << rows[14].join('|').toStdString();

    const QString book = out.filePath("meters.xlsx");
    r = Cli({"read", "--address", "1,2", "--baud", "9600", "--export", book});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The sheet names are in the workbook part of the archive and not in the sheets, so that part
    // is read directly.
    const QByteArray workbook = ZipEntry(book, QStringLiteral("xl/workbook.xml"));
    EXPECT_TRUE(workbook.contains("name=\"11111111\"")) << workbook.constData();
    EXPECT_TRUE(workbook.contains("name=\"22222222\"")) << workbook.constData();
    // The sheet number counts from 1 and happens to equal the primary address of the meter on that
    // sheet, so one variable serves for both.
    for (const auto &[number, id] : {std::pair{1, "11111111"}, std::pair{2, "22222222"}}) {
        const TXlsxSheet sheet = ReadXlsx(book, number);
        ASSERT_TRUE(sheet.Error.isEmpty()) << sheet.Error.toStdString();
        EXPECT_EQ(sheet.Cells.value("B1").Text, id);
        EXPECT_EQ(sheet.Cells.value("B5").Number, number) << "the primary address";
        EXPECT_EQ(sheet.Cells.value("B8").Text, "Name");
    }

    // A text file of plain CSV keeps no '#' lines; --meta wants a text file.
    r = Cli({"read", "--address", "1,2", "--baud", "9600", "--export", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QFile plain(csv);
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    // The search is for '#' at the start of a line, because the title row itself contains a column
    // named "#".
    EXPECT_FALSE(plain.readAll().contains("\n#"));
    // Asking for --meta with a workbook is an error of usage, hence 2 and not the 1 of a failed
    // run.
    EXPECT_EQ(Cli({"read", "--address", "1", "--baud", "9600", "--export", book, "--meta"}).exitCode, 2);
}

TEST_F(CliLine, ReadExportIntoAMissingFolderFailsBeforeTheRead)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600)});
    QTemporaryDir out;
    // The temporary folder exists but its subfolder does not, and the tool is expected to refuse
    // rather than create it.
    const QString file = out.filePath("missing/readings.csv");
    const TRun r = Cli({"read", "--address", "5", "--baud", "9600", "--export", file});
    // The command line itself is well formed, so the exit code is 1, not the 2 of bad usage.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("does not exist")) << r.err.constData();
    // An empty simulator log shows that the target was checked before the first frame, so a long
    // read is not wasted on a file that cannot be written.
    EXPECT_TRUE(sim->Log().Entries().isEmpty()) << "nothing was sent to the meter";
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(CliLine, ReadExportOnAFullDiskFailsAndKeepsTheOldFile)
{
    // Needs a small file system mounted for the test; where that is not possible the test is
    // skipped with the reason, not failed.
    TSmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason().toStdString();
    Start({Meter(5, QStringLiteral("12345678"), 9600, Telegram(12345))});
    const QStringList names = {"old.csv", "old.txt", "old.tsv", "old.html", "old.xml", "old.xlsx"};
    // The old files have to be written before the disk is filled, as there would be no room for
    // them later.
    for (const QString &name : names) {
        QFile f(disk.Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the export of yesterday");
    }
    // Nothing left, then one block: the xml export is larger than that.
    for (qint64 leave : {0, 4096}) {
        ASSERT_TRUE(disk.FillLeaving(leave));
        for (const QString &name : names) {
            // Names the format and the free space in a failure message, since the same checks run
            // for twelve combinations.
            SCOPED_TRACE(name.toStdString() + " with " + std::to_string(leave) + " bytes free");
            const TRun r = Cli({"read", "--address", "5", "--baud", "9600", "--export", disk.Path(name)});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains("could not be written")) << r.err.constData();
            QFile f(disk.Path(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The old content must be complete, not cut short: a tool that truncated the target
            // before writing would lose it on a full disk.
            EXPECT_EQ(f.readAll(), "the export of yesterday");
        }
        EXPECT_EQ(disk.Files().size(), names.size()) << "no temporary file is left";
    }
}

TEST_F(CliLine, ReadExportToAPipeOrDeviceIsRefusedBeforeTheRead)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600)});
    QTemporaryDir out;
    const QString fifo = out.filePath("fifo.csv");
    // No process reads from this pipe, and opening such a pipe for writing waits for a reader, so
    // a tool that simply opened its target could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString full = out.filePath("full.csv");
    // The link gives the device a name ending in .csv, so the run gets past the choice of format
    // by extension. On /dev/full each write fails for lack of space.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), full));
    for (const QString &target : {fifo, full}) {
        const TRun r = Cli({"read", "--address", "5", "--baud", "9600", "--export", target});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("is not a regular file")) << r.err.constData();
    }
    EXPECT_TRUE(sim->Log().Entries().isEmpty()) << "nothing was sent to the meter";
    // Both targets must still be what they were; an export that replaced its target by a new file
    // would have turned them into regular files.
    EXPECT_TRUE(QFileInfo(full).isSymLink());
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}

TEST_F(CliLine, ReadExportToStdoutWritesOnlyTheTable)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600, Telegram(12345))});
    // A dash has no extension to choose a format by; the output is the text table with the chosen
    // delimiter.
    TRun r = Cli({"read", "--address", "5", "--baud", "9600", "--export", "-", "--delimiter", "semicolon"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QString error;
    const QList<QStringList> records = ReadCsv(QString::fromUtf8(r.out), QLatin1Char(';'), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString() << r.out.constData();
    // The same 8 rows as in a file: titles, six header rows and the record at index 7. A log line
    // on stdout would change the count.
    ASSERT_EQ(records.size(), 8);
    EXPECT_EQ(records[7].value(3), "12.345");
    EXPECT_TRUE(r.err.contains("Reading meter with address 5")) << "the log goes to stderr";

    // Both the table and the JSON document would go to stdout and mix there, so the combination is
    // refused as bad usage.
    r = Cli({"read", "--address", "5", "--baud", "9600", "--export", "-", "--json"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(CliLine, ApplyFilesAreRegularFilesOfAtMostOneMebibyte)
{
    QTemporaryDir in;
    const QString fifo = in.filePath("plan.json");
    // As with an export, a pipe without a partner would block a tool that opened it without
    // looking at its type first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = in.filePath("big.json");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte more than the limit: 1048577 against 1048576. The inner block closes the file,
        // so its full size is on disk before the tool looks at it.
        f.write(QByteArray(1024 * 1024 + 1, ' '));
    }
    // The two devices deliver data without end, so a tool that read to the end of the file would
    // not return.
    for (const auto &[file, message] : {std::pair{QStringLiteral("/dev/zero"), "is not a regular file"},
                                        std::pair{QStringLiteral("/dev/urandom"), "is not a regular file"},
                                        std::pair{fifo, "is not a regular file"},
                                        std::pair{big, "is larger than 1048576 bytes"}}) {
        // No simulator is started; the port is /dev/null and the file is expected to be refused
        // before any meter matters.
        const TRun r = Cli({"device", "config", "--address", "15", "--type", "15", "--port", "/dev/null", "--apply", file},
                           false);
        EXPECT_EQ(r.exitCode, 2) << file.toStdString();
        EXPECT_TRUE(r.err.contains(message)) << r.err.constData();
    }
}

TEST_F(CliLine, SendPrintsTheAcknowledgeAndTheDecodedReply)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600)});
    // A link reset to address 5, with checksum 40 + 05 = 45. The meter answers it with the single
    // byte E5.
    const TRun ack = Cli({"send", "--baud", "9600", "--hex", "10 40 05 45 16"});
    ASSERT_EQ(ack.exitCode, 0) << ack.err.constData();
    // Among the log lines (the output for people) stands the reply.
    EXPECT_TRUE(ack.out.split('\n').contains(QByteArray("E5"))) << ack.out.constData();

    // A request for data to address 5, with checksum 5B + 05 = 60. It is written without blanks,
    // so both spellings of --hex are covered by this test.
    const TRun rsp = Cli({"send", "--baud", "9600", "--hex", "105B056016", "--json"});
    ASSERT_EQ(rsp.exitCode, 0) << rsp.err.constData();
    const QJsonObject doc = rsp.Json();
    // The reply to the request is a long frame, which begins with 68; the same bytes are also
    // given decoded under "telegram".
    EXPECT_TRUE(doc[QStringLiteral("reply")].toString().startsWith(QLatin1String("68 "))) << rsp.out.constData();
    EXPECT_EQ(doc[QStringLiteral("telegram")].toObject()[QStringLiteral("address")].toInt(), 5);
}

// The name becomes part of the test's name, so it has to be unique in the list and made of
// letters, digits and underscores. The args are the whole command line; no port options are added.
struct TUsageCase {
    const char *name;
    QStringList args;
};

// Needs no bus: the mistakes are expected to be found in the arguments alone, so the class does
// not build on CliLine.
class CliUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(CliUsage, BadUsageIsRefusedWithExitCode2)
{
    // An empty settings folder, so options left out of a case take their defaults and not the
    // values stored by the user running the tests.
    QTemporaryDir config;
    const TToolRun r = RunCli(GetParam().args, config.path(), 30000);
    EXPECT_EQ(r.exitCode, 2);
    const QByteArray &err = r.err;
    // Exactly one line break, so neither a silent refusal nor a page of help passes.
    EXPECT_EQ(err.count('\n'), 1) << "one line: " << err.constData();
}

// The last case gives --from 30 without --to. The upper end then comes from the settings, here the
// default, and the refusal depends on that default being below 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(TUsageCase{"scan_unknown_flag", {"scan", "--bogus"}},
                      TUsageCase{"scan_bad_baud", {"scan", "--baud", "2400,12"}},
                      TUsageCase{"scan_bad_range", {"scan", "--to", "300"}},
                      TUsageCase{"read_without_address", {"read", "--baud", "2400"}},
                      TUsageCase{"read_both_addresses", {"read", "--address", "1", "--secondary-address", "12345678"}},
                      TUsageCase{"read_bad_secondary", {"read", "--secondary-address", "1234"}},
                      TUsageCase{"read_bad_port", {"read", "--address", "1", "--port", "COM999"}},
                      TUsageCase{"read_export_xls", {"read", "--address", "1", "--export", "out.xls"}},
                      TUsageCase{"read_export_no_extension", {"read", "--address", "1", "--export", "out"}},
                      TUsageCase{"read_export_without_file", {"read", "--address", "1", "--export"}},
                      TUsageCase{"read_delimiter_bad", {"read", "--address", "1", "--export", "a.csv", "--delimiter", "pipe"}},
                      TUsageCase{"read_delimiter_without_text",
                                 {"read", "--address", "1", "--export", "a.xlsx", "--delimiter", "tab"}},
                      TUsageCase{"send_without_hex", {"send", "--baud", "2400"}},
                      TUsageCase{"send_bad_expect", {"send", "--baud", "2400", "--hex", "10", "--expect", "maybe"}},
                      TUsageCase{"timing_without_value", {"scan", "--first-reaction"}},
                      TUsageCase{"timeout_scale_nan", {"read", "--address", "1", "--timeout-scale", "nan"}},
                      TUsageCase{"timeout_scale_infinite", {"read", "--address", "1", "--timeout-scale", "inf"}},
                      TUsageCase{"timeout_scale_negative", {"read", "--address", "1", "--timeout-scale", "-1"}},
                      TUsageCase{"scan_from_above_to", {"scan", "--from", "30", "--to", "20"}},
                      TUsageCase{"scan_from_above_stored_to", {"scan", "--from", "30"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Reply integrity, incomplete scans and the checks of the command line

TEST_F(CliLine, ReadAfterAMeterThatAnswersLateReportsTheMeterAskedOrFails)
{
    // Meter 31 sends its telegram long after each REQ_UD2; the read of meter
    // 30 that follows at once meets those answers on the line.
    for (int lateMs : {1300, 1900}) {
        // A new simulator for each delay. Meter 30 has three telegrams with the values 10, 20 and
        // 30, while meter 31 sends 99, so a foreign reply can be recognised by its value.
        Start({Meter(30, QStringLiteral("20260030"), 9600, Telegram(10, true) + ',' + Telegram(20, true) + ',' + Telegram(30)),
               Meter(31, QStringLiteral("20260031"), 9600, Telegram(99),
                     QStringLiteral(R"("faults":{"answers":"telegrams","late_rate":1,"late_ms":%1})").arg(lateMs))});
        // Whether this read waits long enough for the late answer is left open; it is there to
        // leave replies under way. If it does succeed, it has to report meter 31.
        const TRun late = Cli({"read", "--address", "31", "--baud", "9600", "--json"});
        if (late.exitCode == 0) {
            EXPECT_EQ(late.Json()[QStringLiteral("meter")].toObject()[QStringLiteral("address")].toInt(), 31);
        }
        // The second read meets a line on which the first has already taken or discarded some of
        // the late replies, which is another state worth checking.
        for (int i = 0; i < 2; ++i) {
            const TRun r = Cli({"read", "--address", "30", "--baud", "9600", "--json", "--debug"});
            // Failing is allowed, but it has to be a plain failure with code 1 and no document.
            // What must not happen is a success that holds the other meter's data.
            if (r.exitCode != 0) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_TRUE(r.out.isEmpty());
                continue;
            }
            const QJsonObject doc = r.Json();
            EXPECT_EQ(doc[QStringLiteral("meter")].toObject()[QStringLiteral("address")].toInt(), 30) << r.err.constData();
            // Three telegrams and the values 10, 20, 30 in order: a late 99 from meter 31, or a
            // telegram lost or taken twice, breaks one of these checks.
            EXPECT_EQ(doc[QStringLiteral("telegrams")].toInt(), 3);
            const QJsonArray records = doc[QStringLiteral("records")].toArray();
            ASSERT_EQ(records.size(), 3) << r.out.constData();
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(records[k].toObject()[QStringLiteral("raw_value")].toDouble(), 10 * (k + 1));
        }
        // Ends this line before the next pass sets up another simulator.
        sim->Stop();
    }
}

TEST_F(CliLine, ScanJsonListsTheMeterItCouldNotReadAndFails)
{
    // The fault drops all telegrams of meter 3 but not its other answers, so the scan learns that
    // a meter is there and then fails to read it.
    Start({Meter(1, QStringLiteral("00000001"), 9600),
           Meter(3, QStringLiteral("00000003"), 9600, Telegram(1), QStringLiteral(R"("faults":{"answers":"telegrams","drop_rate":1})"))});
    const TRun r = Cli({"scan", "--json", "--baud", "9600", "--from", "0", "--to", "4"});
    // One unread meter makes the whole scan fail, yet the document is still printed, unlike for a
    // failed read, so a script can see what was found.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("1 meter(s) answered but could not be read.")) << r.err.constData();
    const QJsonObject doc = r.Json();
    ASSERT_EQ(doc[QStringLiteral("meters")].toArray().size(), 1) << r.out.constData();
    const QJsonArray unread = doc[QStringLiteral("unread")].toArray();
    ASSERT_EQ(unread.size(), 1);
    const QJsonObject u = unread[0].toObject();
    EXPECT_EQ(u[QStringLiteral("address")].toInt(), 3);
    // isNull() is true for a member that is present and null, not for one that is missing. The
    // meter was found by its primary address and its ID was not received.
    EXPECT_TRUE(u[QStringLiteral("secondary_address")].isNull());
    EXPECT_EQ(u[QStringLiteral("baud")].toInt(), 9600);
    EXPECT_TRUE(u[QStringLiteral("error")].toString().startsWith(QLatin1String("Timeout expired.")));

    // The same scan for people: the unread meter is named on stdout, among the rest of the output,
    // with the same exit code.
    const TRun people = Cli({"scan", "--baud", "9600", "--from", "0", "--to", "4"});
    EXPECT_EQ(people.exitCode, 1);
    EXPECT_TRUE(people.out.contains("The meter at address 3 answered but could not be read: Timeout expired."))
        << people.out.constData();
}

TEST_F(CliLine, StoredValuesOutOfRangeAreNamedAndTheDefaultsUsed)
{
    // One value lies above its range and one below it, so both limits are tested.
    WriteSettings("[Options]\nRetryCount=2147483647\nRangeFrom=-100\n");
    Start({Meter(1, QStringLiteral("00000001"), 9600), Meter(3, QStringLiteral("00000003"), 9600)});
    // --from is left out on purpose, so that the stored RangeFrom would be used; --to is given and
    // keeps the scan short.
    const TRun r = Cli({"scan", "--json", "--baud", "9600", "--to", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Exactly once: a value that is looked up several times during a run must not repeat the
    // message.
    EXPECT_EQ(r.err.count("The stored value 2147483647 of \"RetryCount\" is outside 0 to 10; the default 1 is used."), 1)
        << r.err.constData();
    EXPECT_EQ(r.err.count("The stored value -100 of \"RangeFrom\" is outside 0 to 250; the default 0 is used."), 1);
    // Finding both meters shows that the scan really ran with the defaults after the messages.
    EXPECT_EQ(r.Json()[QStringLiteral("meters")].toArray().size(), 2);
}

TEST_F(CliLine, SendDebugLeavesThePasswordOutOfTheFrameLog)
{
    Start({Meter(5, QStringLiteral("12345678"), 9600)});
    // The body is 53 05 51, then the password record 0C FD 16 and its four data bytes, lowest byte
    // first, for the password 12345678. That makes 3 + 3 + 4 = 10 bytes, the 0A in the length
    // fields.
    const QString frame = LongFrameHex(QByteArray::fromHex("530551" "0CFD16" "78563412"));
    const TRun r = Cli({"send", "--baud", "9600", "--hex", frame, "--debug"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The expected line stops after the record's header and goes on with the checksum. The
    // checksum is cut from the frame: the last five characters are "DC 16", and the first two of
    // them give DC.
    const QByteArray masked = QByteArray(">> 68|0A|0A|68|53|05|51|0C|FD|16|") +
                              frame.toUpper().right(5).left(2).toLatin1() + "|16";
    EXPECT_TRUE(r.err.contains(masked)) << r.err.constData();
    // The line above would also match if the frame were logged a second time in full, so the
    // password's bytes are searched for separately.
    EXPECT_FALSE(r.err.contains("78|56|34|12")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("<< E5"));
}

TEST_F(CliLine, ValuesAfterAnEqualsSignReachTheSameMeter)
{
    // The second meter differs in address, ID and value, so an option that was misread and led to
    // the wrong meter would be noticed.
    Start({Meter(5, QStringLiteral("12345678"), 9600, Telegram(7)), Meter(6, QStringLiteral("12345679"), 9600, Telegram(8))});
    const TRun spaced = Cli({"read", "--address", "5", "--baud", "9600", "--json"});
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err.constData();
    // The port is given here in the joined spelling, so Cli must not add its own line options; the
    // timing options are spelled out for the same reason.
    const TRun joined = Cli({"read", "--address=5", "--baud=9600", "--json", "--port=" + sim->SlavePath(),
                             "--first-reaction=150", "--timeout-scale=1"},
                            false);
    ASSERT_EQ(joined.exitCode, 0) << joined.err.constData();
    // The records are compared as a whole between the two runs, so the spelling may not change
    // anything in them.
    EXPECT_EQ(joined.Json()[QStringLiteral("records")], spaced.Json()[QStringLiteral("records")]);
    EXPECT_EQ(joined.Json()[QStringLiteral("meter")].toObject()[QStringLiteral("address")].toInt(), 5);
    EXPECT_EQ(joined.Json()[QStringLiteral("records")].toArray().at(0).toObject()[QStringLiteral("raw_value")].toInt(), 7);
    // Repeated, each spelling adds a meter to the list.
    const TRun list = Cli({"read", "--secondary-address=12345678", "--secondary-address", "12345679", "--baud=9600", "--json"});
    ASSERT_EQ(list.exitCode, 0) << list.err.constData();
    const QJsonArray meters = list.Json()[QStringLiteral("meters")].toArray();
    ASSERT_EQ(meters.size(), 2) << list.out.constData();
    // Only the ID, the first eight characters, is compared; the manufacturer, version and medium
    // follow it in the full address.
    EXPECT_EQ(meters.at(1).toObject()[QStringLiteral("meter")].toObject()[QStringLiteral("secondary_address")].toString().left(8),
              QStringLiteral("12345679"));
}

TEST_F(CliLine, FailedReadOfStdinIsReportedAsSuch)
{
    QTemporaryDir directory;
    // A directory can be opened for reading, but reading from it fails. This tells a read error
    // apart from an input that is merely empty.
    const TRun r = CliRedirected({"decode"}, directory.path(), {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("decode: cannot read stdin")) << r.err.constData();
}

TEST_F(CliLine, OutputThatCannotBeWrittenFails)
{
    // A complete variable-structure reply: address 5, ID 12345678 with its lowest byte first, the
    // rest of the header, and one volume record (04 13) with the raw value 1. It decodes without
    // trouble, so the failure can come from the output alone.
    const QString frame = LongFrameHex(QByteArray::fromHex("080572" "78563412" "24400107" "2A000000" "0413" "01000000"));
    for (const QStringList &args : {QStringList{"decode", frame}, QStringList{"decode", "--json", frame},
                                    QStringList{"ports", "--json"}}) {
        // /dev/full can be opened, but writes to it fail, so the tool has to check the result of
        // writing and not just that of opening. None of the three commands needs the simulator.
        const TRun r = CliRedirected(args, {}, QStringLiteral("/dev/full"));
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("quillon-cli: cannot write the output")) << r.err.constData();
    }
}

