// The help window on a laptop screen: its caption names the product once
// (and ends with it, so the window system adds no second one), and the
// contents list shows every title whole at 1280x720.

#include "ui/Form_Help.h"

#include "meters/Unit_BrennUtils.h"

#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

TEST(HelpWindow, CaptionNamesTheProductOnceAndTheContentsShowWhole)
{
    const QString product = ApplicationInfo().ProductName;
    ASSERT_FALSE(product.isEmpty());
    for (const char *language : {"en", "de"}) {
        SCOPED_TRACE(language);
        const QString folder = TFormHelp::FolderFor(QLatin1String(language));
        ASSERT_FALSE(folder.isEmpty());
        TFormHelp help(folder);
        const QRect laptop(0, 0, 1280, 720);
        help.FitInto(laptop);
        help.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));

        // The index page: its title names the product already.
        EXPECT_EQ(help.windowTitle().count(product), 1) << help.windowTitle().toStdString();
        EXPECT_TRUE(help.windowTitle().endsWith(product));
        // Another page: its title and the product.
        help.ShowPage(QStringLiteral("passwords.html"));
        EXPECT_EQ(help.windowTitle(), help.Browser()->documentTitle() + QStringLiteral(" - ") + product);

        // The window fits the screen and the longest title fits the list.
        EXPECT_LE(help.width(), laptop.width());
        EXPECT_LE(help.height(), laptop.height());
        QListWidget *contents = help.ContentsList();
        EXPECT_GE(contents->viewport()->width(), contents->sizeHintForColumn(0));
        // The passwords page is in the contents.
        bool listed = false;
        for (int i = 0; i < contents->count(); ++i)
            listed = listed || contents->item(i)->data(Qt::UserRole).toString() == QStringLiteral("passwords.html");
        EXPECT_TRUE(listed);
    }
}
