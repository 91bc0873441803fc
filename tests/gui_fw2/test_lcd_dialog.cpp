// "Set LCD positions" as a technician uses it: which level each tab shows,
// the fixed rows that refuse a change, check and uncheck all of a tab, a
// profile loaded and saved through the file hook (and a wrong file refused
// with the marks kept), and what OK hands back for the mask and the words.

#include "devices/fw2/Dialog_Lcd.h"
#include "files/un_safe_file.h"
#include "meters/Unit_Meter.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Tests the LCD position dialog from its grid down to the bits it returns. A TLcdCatalogue, filled
// from a 12-byte mask or from six display words, goes into TDialogLcd, which lists one level per
// tab; changes made through the grid's model or the buttons can be read from Catalogue() at once.
// EditLcdPositions and EditDisplayFlags wrap the same dialog modally and hand a result back only
// on OK. Because those calls block, what happens inside the dialog has to be queued with a timer
// before the call.
QByteArray Hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Columns of the grid's model. The helpers address cells by these numbers alone, so a reordered
// model has to be matched here.
constexpr int kOrder = 0, kName = 1, kShow = 2;

QAbstractItemModel *Model(TDialogLcd &d) { return d.lvItems->model(); }

// The "#" column of the grid as shown.
QVector<int> Orders(TDialogLcd &d)
{
    QVector<int> orders;
    for (int r = 0; r < Model(d)->rowCount(); ++r)
        orders << Model(d)->index(r, kOrder).data().toInt();
    return orders;
}

// The grid row whose "#" is order; -1 when none.
int RowOf(TDialogLcd &d, int order)
{
    // Only the rows of the current tab are searched, so the tab has to be chosen first, and a row
    // found on one tab means nothing on another.
    for (int r = 0; r < Model(d)->rowCount(); ++r)
        if (Model(d)->index(r, kOrder).data().toInt() == order)
            return r;
    return -1;
}

bool Shown(TDialogLcd &d, int row)
{
    return Model(d)->index(row, kShow).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

// Both ends are included: Range(1, 18) has 18 entries.
QVector<int> Range(int from, int to)
{
    QVector<int> v;
    for (int i = from; i <= to; ++i)
        v << i;
    return v;
}

// Closes the next message box, keeping its text.
void CloseNextBox(QString &text)
{
    // The zero timer fires inside the event loop that the message box runs, so this has to be
    // called before the click that opens the box. The text is held by reference and must live
    // until then; it stays empty when no box is active.
    QTimer::singleShot(0, [&text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->close();
        }
    });
}

// Runs act on the next TDialogLcd that opens modally.
void OnNextDialog(std::function<void(TDialogLcd &)> act)
{
    // act is copied into the timer because this function returns before it runs. It has to end by
    // closing the dialog, or the modal call that opened it never returns.
    QTimer::singleShot(0, [act] {
        if (auto *d = qobject_cast<TDialogLcd *>(QApplication::activeModalWidget()))
            act(*d);
    });
}

// Cancel after a change: nothing may come back.
void CheckAllThenCancelNextDialog()
{
    OnNextDialog([](TDialogLcd &d) {
        d.buCheckAll->click();
        d.buCancel->click();
    });
}

// The type decides which positions are fixed, and ApplyMask leaves those at their defaults. A mask
// of zeros therefore does not come back as zeros: type 7 yields 37 in byte 0.
TLcdCatalogue MaskOf(int type, const QByteArray &mask)
{
    TLcdCatalogue c = TLcdCatalogue::Mask12(type);
    c.ApplyMask(mask);
    return c;
}

}  // namespace

TEST(LcdDialog, OpensOnTheUserLevelWithTheSixTabs)
{
    TDialogLcd d(MaskOf(7, QByteArray(12, '\0')), QStringLiteral("Set LCD positions"), true);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Set LCD positions"));
    EXPECT_EQ(d.minimumSize(), QSize(500, 300));
    ASSERT_EQ(d.tbLevels->count(), 6);
    EXPECT_EQ(d.tbLevels->currentIndex(), 0);
    EXPECT_EQ(d.tbLevels->tabText(1), QStringLiteral("Appointed Date Level ( Statistics Level I )"));
    EXPECT_EQ(d.tbLevels->tabText(5), QStringLiteral("Setup Level"));
    EXPECT_EQ(Model(d)->headerData(kName, Qt::Horizontal).toString(), QStringLiteral("LCD position"));
    EXPECT_EQ(Model(d)->headerData(kShow, Qt::Horizontal).toString(), QStringLiteral("Show"));
    EXPECT_EQ(d.lvItems->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Position 0 is never listed.
    EXPECT_EQ(Orders(d), Range(1, 18));
    EXPECT_TRUE(d.buLoad->isEnabled());
    EXPECT_TRUE(d.buSave->isEnabled());

    // The last constructor argument governs Load and Save: true enabled them above, false disables
    // both here.
    TDialogLcd words(TLcdCatalogue::DisplayWords(5, 0), QStringLiteral("x"), false);
    EXPECT_FALSE(words.buLoad->isEnabled());
    EXPECT_FALSE(words.buSave->isEnabled());
}

TEST(LcdDialog, EachTabShowsItsLevel)
{
    TDialogLcd mask(MaskOf(2, QByteArray(12, '\0')), QStringLiteral("m"), true);
    // The mask's tabs: 0, 5, 1, 2, 3, 4; level 2 lists the checksum (54) with "#" 51.
    const QVector<QVector<int>> maskOrders = {Range(1, 18), Range(80, 88), Range(19, 32),
                                              Range(33, 54), Range(55, 64), Range(65, 79)};
    for (int tab = 0; tab < 6; ++tab) {
        mask.tbLevels->setCurrentIndex(tab);
        EXPECT_EQ(Orders(mask), maskOrders[tab]) << tab;
    }
    mask.tbLevels->setCurrentIndex(3);
    EXPECT_EQ(Model(mask)->index(RowOf(mask, 51), kName).data().toString(), QStringLiteral("Current Code Checksum"));

    TDisplayWords all;
    // With every bit set, a row that is absent is absent because of the type and the system, not
    // because its mark is off. Level 4 still leaves out 1 and 5.
    all.fill(0xFFFFFFFFu);
    TLcdCatalogue flow = TLcdCatalogue::DisplayWords(8, 0);
    flow.ApplyWords(all);
    TDialogLcd words(flow, QStringLiteral("w"), false);
    words.tbLevels->setCurrentIndex(4);
    // For the words tab 4 is level 4, while tab 4 of the mask is level 3. Position 0 is listed
    // here too, unlike in the mask's user level.
    EXPECT_EQ(words.CurrentLevel(), 4);
    EXPECT_EQ(Orders(words), (QVector<int>{0, 2, 3, 4, 6}));
    words.tbLevels->setCurrentIndex(0);
    EXPECT_EQ(RowOf(words, 15), -1) << "closed system: no position 15";
}

TEST(LcdDialog, FixedRowsAreGreyAndRefuseAChange)
{
    TDialogLcd d(MaskOf(7, QByteArray(12, char(0xFF))), QStringLiteral("m"), true);
    const int fixed = RowOf(d, 6);  // "Pulse value of flow rate sensor", off on type 7
    const int editable = RowOf(d, 7);
    ASSERT_GE(fixed, 0);
    QAbstractItemModel *m = Model(d);
    EXPECT_FALSE(m->flags(m->index(fixed, kShow)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m->flags(m->index(editable, kShow)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m->flags(m->index(editable, kName)) & Qt::ItemIsEditable);
    // The expected grey comes from the palette, so the check holds under any style. An editable
    // row gives no colour of its own and leaves it to the view.
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_EQ(m->index(fixed, kName).data(Qt::ForegroundRole).value<QBrush>().color(), grey);
    EXPECT_FALSE(m->index(editable, kName).data(Qt::ForegroundRole).isValid());

    // The refusal sits in the model, so it also holds for callers that go past the view's check
    // box.
    EXPECT_FALSE(m->setData(m->index(fixed, kShow), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(Shown(d, fixed));
    EXPECT_TRUE(m->setData(m->index(editable, kShow), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(Shown(d, editable));
    EXPECT_FALSE(d.Catalogue().Find(7)->Flag);
    // Position n is bit n % 8 of byte n / 8. Byte 0 lacks bit 6, which is fixed off, and bit 7,
    // unchecked above, so FF becomes 3F.
    EXPECT_EQ(d.Catalogue().Mask(), Hex("3F FF FF FF FF FF FF FF FF FF FF FF"));
}

TEST(LcdDialog, CheckAndUncheckAllTouchOnlyTheEditableRowsOfTheTab)
{
    TDialogLcd d(MaskOf(2, QByteArray(12, char(0xFF))), QStringLiteral("m"), true);
    d.tbLevels->setCurrentIndex(1);  // level 5: 80 to 88, fixed 80 and 88
    d.buUncheckAll->click();
    EXPECT_TRUE(Shown(d, RowOf(d, 80)));
    EXPECT_FALSE(Shown(d, RowOf(d, 84)));
    EXPECT_TRUE(Shown(d, RowOf(d, 88)));
    // Byte 10 holds positions 80 to 87, of which only the fixed 80 survives, hence 01. Byte 11
    // begins with the fixed 88 and its other bits are not listed, so it stays FF like the bytes of
    // the other tabs.
    EXPECT_EQ(d.Catalogue().Mask(), Hex("FF FF FF FF FF FF FF FF FF FF 01 FF"));
    d.buCheckAll->click();
    EXPECT_EQ(d.Catalogue().Mask(), QByteArray(12, char(0xFF)));
}

TEST(LcdDialog, ProfileIsLoadedAndSavedThroughTheFileHook)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString profile = dir.filePath(QStringLiteral("zero.lcd"));
    // A profile is just the 12 raw bytes of the mask.
    files::WriteFileWhole(profile, QByteArray(12, '\0'));

    TDialogLcd d(MaskOf(7, QByteArray(12, char(0xFF))), QStringLiteral("m"), true);
    QStringList asked;
    QString answer = profile;
    // The hook stands in for the file dialog and reads answer by reference, so changing answer
    // steers the next call. An empty answer means cancelled.
    d.ChooseFile = [&](TLcdProfileAction action, const QString &caption, const QString &) {
        asked << (action == TLcdProfileAction::Open ? QStringLiteral("open ") : QStringLiteral("save ")) + caption;
        return answer;
    };
    d.buLoad->click();
    // The type's fixed defaults stay (position 6 off on type 7).
    EXPECT_EQ(d.Catalogue().Mask(), Hex("37 00 08 00 03 00 E4 00 03 80 01 FF"));
    EXPECT_FALSE(Shown(d, RowOf(d, 3)));

    answer = dir.filePath(QStringLiteral("saved"));
    d.buSave->click();
    QFile saved(dir.filePath(QStringLiteral("saved.lcd")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "the default suffix is added";
    EXPECT_EQ(saved.readAll(), Hex("37 00 08 00 03 00 E4 00 03 80 01 FF"));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("open Open LCD positions profile"),
                                  QStringLiteral("save Save LCD positions profile")}));

    // A cancelled file dialog changes nothing.
    answer.clear();
    // Checking everything first makes a wrongly executed load visible, since zero.lcd would switch
    // position 3 off again.
    d.buCheckAll->click();
    d.buLoad->click();
    EXPECT_TRUE(Shown(d, RowOf(d, 3)));
}

TEST(LcdDialog, AWrongProfileIsRefusedAndTheMarksStay)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wrong = dir.filePath(QStringLiteral("short.lcd"));
    files::WriteFileWhole(wrong, QByteArray(11, '\0'));
    TDialogLcd d(MaskOf(2, QByteArray(12, char(0xFF))), QStringLiteral("m"), true);
    d.ChooseFile = [&](TLcdProfileAction, const QString &, const QString &) { return wrong; };
    QString message;
    // Queued before the click, because the click does not return until the box is closed.
    CloseNextBox(message);
    d.buLoad->click();
    EXPECT_TRUE(message.contains(QStringLiteral("is not an LCD positions profile"))) << message.toStdString();
    EXPECT_EQ(d.Catalogue().Mask(), QByteArray(12, char(0xFF)));
}

TEST(LcdDialog, EditLcdPositionsReturnsTheMaskOnOkOnly)
{
    OnNextDialog([](TDialogLcd &d) {
        d.tbLevels->setCurrentIndex(2);  // level 1
        // RowOf runs after the tab change, as "#" 20 is not among the rows of the first tab.
        Model(d)->setData(Model(d)->index(RowOf(d, 20), kShow), Qt::Checked, Qt::CheckStateRole);
        d.buOk->click();
    });
    const std::optional<QByteArray> mask = EditLcdPositions(nullptr, QByteArray(12, '\0'), 2);
    ASSERT_TRUE(mask.has_value());
    // Position 20 is bit 4 of byte 2, beside the fixed 19.
    EXPECT_EQ(*mask, Hex("77 00 18 00 03 00 E4 00 03 80 01 FF"));

    CheckAllThenCancelNextDialog();
    // An empty optional keeps a cancel apart from an OK that changed nothing.
    EXPECT_EQ(EditLcdPositions(nullptr, QByteArray(12, '\0'), 2), std::nullopt);
}

TEST(LcdDialog, EditDisplayFlagsWritesTheListedBitsIntoTheMeter)
{
    TMeter meter(5);
    // 1 makes this type 5 meter an open system; with 0 the user level would have no row 15 to
    // check.
    meter.Fw2Config.u8_east_configuration = 1;
    SetDisplayWords(meter.Fw2Config, {0xFF000000u, 0, 0, 0, 0, 0xFFFFFFFFu});
    QString caption;
    OnNextDialog([&caption](TDialogLcd &d) {
        // The title is copied while the dialog exists, as it is gone when EditDisplayFlags
        // returns.
        caption = d.windowTitle();
        // The open system lists position 15 of the user level.
        Model(d)->setData(Model(d)->index(RowOf(d, 15), kShow), Qt::Checked, Qt::CheckStateRole);
        d.tbLevels->setCurrentIndex(5);
        d.buUncheckAll->click();
        d.buOk->click();
    });
    ASSERT_TRUE(EditDisplayFlags(nullptr, meter));
    EXPECT_EQ(caption, QStringLiteral("Set LCD positions Brisca E (New version) EE Open System"));
    // Word 1: bit 15 set, the placeholders 24 to 31 kept. Word 6: the fixed
    // 0 and 10 and the placeholders 3 and 11 to 31 kept.
    EXPECT_EQ(DisplayWordsOf(meter.Fw2Config), (TDisplayWords{0xFF008000u, 0, 0, 0, 0, 0xFFFFFC09u}));

    const TDisplayWords before = DisplayWordsOf(meter.Fw2Config);
    CheckAllThenCancelNextDialog();
    EXPECT_FALSE(EditDisplayFlags(nullptr, meter));
    EXPECT_EQ(DisplayWordsOf(meter.Fw2Config), before);
}
