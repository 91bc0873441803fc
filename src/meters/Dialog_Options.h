#pragma once

// The options dialog: the general options, the bus scan options and the
// reply timing, on three pages. OK writes every option of the dialog and the
// page shown at closing; Cancel writes nothing.

#include "meters/Unit_Registry.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QGroupBox;

// The page the dialog opens on; LastUsed is the page stored in
// "PageControlMain" (page 0 when that page does not exist).
enum class TOptionsPage { LastUsed = -1, General = 0, Scan = 1, Timeouts = 2 };

class TDialogOptions : public QDialog {
    Q_OBJECT
public:
    // Loads every control from the store (the tool's store by default).
    explicit TDialogOptions(TOptionsPage page = TOptionsPage::LastUsed, QWidget *parent = nullptr);
    TDialogOptions(TOptionsPage page, TRegCurrentUser &store, QWidget *parent = nullptr);

    // The baud-rate list as it stands (rows in order, checked or not).
    QVector<TScanBaudRateItem> BaudRateList() const;
    // The row selected in the baud-rate list (-1 for none).
    int SelectedBaudRateRow() const;
    void SelectBaudRateRow(int row);
    // Swap the selected baud-rate row with its neighbour, keeping it selected.
    void MoveBaudRateUp();
    void MoveBaudRateDown();
    // The page shown.
    int CurrentPage() const;

    // Controls, for the window's own tests and screenshots.
    QCheckBox *UpdateAddressBox() const { return cbUpdateAddress; }
    QCheckBox *LoadParamsBox() const { return cbLoadParams; }
    QCheckBox *AppendLogFileBox() const { return cbAppendLogFile; }
    QRadioButton *BySecondaryButton() const { return rbSecondary; }
    QRadioButton *ByPrimaryButton() const { return rbPrimary; }
    QSpinBox *RangeFromField() const { return seRangeFrom; }
    QSpinBox *RangeToField() const { return seRangeTo; }
    QLabel *RangeLabel() const { return laRange; }
    QLabel *PrimaryNote() const { return laPrimaryNote; }
    QCheckBox *BroadcastBox() const { return cbBroadcast; }
    QSpinBox *RetryCountField() const { return seRetryCount; }
    QCheckBox *AskBeforeScanBox() const { return cbAskBeforeScan; }
    QCheckBox *ScanOnStartupBox() const { return cbScanOnStartup; }
    QCheckBox *ScanWithOptionsBox() const { return cbScanWithOptions; }
    QListWidget *BaudRateListWidget() const { return lvBaudRates; }
    QPushButton *MoveUpButton() const { return buMoveUp; }
    QPushButton *MoveDownButton() const { return buMoveDown; }
    QSpinBox *FirstReactionField() const { return seFirstReaction; }
    QSlider *TimeoutScaleBar() const { return tbTimeoutScale; }
    QRadioButton *ConfiguredTimingButton() const { return rbTimingConfigured; }
    QRadioButton *StandardTimingButton() const { return rbTimingStandard; }
    // The warning under the timeouts: empty when the configured reply window
    // is long enough at every checked scan baud rate (or standard timing is chosen).
    QLabel *TimingWarningLabel() const { return laTimingWarning; }

public slots:
    // Writes every option and the page shown, then closes.
    void accept() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void BuildUi();
    void RetranslateUi();
    void LoadOptions();
    void SetBaudRateList(const QVector<TScanBaudRateItem> &list);
    void UpdateScanModeControls();
    void UpdateMoveButtons();
    void SwapBaudRateRows(int row, int other);
    void UpdateTimingWarning();

    TOptions m_options;
    QTabWidget *pcMain = nullptr;
    QWidget *tsGeneral = nullptr;
    QWidget *tsScan = nullptr;
    QWidget *tsTimeouts = nullptr;
    QCheckBox *cbUpdateAddress = nullptr;
    QCheckBox *cbLoadParams = nullptr;
    QCheckBox *cbAppendLogFile = nullptr;
    QGroupBox *gbScanMode = nullptr;
    QRadioButton *rbSecondary = nullptr;
    QRadioButton *rbPrimary = nullptr;
    QLabel *laPrimaryNote = nullptr;
    QLabel *laRange = nullptr;
    QLabel *laRangeTo = nullptr;
    QSpinBox *seRangeFrom = nullptr;
    QSpinBox *seRangeTo = nullptr;
    QCheckBox *cbBroadcast = nullptr;
    QLabel *laRetryCount = nullptr;
    QSpinBox *seRetryCount = nullptr;
    QCheckBox *cbScanOnStartup = nullptr;
    QCheckBox *cbAskBeforeScan = nullptr;
    QCheckBox *cbScanWithOptions = nullptr;
    QGroupBox *gbBaudRates = nullptr;
    QListWidget *lvBaudRates = nullptr;
    QPushButton *buMoveUp = nullptr;
    QPushButton *buMoveDown = nullptr;
    QLabel *laFirstReaction = nullptr;
    QSpinBox *seFirstReaction = nullptr;
    QLabel *laTimeoutScale = nullptr;
    QSlider *tbTimeoutScale = nullptr;
    QLabel *laTimeoutScaleValue = nullptr;
    QGroupBox *gbTiming = nullptr;
    QRadioButton *rbTimingConfigured = nullptr;
    QRadioButton *rbTimingStandard = nullptr;
    QLabel *laTimingWarning = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *buOk = nullptr;
    QPushButton *buCancel = nullptr;
};

// Shows the options dialog on the given page; true when the user accepted it
// with OK.
bool ShowOptions(QWidget *parent, TOptionsPage page);
// The same on a given store.
bool ShowOptions(QWidget *parent, TOptionsPage page, TRegCurrentUser &store);
