/*
 * Carries a grid view to a file: the visible columns and rows are collected into a plain table, a
 * dialog takes the choices, and the core exporter writes the result. A run passes through the
 * options dialog, the save dialog, the storing of the choices, the optional expanding of month
 * groups, the reading of the grid and the writing, in that order. The ids of the dialog's buttons
 * are the enum values themselves, so the settings store, the radio buttons and the exporter share
 * the same numbers. A failed export ends in an error box and an empty file name.
 */
#include "ui/Dialog_cxGrid_WysiwygExport.h"

#include <QCoreApplication>

#include "ui_Dialog_cxGrid_WysiwygExport.h"

#include "meters/Unit_BrennUtils.h"
#include "meters/Unit_Registry.h"
#include "ui/view_month_groups.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTableView>
#include <QUrl>

#include <algorithm>
#include <set>

namespace {

// Stored item indexes outside their group read as the group's default.
int storedIndex(int stored, int count, int fallback) { return stored >= 0 && stored < count ? stored : fallback; }

// The wait cursor while a file is written, whatever way the export ends.
class TWaitCursor {
public:
    // Override cursors form a stack in Qt, so the push here needs exactly one pop in the
    // destructor; a copy would pop twice, hence the deleted copy operations.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

}  // namespace

// ---------------------------------------------------------------------------

TExportTable ExportTableOfView(const QTableView &view, TExportRows rows)
{
    const QAbstractItemModel *model = view.model();
    TExportTable table;
    if (!model)
        return table;
    const QHeaderView *header = view.horizontalHeader();
    QVector<int> columns;
    QVector<int> widths;
    // Walks the header by visual position and translates to the model's column, so columns the
    // user moved come out as shown: with column 2 of three dragged to the front, the result is 2,
    // 0, 1.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 0 || header->isSectionHidden(column))
            continue;
        columns << column;
        // Runs parallel to columns: entry c is put on table.Columns[c] further down, so both lists
        // have to grow together.
        widths << header->sectionSize(column);
    }
    std::set<int> selected;
    if (rows == TExportRows::Selected && view.selectionModel()) {
        // There is one index per selected cell; the set folds them into rows, so a single selected
        // cell exports its whole row.
        for (const QModelIndex &index : view.selectionModel()->selectedIndexes())
            selected.insert(index.row());
    }
    const auto *groups = qobject_cast<const TMonthGroupProxy *>(model);
    QVector<int> shown;
    QVector<TExportGroup> groupRows;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (view.isRowHidden(row))
            continue;
        if (groups && groups->IsGroupRow(row)) {
            // A heading is placed by the number of data rows collected before it: the first gets
            // 0, one that follows three data rows gets 3. An export of selected rows drops the
            // headings.
            if (rows == TExportRows::All)
                groupRows.append({shown.size(), model->index(row, 0).data(Qt::DisplayRole).toString()});
            continue;
        }
        if (rows == TExportRows::Selected && !selected.count(row))
            continue;
        shown << row;
    }
    // The row numbers in shown are those of the model the view displays, so its sorting carries
    // over to the file.
    table = ExportTableFromModel(*model, columns, shown);
    table.Groups = groupRows;
    for (qsizetype c = 0; c < table.Columns.size(); ++c)
        table.Columns[c].WidthPixels = widths[c];
    return table;
}

// ---------------------------------------------------------------------------

TDialogcxGridWysiwygExport::TDialogcxGridWysiwygExport(TRegCurrentUser *store, const QString &gridName,
                                                       QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDialogcxGridWysiwygExport>()), m_store(store), m_gridName(gridName)
{
    ui->setupUi(this);
    // The ids given to the buttons are the enum values, so checkedId() can be cast back and
    // button(id) finds the control for a stored number. A button added without its id would break
    // both directions.
    m_types = new QButtonGroup(this);
    m_types->addButton(ui->rbHtml, static_cast<int>(TExportFormat::Html));
    m_types->addButton(ui->rbXml, static_cast<int>(TExportFormat::Xml));
    m_types->addButton(ui->rbExcel, static_cast<int>(TExportFormat::Excel));
    m_types->addButton(ui->rbText, static_cast<int>(TExportFormat::Text));
    m_rows = new QButtonGroup(this);
    m_rows->addButton(ui->rbSelectedRows, static_cast<int>(TExportRows::Selected));
    m_rows->addButton(ui->rbAllRows, static_cast<int>(TExportRows::All));
    m_delimiters = new QButtonGroup(this);
    m_delimiters->addButton(ui->rbDelimiterNone, static_cast<int>(TTextDelimiter::None));
    m_delimiters->addButton(ui->rbDelimiterComma, static_cast<int>(TTextDelimiter::Comma));
    m_delimiters->addButton(ui->rbDelimiterSemicolon, static_cast<int>(TTextDelimiter::Semicolon));
    m_delimiters->addButton(ui->rbDelimiterTab, static_cast<int>(TTextDelimiter::Tab));
    // idToggled also fires for setChecked() from code, so LoadSettings() may already pass through
    // here; the direct call afterwards covers a loaded type whose button was checked before and
    // does not toggle.
    connect(m_types, &QButtonGroup::idToggled, this, [this] { UpdateDelimiterGroup(); });
    LoadSettings();
    UpdateDelimiterGroup();
}

// Defined here, where the generated Ui class is complete; the unique_ptr in the header sees just a
// forward declaration.
TDialogcxGridWysiwygExport::~TDialogcxGridWysiwygExport() = default;

void TDialogcxGridWysiwygExport::LoadSettings()
{
    // The choices without a store or a grid name: format 0, all rows (TExportRows::All is 1),
    // delimiter item 1, groups expanded, the file neither opened afterwards nor given identity
    // lines.
    int type = 0, saveAll = 1, delimiter = 1;
    bool expand = true, open = false, meta = false;
    if (m_store && !m_gridName.isEmpty()) {
        const TOptions options(*m_store);
        // button(id) returns null for an id no button has, and setChecked() below would then be
        // called on null. storedIndex() prevents that: a stored rows choice of 5 is outside 0 to 1
        // and becomes 1.
        type = storedIndex(options.ExportGroupType(m_gridName), kExportFormatCount, 0);
        saveAll = storedIndex(options.ExportGroupSaveAll(m_gridName), 2, 1);
        delimiter = storedIndex(options.ExportDelimiter(m_gridName), kTextDelimiterCount, 1);
        expand = options.ExportExpand(m_gridName);
        open = options.ExportOpen(m_gridName);
        meta = options.ExportMeta(m_gridName);
        // One folder for every grid: a technician's exports of a day go together.
        m_lastFolder = options.ExportFolder();
        if (m_lastFolder.isEmpty())
            m_lastFolder = options.ExportLastDir(m_gridName);
    }
    m_types->button(type)->setChecked(true);
    m_rows->button(saveAll)->setChecked(true);
    m_delimiters->button(delimiter)->setChecked(true);
    ui->WysiwygExpand->setChecked(expand);
    ui->WysiwygOpen->setChecked(open);
    ui->WysiwygMeta->setChecked(meta);
}

void TDialogcxGridWysiwygExport::SaveSettings(const QString &fileName)
{
    m_lastFolder = QFileInfo(fileName).absolutePath();
    if (!m_store || m_gridName.isEmpty())
        return;
    TOptions options(*m_store);
    options.SetExportGroupType(m_gridName, m_types->checkedId());
    options.SetExportGroupSaveAll(m_gridName, m_rows->checkedId());
    options.SetExportDelimiter(m_gridName, m_delimiters->checkedId());
    options.SetExportExpand(m_gridName, ui->WysiwygExpand->isChecked());
    options.SetExportOpen(m_gridName, ui->WysiwygOpen->isChecked());
    options.SetExportMeta(m_gridName, ui->WysiwygMeta->isChecked());
    // Both folders are written: LoadSettings() reads the shared one first and falls back to the
    // grid's own when the shared one is empty.
    options.SetExportLastDir(m_gridName, m_lastFolder);
    options.SetExportFolder(m_lastFolder);
}

void TDialogcxGridWysiwygExport::UpdateDelimiterGroup()
{
    // Disabling leaves the checked delimiter and the box as they are, so going back to the text
    // format shows the earlier choice again.
    ui->xRadioGroupDelimiter->setEnabled(Format() == TExportFormat::Text);
    ui->WysiwygMeta->setEnabled(Format() == TExportFormat::Text);
}

TExportFormat TDialogcxGridWysiwygExport::Format() const { return static_cast<TExportFormat>(m_types->checkedId()); }

// Checking the button raises idToggled, so the delimiter group follows without a further call.
void TDialogcxGridWysiwygExport::SetFormat(TExportFormat format) { FormatButton(format)->setChecked(true); }

TExportRows TDialogcxGridWysiwygExport::Rows() const { return static_cast<TExportRows>(m_rows->checkedId()); }

bool TDialogcxGridWysiwygExport::ExpandGroups() const { return ui->WysiwygExpand->isChecked(); }

bool TDialogcxGridWysiwygExport::OpenAfterExport() const { return ui->WysiwygOpen->isChecked(); }

TTextDelimiter TDialogcxGridWysiwygExport::Delimiter() const
{
    return static_cast<TTextDelimiter>(m_delimiters->checkedId());
}

QAbstractButton *TDialogcxGridWysiwygExport::FormatButton(TExportFormat format) const
{
    return m_types->button(static_cast<int>(format));
}

QAbstractButton *TDialogcxGridWysiwygExport::RowsButton(TExportRows rows) const
{
    return m_rows->button(static_cast<int>(rows));
}

QAbstractButton *TDialogcxGridWysiwygExport::DelimiterButton(TTextDelimiter delimiter) const
{
    return m_delimiters->button(static_cast<int>(delimiter));
}

QAbstractButton *TDialogcxGridWysiwygExport::ExpandBox() const { return ui->WysiwygExpand; }

QAbstractButton *TDialogcxGridWysiwygExport::OpenBox() const { return ui->WysiwygOpen; }

QAbstractButton *TDialogcxGridWysiwygExport::MetaBox() const { return ui->WysiwygMeta; }

TMetaLines TDialogcxGridWysiwygExport::MetaLines() const
{
    return ui->WysiwygMeta->isChecked() ? TMetaLines::On : TMetaLines::Off;
}

QGroupBox *TDialogcxGridWysiwygExport::DelimiterGroup() const { return ui->xRadioGroupDelimiter; }

QPushButton *TDialogcxGridWysiwygExport::ExportButton() const { return ui->buExport; }

QPushButton *TDialogcxGridWysiwygExport::CancelButton() const { return ui->buCancel; }

void TDialogcxGridWysiwygExport::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

// ---------------------------------------------------------------------------

TGridExport::TGridExport(TRegCurrentUser *store, QWidget *parent) : m_store(store), m_parent(parent) {}

TGridExport::~TGridExport() = default;

QStringList TGridExport::FileFilters(TExportFormat format)
{
    const TExportFormatInfo &info = ExportFormatInfo(format);
    const QString extension = QLatin1String(info.Extension);
    // The format's own filter comes first and is the one preselected in the save dialog. Its name
    // is looked up in the translation context "Unit_GridExport", the surrounding words in the
    // dialog's.
    return {TDialogcxGridWysiwygExport::tr("%1 files (*.%2)")
                .arg(QCoreApplication::translate("Unit_GridExport", info.FilterName), extension),
            TDialogcxGridWysiwygExport::tr("All Files (*.*)")};
}

QString TGridExport::Run(const QTableView &grid, const QString &gridName, const QString &title,
                         const std::optional<TExportMeter> &meter)
{
    TDialogcxGridWysiwygExport dialog(m_store, gridName, m_parent);
    if (!ShowDialog(dialog))
        return {};
    const TExportFormat format = dialog.Format();
    const QString proposed =
        ProposedExportFileName(meter ? meter->Id : QString(), title, QDate::currentDate(), format);
    const QString fileName = ChooseFile(dialog.LastFolder(), proposed, format);
    if (fileName.isEmpty())
        return {};
    // Stored before anything is written, so a failed export still keeps the choices and the folder
    // for the next attempt.
    dialog.SaveSettings(fileName);
    // Rows inside collapsed groups are exported when asked for: the groups
    // are expanded first, as the choice's text says.
    if (dialog.ExpandGroups())
        if (auto *groups = qobject_cast<TMonthGroupProxy *>(grid.model()))
            groups->ExpandAll();
    try {
        // Has to follow the expanding above, as the grid is taken the way it stands at this
        // moment.
        TExportTable table = ExportTableOfView(grid, dialog.Rows());
        table.GridName = gridName;
        table.Title = title;
        if (meter)
            table.Meters = {*meter};
        // Declared inside the try block, so an exception restores the normal cursor before the
        // handler opens its error box.
        TWaitCursor wait;
        ExportToFile(table, fileName, format, dialog.Delimiter(), dialog.MetaLines());
    } catch (const EQuillonException &e) {
        ShowError(e.Message());
        return {};
    }
    // The file is there: a desktop without a program for its type is no failure.
    if (dialog.OpenAfterExport() && !OpenFile(fileName))
        ShowNote(TDialogcxGridWysiwygExport::tr("The file was written; no program to open it was found."));
    return fileName;
}

bool TGridExport::ShowDialog(TDialogcxGridWysiwygExport &dialog) { return dialog.exec() == QDialog::Accepted; }

QString TGridExport::ChooseFile(const QString &folder, const QString &proposedName, TExportFormat format)
{
    // The grid's last folder, else the documents folder; one that is gone
    // (a removed stick) falls back, rather than the dialog taking the
    // missing folder's name for the file's.
    QString start;
    // The home folder is the last candidate; when none of the three exists, start stays empty and
    // the choice of the folder is left to QFileDialog.
    for (const QString &candidate : {folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                     QDir::homePath()}) {
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            start = candidate;
            break;
        }
    }
    QFileDialog dialog(m_parent, TDialogcxGridWysiwygExport::tr("Select file to export"), start);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Appended by the dialog when the typed name has no extension: "march" becomes "march.html"
    // for HTML.
    dialog.setDefaultSuffix(QLatin1String(ExportFormatInfo(format).Extension));
    dialog.setNameFilters(FileFilters(format));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// fromLocalFile() matters for Windows paths: parsed as a plain URL, the drive letter of
// "C:/x.html" would be read as the scheme.
bool TGridExport::OpenFile(const QString &fileName) { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); }

void TGridExport::ShowError(const QString &message)
{
    QMessageBox::critical(m_parent, ApplicationInfo().ProductName, message);
}

void TGridExport::ShowNote(const QString &message)
{
    // Calling an empty std::function throws std::bad_function_call, so an unset OnNote has to be
    // tested for.
    if (OnNote)
        OnNote(message);
}

QString ExportGrid(const QTableView &grid, TRegCurrentUser *store, const QString &gridName, const QString &title,
                   const std::optional<TExportMeter> &meter, QWidget *parent,
                   const std::function<void(const QString &)> &onNote)
{
    TGridExport run(store, parent);
    run.OnNote = onNote;
    return run.Run(grid, gridName, title, meter);
}
