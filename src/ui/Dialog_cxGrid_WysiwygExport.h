#pragma once

// The export of a result grid from the window: the dialog "WYSIWYG Export"
// (format, rows, options, text delimiter; its choices remembered per grid in
// the settings store under "ExportGrid\<grid name>"), the save dialog (in
// the folder of the last export of any grid, with a proposed name), the
// file written by the core exporter (meters/Unit_GridExport) from the grid
// as shown with the meter's identity in its header part, and opening the
// file with the desktop's application for its type when asked.

#include "meters/Unit_GridExport.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QGroupBox;
class QPushButton;
class QTableView;
class TRegCurrentUser;

namespace Ui {
class TDialogcxGridWysiwygExport;
}

// The rows a grid export takes.
enum class TExportRows { Selected, All };

// The table of a grid as the user sees it: its visible columns in their
// order and widths, its rows as sorted and filtered (all of them or the
// selected ones, in the order shown), its cells as the grid shows them.
// Group rows (the months of a grouped grid) are no data: they become the
// table's Groups, which only HTML shows, as headings.
TExportTable ExportTableOfView(const QTableView &view, TExportRows rows);

class TDialogcxGridWysiwygExport : public QDialog {
    Q_OBJECT
public:
    // The choices of gridName are loaded from the store and saved there by
    // SaveSettings; without a store or grid name the dialog starts with the
    // defaults and keeps nothing.
    TDialogcxGridWysiwygExport(TRegCurrentUser *store, const QString &gridName, QWidget *parent = nullptr);
    ~TDialogcxGridWysiwygExport() override;

    TExportFormat Format() const;
    void SetFormat(TExportFormat format);
    TExportRows Rows() const;
    bool ExpandGroups() const;
    bool OpenAfterExport() const;
    TTextDelimiter Delimiter() const;
    // Text files: the meter's identity as "#" lines above the table.
    TMetaLines MetaLines() const;
    // The folder of the last file exported from any grid (before the first
    // such export, this grid's own last folder); empty the first time.
    QString LastFolder() const { return m_lastFolder; }

    // Stores the choices and the folder of the chosen file.
    void SaveSettings(const QString &fileName);

    // The controls, for tests.
    QAbstractButton *FormatButton(TExportFormat format) const;
    QAbstractButton *RowsButton(TExportRows rows) const;
    QAbstractButton *DelimiterButton(TTextDelimiter delimiter) const;
    QAbstractButton *ExpandBox() const;
    QAbstractButton *OpenBox() const;
    QAbstractButton *MetaBox() const;
    QGroupBox *DelimiterGroup() const;
    QPushButton *ExportButton() const;
    QPushButton *CancelButton() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void LoadSettings();
    void UpdateDelimiterGroup();

    std::unique_ptr<Ui::TDialogcxGridWysiwygExport> ui;
    QButtonGroup *m_types = nullptr;
    QButtonGroup *m_rows = nullptr;
    QButtonGroup *m_delimiters = nullptr;
    TRegCurrentUser *m_store = nullptr;
    QString m_gridName;
    QString m_lastFolder;
};

// One export of a grid as the window's "Export" runs it: the dialog; on
// "Export" the save dialog (title "Select file to export", the type's
// extension and filter, starting in the last export's folder with a name
// made of the meter's ID, the grid's title and the day); when a file is
// chosen the choices are saved, the file is written and, when asked, opened.
// Cancelling either dialog writes nothing and changes no setting; a failure
// to write is shown in an error box and the settings already saved stay
// saved. A file written that no program opens is only a note: the export
// did its work. The steps that meet the user are virtual so tests can
// answer them.
class TGridExport {
public:
    explicit TGridExport(TRegCurrentUser *store, QWidget *parent = nullptr);
    virtual ~TGridExport();
    TGridExport(const TGridExport &) = delete;
    TGridExport &operator=(const TGridExport &) = delete;

    // Exports the grid (its choices kept under gridName; the title names the
    // table in the file; meter, when given, is whose values the grid shows).
    // Returns the file written, empty when cancelled or failed.
    QString Run(const QTableView &grid, const QString &gridName, const QString &title,
                const std::optional<TExportMeter> &meter = std::nullopt);

    // The save dialog's filters for a format ("HTML files (*.html)", then
    // "All Files (*.*)").
    static QStringList FileFilters(TExportFormat format);

    // Where notes go (the window's output log); nowhere when not set.
    std::function<void(const QString &)> OnNote;

protected:
    // Shows the dialog; true on "Export".
    virtual bool ShowDialog(TDialogcxGridWysiwygExport &dialog);
    // The save dialog, starting in folder with the proposed file name; an
    // empty name when cancelled.
    virtual QString ChooseFile(const QString &folder, const QString &proposedName, TExportFormat format);
    // Opens the file with the desktop's application for its type; false
    // when no program took it.
    virtual bool OpenFile(const QString &fileName);
    virtual void ShowError(const QString &message);
    // A remark that needs no answer: to OnNote.
    virtual void ShowNote(const QString &message);

    QWidget *Parent() const { return m_parent; }

private:
    TRegCurrentUser *m_store;
    QWidget *m_parent;
};

// The window's "Export" of a grid with the settings store's choices for it;
// notes go to onNote. The file written, empty when nothing was.
QString ExportGrid(const QTableView &grid, TRegCurrentUser *store, const QString &gridName, const QString &title,
                   const std::optional<TExportMeter> &meter, QWidget *parent,
                   const std::function<void(const QString &)> &onNote = {});
