// The About box shows the application information and its contact lines.
#include "meters/Unit_BrennUtils.h"
#include "ui/Dialog_About.h"

#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(AboutDialog, ShowsTheApplicationInformation)
{
    TDialogAbout about;
    const TApplicationInfo &info = ApplicationInfo();
    QStringList texts;
    for (QLabel *label : about.findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(info.ProductName));
    EXPECT_TRUE(texts.contains(QStringLiteral("Version ") + info.FullVersion));
    EXPECT_FALSE(info.ProductName.isEmpty());
    // The session log file is named, so a technician can find it.
    EXPECT_TRUE(texts.contains(QStringLiteral("Log file: ") + SessionLogFilePath())) << texts.join('|').toStdString();
    const QStringList lines = TDialogAbout::ContactLines();
    EXPECT_LE(lines.size(), 12);
    EXPECT_EQ(about.findChild<QPlainTextEdit *>()->toPlainText(), lines.join(QLatin1Char('\n')));
}
