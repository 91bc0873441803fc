/*
 * Shows the LCD positions of a meter one level at a time, lets the user tick which ones appear,
 * and hands the ticks back as a 12-byte mask or as display words. The dialog edits its own copy of
 * the catalogue; the table model keeps a reference to that copy and a list of the current level's
 * rows. A click reaches the catalogue through setData, while the check buttons and a loaded
 * profile change it directly and must call Refresh afterwards. EditLcdPositions and
 * EditDisplayFlags fill a catalogue, run the dialog and read its copy after OK, so Cancel changes
 * nothing for the caller.
 */
#include "devices/fw2/Dialog_Lcd.h"

#include "files/un_safe_file.h"
#include "meters/Unit_Meter.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

// The rows of one level as the grid shows them: "#", "LCD position", "Show".
class TLcdItemsModel : public QAbstractTableModel {
public:
    enum TColumn { ColOrder, ColName, ColShow, ColCount };

    // Holds the catalogue by reference, so ticks made here land in the object the dialog later
    // returns.
    explicit TLcdItemsModel(TLcdCatalogue &catalogue, QObject *parent) : QAbstractTableModel(parent), m_catalogue(catalogue) {}

    // Full model reset, because another level can have another number of rows; the view drops its
    // old indexes and selection with it.
    void ShowLevel(int level)
    {
        beginResetModel();
        m_level = level;
        m_rows = m_catalogue.RowsOfLevel(level);
        endResetModel();
    }
    // The check marks changed underneath (check all, a loaded profile).
    void Refresh()
    {
        // On a level without rows there is no last row: the index would ask for row -1.
        if (!m_rows.isEmpty())
            emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, ColCount - 1));
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : ColCount; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case ColOrder:
            // The model has no Q_OBJECT, so its own tr() would search the base class's context;
            // the dialog's is named instead.
            return TDialogLcd::tr("#");
        case ColName:
            return TDialogLcd::tr("LCD position");
        case ColShow:
            return TDialogLcd::tr("Show");
        default:
            return {};
        }
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        // Two steps: the view's row picks an entry of m_rows, and that entry is the position in
        // Items().
        const TLcdItem &item = m_catalogue.Items()[m_rows[index.row()]];
        // Tested before the column, so the grey covers the whole row. The row itself stays enabled
        // and selectable, which is why the view would not grey it by itself.
        if (role == Qt::ForegroundRole && !item.CanEdit)
            return QApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        switch (index.column()) {
        case ColOrder:
            return role == Qt::DisplayRole ? QVariant(item.Item_Order) : QVariant();
        case ColName:
            return role == Qt::DisplayRole ? QVariant(item.Text()) : QVariant();
        case ColShow:
            return role == Qt::CheckStateRole ? QVariant(item.Flag ? Qt::Checked : Qt::Unchecked) : QVariant();
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Qt's delegate toggles a box only when this flag is set, so a position with CanEdit false
        // ignores clicks.
        if (index.column() == ColShow && m_catalogue.Items()[m_rows[index.row()]].CanEdit)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid() || index.row() >= m_rows.size() || index.column() != ColShow || role != Qt::CheckStateRole)
            return false;
        // SetFlag is given the item's ID, not the row number or the position in Items().
        const int id = m_catalogue.Items()[m_rows[index.row()]].Item_ID;
        if (!m_catalogue.SetFlag(id, value.toInt() == Qt::Checked))
            return false;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

private:
    TLcdCatalogue &m_catalogue;
    int m_level = 0;
    // Positions in Items(), not IDs, taken at the last ShowLevel; they hold as long as that list
    // keeps its order.
    QVector<int> m_rows;
};

namespace {

constexpr const char *kProfileSuffix = "lcd";

// The folder the profile dialogs start in: the last one used in this run,
// at first the user's documents (the program's own folder is not writable
// for users once installed).
QString &ProfileFolder()
{
    // One static string for both buttons, returned by reference so that callers assign the new
    // folder through it.
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString ChooseWithFileDialog(QWidget *parent, TLcdProfileAction action, const QString &caption, const QString &folder)
{
    QFileDialog dialog(parent, caption, folder, LcdProfileFilter());
    if (action == TLcdProfileAction::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QLatin1String(kProfileSuffix));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

TDialogLcd::TDialogLcd(const TLcdCatalogue &catalogue, const QString &caption, bool withProfiles, QWidget *parent)
    : QDialog(parent), m_catalogue(catalogue)
{
    setObjectName(QStringLiteral("TDialogLcd"));
    setWindowTitle(caption);
    setMinimumSize(500, 300);
    auto *layout = new QVBoxLayout(this);

    tbLevels = new QTabBar(this);
    tbLevels->setObjectName(QStringLiteral("tbLevels"));
    for (int tab = 0; tab < kLcdTabs; ++tab)
        tbLevels->addTab(LcdTabCaption(tab));
    tbLevels->setExpanding(false);
    layout->addWidget(tbLevels);

    m_model = new TLcdItemsModel(m_catalogue, this);
    lvItems = new QTableView(this);
    lvItems->setObjectName(QStringLiteral("lvItems"));
    lvItems->setModel(m_model);
    lvItems->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Stops text editors from opening; ticking still works, as the delegate handles the click on
    // the box itself.
    lvItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvItems->verticalHeader()->hide();
    lvItems->horizontalHeader()->setSectionResizeMode(TLcdItemsModel::ColOrder, QHeaderView::ResizeToContents);
    lvItems->horizontalHeader()->setSectionResizeMode(TLcdItemsModel::ColName, QHeaderView::Stretch);
    lvItems->horizontalHeader()->setSectionResizeMode(TLcdItemsModel::ColShow, QHeaderView::ResizeToContents);
    layout->addWidget(lvItems, 1);

    auto *checks = new QHBoxLayout;
    buCheckAll = new QPushButton(tr("Check all items"), this);
    buUncheckAll = new QPushButton(tr("Uncheck all items"), this);
    for (QPushButton *b : {buCheckAll, buUncheckAll}) {
        // Push buttons in a dialog are auto-default, and Enter would press the focused one; here
        // it stays with OK.
        b->setAutoDefault(false);
        QFont small = b->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        b->setFont(small);
        checks->addWidget(b);
    }
    checks->addStretch(1);
    layout->addLayout(checks);

    auto *buttons = new QHBoxLayout;
    buLoad = new QPushButton(tr("Load..."), this);
    buSave = new QPushButton(tr("Save..."), this);
    buOk = new QPushButton(tr("OK"), this);
    buCancel = new QPushButton(tr("Cancel"), this);
    // Profiles hold a 12-byte mask, so the caller's wish is not enough: the catalogue must have
    // the Mask12 layout too.
    const bool profiles = withProfiles && m_catalogue.Layout() == TLcdLayout::Mask12;
    buLoad->setEnabled(profiles);
    buSave->setEnabled(profiles);
    buLoad->setAutoDefault(false);
    buSave->setAutoDefault(false);
    buOk->setDefault(true);
    buttons->addWidget(buLoad);
    buttons->addWidget(buSave);
    buttons->addStretch(1);
    buttons->addWidget(buOk);
    buttons->addWidget(buCancel);
    layout->addLayout(buttons);

    // Looked up at each click, so a replacement assigned after construction takes effect.
    ChooseFile = [this](TLcdProfileAction action, const QString &title, const QString &folder) {
        return ChooseWithFileDialog(this, action, title, folder);
    };

    connect(tbLevels, &QTabBar::currentChanged, this, &TDialogLcd::ShowTab);
    connect(buCheckAll, &QPushButton::clicked, this, [this] {
        m_catalogue.SetLevel(CurrentLevel(), true);
        m_model->Refresh();
    });
    connect(buUncheckAll, &QPushButton::clicked, this, [this] {
        m_catalogue.SetLevel(CurrentLevel(), false);
        m_model->Refresh();
    });
    connect(buLoad, &QPushButton::clicked, this, &TDialogLcd::LoadProfile);
    connect(buSave, &QPushButton::clicked, this, &TDialogLcd::SaveProfile);
    connect(buOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buCancel, &QPushButton::clicked, this, &QDialog::reject);

    tbLevels->setCurrentIndex(0);
    // Tab 0 has been current since the first addTab, before the connect, so setCurrentIndex(0)
    // emits nothing and the grid is filled by hand.
    ShowTab(0);
}

TDialogLcd::~TDialogLcd() = default;

int TDialogLcd::CurrentLevel() const { return m_catalogue.LevelOfTab(tbLevels->currentIndex()); }

void TDialogLcd::ShowTab(int tab)
{
    m_model->ShowLevel(m_catalogue.LevelOfTab(tab));
}

void TDialogLcd::LoadProfile()
{
    const QString path = ChooseFile(TLcdProfileAction::Open, tr("Open LCD positions profile"), ProfileFolder());
    if (path.isEmpty())
        return;
    // Remembered before the file is read, so a failed load moves the start folder as well.
    ProfileFolder() = QFileInfo(path).absolutePath();
    // LoadLcdProfile runs before ApplyMask is entered; when it throws, the marks on screen stay as
    // they were.
    try {
        // Defaults first, then the editable positions' bits of the file.
        m_catalogue.ApplyMask(LoadLcdProfile(path));
    } catch (const EQuillonException &e) {
        QMessageBox::critical(this, windowTitle(), e.Message());
        return;
    }
    m_model->Refresh();
}

void TDialogLcd::SaveProfile()
{
    QString path = ChooseFile(TLcdProfileAction::Save, tr("Save LCD positions profile"), ProfileFolder());
    if (path.isEmpty())
        return;
    // The file dialog adds the suffix by default, but a replaced ChooseFile may not: "panel"
    // becomes "panel.lcd", "panel.txt" stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(kProfileSuffix);
    ProfileFolder() = QFileInfo(path).absolutePath();
    try {
        SaveLcdProfile(path, m_catalogue.Mask());
    } catch (const EQuillonException &e) {
        QMessageBox::critical(this, windowTitle(), e.Message());
    }
}

std::optional<QByteArray> EditLcdPositions(QWidget *parent, const QByteArray &mask12, int meterType)
{
    TLcdCatalogue catalogue = TLcdCatalogue::Mask12(meterType);
    catalogue.ApplyMask(mask12);
    TDialogLcd dialog(catalogue, QCoreApplication::translate("un_fw2_lcd", "Set LCD positions"), true, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog's copy has the edits; the local catalogue still holds the marks it was opened
    // with.
    return dialog.Catalogue().Mask();
}

bool EditDisplayFlags(QWidget *parent, TMeter &meter)
{
    const uint8_t east = meter.Fw2Config.u8_east_configuration;
    TLcdCatalogue catalogue = TLcdCatalogue::DisplayWords(meter.MeterType, east);
    // Read once and used twice: first to set the marks, then as the base WriteWords changes, so
    // the bits of unlisted positions come through.
    TDisplayWords words = DisplayWordsOf(meter.Fw2Config);
    catalogue.ApplyWords(words);
    TDialogLcd dialog(catalogue, DisplayFlagsCaption(meter.MeterType, east), false, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.Catalogue().WriteWords(words);
    SetDisplayWords(meter.Fw2Config, words);
    return true;
}
