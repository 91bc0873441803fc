/*
 * Shows the program options on three tabs and writes them back to the option store when the user
 * presses OK. The constructor builds the widgets, sets their texts, loads the stored values and
 * only then picks the tab, because each step needs the one before. While the dialog is open, edits
 * live in the widgets alone; the baud rate list widget itself holds the order and check marks.
 * Changes to timing or checked rates lead to UpdateTimingWarning, and changes of row lead to
 * UpdateMoveButtons. The method accept copies the widgets to the store, while a cancel writes
 * nothing.
 */
#include "meters/Dialog_Options.h"

#include "meters/Unit_BrennUtils.h"
#include "transport/un_cmm_rs232.h"
#include "ui/view_accelerators.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace {
// Item data role holding a row's rate as a number; SetBaudRateList writes it and BaudRateList
// reads it back.
constexpr int kBaudRole = Qt::UserRole;
// Upper end of both range fields. The broadcast address 254 lies outside and has its own check
// box.
constexpr int kAddressMax = 250;
}  // namespace

// Delegates to the constructor below with the current user's store.
TDialogOptions::TDialogOptions(TOptionsPage page, QWidget *parent) : TDialogOptions(page, RegCurrentUser(), parent)
{
}

// Apart from LastUsed, the numeric value of page is used directly as the tab index, so the
// enumeration has to follow the order of the addTab calls in BuildUi. Taking the store as a
// parameter lets a caller supply a different one.
TDialogOptions::TDialogOptions(TOptionsPage page, TRegCurrentUser &store, QWidget *parent)
    : QDialog(parent), m_options(store)
{
    setObjectName(QStringLiteral("DialogOptions"));
    BuildUi();
    RetranslateUi();
    LoadOptions();
    int index = int(page);
    if (page == TOptionsPage::LastUsed) {
        // The remembered index may not fit the tabs that exist: with three tabs, a stored 3 or -1
        // falls back to the first one.
        index = m_options.PageControlMain();
        if (index < 0 || index >= pcMain->count())
            index = 0;
    }
    pcMain->setCurrentIndex(index);
}

// Creates controls, layouts and connections without captions or stored values. The Qt parents own
// the widgets, so nothing here needs deleting by hand.
void TDialogOptions::BuildUi()
{
    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("PageControlMain"));

    // General
    tsGeneral = new QWidget(pcMain);
    cbUpdateAddress = new QCheckBox(tsGeneral);
    cbLoadParams = new QCheckBox(tsGeneral);
    cbAppendLogFile = new QCheckBox(tsGeneral);
    cbAppendLogFile->setObjectName(QStringLiteral("cbAppendLogFile"));
    auto *general = new QVBoxLayout(tsGeneral);
    general->addWidget(cbUpdateAddress);
    general->addWidget(cbLoadParams);
    general->addWidget(cbAppendLogFile);
    general->addStretch(1);
    // Tabs are added without a caption; RetranslateUi finds them again through their page widget.
    pcMain->addTab(tsGeneral, QString());

    // Meter Scan
    tsScan = new QWidget(pcMain);
    gbScanMode = new QGroupBox(tsScan);
    rbSecondary = new QRadioButton(gbScanMode);
    rbPrimary = new QRadioButton(gbScanMode);
    laPrimaryNote = new QLabel(gbScanMode);
    laPrimaryNote->setWordWrap(true);
    laPrimaryNote->setIndent(20);
    laRange = new QLabel(gbScanMode);
    seRangeFrom = new QSpinBox(gbScanMode);
    seRangeFrom->setRange(0, kAddressMax);
    laRangeTo = new QLabel(gbScanMode);
    seRangeTo = new QSpinBox(gbScanMode);
    seRangeTo->setRange(0, kAddressMax);
    laRange->setBuddy(seRangeFrom);
    laRangeTo->setBuddy(seRangeTo);
    cbBroadcast = new QCheckBox(gbScanMode);
    auto *range = new QHBoxLayout;
    range->addSpacing(20);
    range->addWidget(laRange);
    range->addWidget(seRangeFrom);
    range->addWidget(laRangeTo);
    range->addWidget(seRangeTo);
    range->addStretch(1);
    auto *mode = new QVBoxLayout(gbScanMode);
    mode->addWidget(rbSecondary);
    mode->addWidget(rbPrimary);
    mode->addWidget(laPrimaryNote);
    mode->addLayout(range);
    mode->addWidget(cbBroadcast);
    // These signals report user clicks only, so LoadOptions calls UpdateScanModeControls itself
    // after setting the buttons.
    connect(rbSecondary, &QRadioButton::clicked, this, &TDialogOptions::UpdateScanModeControls);
    connect(rbPrimary, &QRadioButton::clicked, this, &TDialogOptions::UpdateScanModeControls);

    laRetryCount = new QLabel(tsScan);
    seRetryCount = new QSpinBox(tsScan);
    // The spin box also forces a stored value into 1 to 5, so a loaded 9 would show as 5 and be
    // saved as 5 on OK.
    seRetryCount->setRange(1, 5);
    laRetryCount->setBuddy(seRetryCount);
    cbScanOnStartup = new QCheckBox(tsScan);
    cbScanWithOptions = new QCheckBox(tsScan);
    cbAskBeforeScan = new QCheckBox(tsScan);
    cbAskBeforeScan->setObjectName(QStringLiteral("cbAskBeforeScan"));

    gbBaudRates = new QGroupBox(tsScan);
    lvBaudRates = new QListWidget(gbBaudRates);
    lvBaudRates->setObjectName(QStringLiteral("lvBaudRates"));
    // The move buttons act on one row at a time, so more than one selected row would have no
    // meaning.
    lvBaudRates->setSelectionMode(QAbstractItemView::SingleSelection);
    buMoveUp = new QPushButton(gbBaudRates);
    buMoveDown = new QPushButton(gbBaudRates);
    auto *moves = new QVBoxLayout;
    moves->addWidget(buMoveUp);
    moves->addWidget(buMoveDown);
    moves->addStretch(1);
    auto *bauds = new QHBoxLayout(gbBaudRates);
    bauds->addWidget(lvBaudRates, 1);
    bauds->addLayout(moves);
    // Keeps the move buttons in step when the user walks through the list with mouse or keyboard.
    connect(lvBaudRates, &QListWidget::currentRowChanged, this, &TDialogOptions::UpdateMoveButtons);
    connect(buMoveUp, &QPushButton::clicked, this, &TDialogOptions::MoveBaudRateUp);
    connect(buMoveDown, &QPushButton::clicked, this, &TDialogOptions::MoveBaudRateDown);

    auto *retry = new QHBoxLayout;
    retry->addWidget(laRetryCount);
    retry->addWidget(seRetryCount);
    retry->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(gbScanMode);
    left->addLayout(retry);
    left->addWidget(cbScanOnStartup);
    left->addWidget(cbScanWithOptions);
    left->addWidget(cbAskBeforeScan);
    left->addStretch(1);
    auto *scan = new QHBoxLayout(tsScan);
    scan->addLayout(left, 3);
    scan->addWidget(gbBaudRates, 2);
    pcMain->addTab(tsScan, QString());

    // Timeouts
    tsTimeouts = new QWidget(pcMain);
    laFirstReaction = new QLabel(tsTimeouts);
    seFirstReaction = new QSpinBox(tsTimeouts);
    // Effectively no upper limit, which is why the field's width is set by hand further down.
    seFirstReaction->setRange(0, std::numeric_limits<int>::max());
    seFirstReaction->setSingleStep(100);
    laFirstReaction->setBuddy(seFirstReaction);
    laTimeoutScale = new QLabel(tsTimeouts);
    tbTimeoutScale = new QSlider(Qt::Horizontal, tsTimeouts);
    tbTimeoutScale->setRange(1, 20);
    tbTimeoutScale->setTickPosition(QSlider::TicksBelow);
    tbTimeoutScale->setTickInterval(1);
    tbTimeoutScale->setPageStep(1);
    laTimeoutScale->setBuddy(tbTimeoutScale);
    laTimeoutScaleValue = new QLabel(tsTimeouts);
    // Reserves room for the widest value, so the layout does not shift when the slider goes from 9
    // to 10.
    laTimeoutScaleValue->setMinimumWidth(laTimeoutScaleValue->fontMetrics().horizontalAdvance(QStringLiteral("20")) + 4);
    // The label is the context object of the connection, so the lambda is disconnected when the
    // label is destroyed.
    connect(tbTimeoutScale, &QSlider::valueChanged, laTimeoutScaleValue,
            [this](int value) { laTimeoutScaleValue->setText(QString::number(value)); });
    auto *timeouts = new QGridLayout(tsTimeouts);
    timeouts->addWidget(laFirstReaction, 0, 0);
    seFirstReaction->setMinimumWidth(seFirstReaction->fontMetrics().horizontalAdvance(QStringLiteral("0000000 ms")) + 30);
    timeouts->addWidget(seFirstReaction, 0, 1, Qt::AlignLeft);
    timeouts->addWidget(laTimeoutScale, 1, 0);
    timeouts->addWidget(tbTimeoutScale, 1, 1);
    timeouts->addWidget(laTimeoutScaleValue, 1, 2);
    // The choice between the configured timing above and the limits of the
    // standard, with a warning when the configured window is too short.
    gbTiming = new QGroupBox(tsTimeouts);
    rbTimingConfigured = new QRadioButton(gbTiming);
    rbTimingConfigured->setObjectName(QStringLiteral("rbTimingConfigured"));
    rbTimingStandard = new QRadioButton(gbTiming);
    rbTimingStandard->setObjectName(QStringLiteral("rbTimingStandard"));
    auto *timing = new QVBoxLayout(gbTiming);
    timing->addWidget(rbTimingConfigured);
    timing->addWidget(rbTimingStandard);
    timeouts->addWidget(gbTiming, 2, 0, 1, 3);
    laTimingWarning = new QLabel(tsTimeouts);
    laTimingWarning->setObjectName(QStringLiteral("laTimingWarning"));
    laTimingWarning->setWordWrap(true);
    laTimingWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    timeouts->addWidget(laTimingWarning, 3, 0, 1, 3);
    timeouts->setColumnStretch(1, 1);
    timeouts->setRowStretch(4, 1);
    pcMain->addTab(tsTimeouts, QString());
    // The warning depends on four inputs: reply timeout, scale, timing choice and the checked
    // rates. Each has its own connection, and a new input would need one as well.
    connect(seFirstReaction, &QSpinBox::valueChanged, this, &TDialogOptions::UpdateTimingWarning);
    connect(tbTimeoutScale, &QSlider::valueChanged, this, &TDialogOptions::UpdateTimingWarning);
    // Unlike clicked, toggled also follows setChecked. One button is enough, because choosing the
    // other one toggles this one too.
    connect(rbTimingStandard, &QRadioButton::toggled, this, &TDialogOptions::UpdateTimingWarning);
    connect(lvBaudRates, &QListWidget::itemChanged, this, &TDialogOptions::UpdateTimingWarning);

    buttons = new QDialogButtonBox(this);
    buOk = buttons->addButton(QDialogButtonBox::Ok);
    buCancel = buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TDialogOptions::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TDialogOptions::reject);

    auto *main = new QVBoxLayout(this);
    main->addWidget(pcMain);
    main->addWidget(buttons);
}

// Runs from the constructor and on each language change. It sets captions and leaves entries
// alone, so a switch of language loses no edits.
void TDialogOptions::RetranslateUi()
{
    setWindowTitle(tr("Options"));
    // Looking the tab up by its page keeps the captions right even if the tab order changes.
    pcMain->setTabText(pcMain->indexOf(tsGeneral), tr("General"));
    pcMain->setTabText(pcMain->indexOf(tsScan), tr("Meter Scan"));
    pcMain->setTabText(pcMain->indexOf(tsTimeouts), tr("Timeouts"));
    cbUpdateAddress->setText(tr("After successful readout update the meter address"));
    cbLoadParams->setText(tr("Load parameters of the meters on startup"));
    cbAppendLogFile->setText(tr("Append the log of every session to the log file (%1)")
                                 .arg(QDir::toNativeSeparators(SessionLogFilePath())));
    rbSecondary->setText(tr("By secondary addresses"));
    rbPrimary->setText(tr("By primary addresses"));
    laPrimaryNote->setText(tr("Every address of the range is asked in turn."));
    laRange->setText(tr("Address range"));
    laRangeTo->setText(QStringLiteral("-"));
    cbBroadcast->setText(tr("Use broadcast address (address 254d FEh)"));
    laRetryCount->setText(tr("Repeat request count"));
    cbScanOnStartup->setText(tr("Start meter scan on startup"));
    cbScanWithOptions->setText(tr("Show these options when starting meter scan"));
    cbAskBeforeScan->setText(tr("Ask before a scan empties the Scanned list"));
    gbBaudRates->setTitle(tr("Scanned baudrates"));
    buMoveUp->setText(tr("Move up"));
    buMoveDown->setText(tr("Move down"));
    laFirstReaction->setText(tr("Timeout for meter reply"));
    seFirstReaction->setSuffix(QStringLiteral(" ") + tr("ms"));
    laTimeoutScale->setText(tr("Timeout scale:"));
    gbTiming->setTitle(tr("Scan and read timing"));
    rbTimingConfigured->setText(tr("Configured"));
    rbTimingStandard->setText(tr("Standard (EN 13757-2)"));
    // The warning text is composed and not a fixed caption, so it is rebuilt here for the new
    // language. During construction this first runs on widget defaults, and LoadOptions later
    // replaces the result.
    UpdateTimingWarning();
    buOk->setText(tr("OK"));
    buCancel->setText(tr("Cancel"));
    // Comes last so that it works on the captions just set.
    AssignAccelerators(this);
}

void TDialogOptions::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

// Setting the values already triggers UpdateTimingWarning through the connections, at times with
// half-loaded data. The calls at the end settle the final state.
void TDialogOptions::LoadOptions()
{
    cbUpdateAddress->setChecked(m_options.UpdateAddress());
    cbLoadParams->setChecked(m_options.MeterParamsLoadOnStartup());
    cbAppendLogFile->setChecked(m_options.AppendLogFile());
    const bool wildCard = m_options.WildCard();
    // One stored flag drives both buttons with opposite values, so exactly one is checked.
    rbSecondary->setChecked(wildCard);
    rbPrimary->setChecked(!wildCard);
    seRangeFrom->setValue(m_options.RangeFrom());
    seRangeTo->setValue(m_options.RangeTo());
    cbBroadcast->setChecked(m_options.Broadcast());
    seRetryCount->setValue(m_options.RetryCount());
    cbScanOnStartup->setChecked(m_options.ScanOnStartup());
    cbScanWithOptions->setChecked(m_options.ScanStartWithOptions());
    cbAskBeforeScan->setChecked(m_options.AskBeforeScan());
    // The store keeps the rates as one value, which is expanded to a list here; accept does the
    // reverse with ScanBaudRatesText.
    SetBaudRateList(ScanBaudRateList(m_options.ScanBaudRates()));
    seFirstReaction->setValue(m_options.FirstReaction());
    tbTimeoutScale->setValue(m_options.TimeoutScl());
    // Set by hand because valueChanged stays silent when the value does not change: the slider
    // starts at 1, so a stored 1 would leave the label empty.
    laTimeoutScaleValue->setText(QString::number(tbTimeoutScale->value()));
    // Only 1 selects the standard timing; any other stored number shows as configured and is saved
    // as 0 on OK.
    const bool standard = m_options.ReplyTiming() == 1;
    rbTimingStandard->setChecked(standard);
    rbTimingConfigured->setChecked(!standard);
    UpdateScanModeControls();
    UpdateTimingWarning();
}

// Asks ShortReplyWindowWarning about each checked rate and shows the answers one per line.
void TDialogOptions::UpdateTimingWarning()
{
    if (!laTimingWarning || !lvBaudRates)
        return;
    QStringList warnings;
    // With the standard timing chosen, the configured values do not matter, so the list stays
    // empty and the label disappears.
    if (!rbTimingStandard->isChecked()) {
        // The rates the next scan uses; the line's own 2400 when none is checked.
        QVector<int> rates;
        for (const TScanBaudRateItem &item : BaudRateList())
            if (item.Checked)
                rates << item.Baud;
        if (rates.isEmpty())
            rates << 2400;
        // An empty answer means this rate has nothing to report and adds no line.
        for (int baud : rates)
            if (const QString w = ShortReplyWindowWarning(baud, seFirstReaction->value(), tbTimeoutScale->value());
                !w.isEmpty())
                warnings << w;
    }
    laTimingWarning->setText(warnings.join(QLatin1Char('\n')));
    // Hiding the label also frees its room in the layout.
    laTimingWarning->setVisible(!warnings.isEmpty());
}

// Replaces the whole list; clear() deletes the old items, so pointers to them must not be kept.
void TDialogOptions::SetBaudRateList(const QVector<TScanBaudRateItem> &list)
{
    lvBaudRates->clear();
    for (const TScanBaudRateItem &entry : list) {
        // Passing the list to the constructor appends the item and hands over its ownership.
        auto *item = new QListWidgetItem(QString::number(entry.Baud), lvBaudRates);
        item->setData(kBaudRole, entry.Baud);
        // The item is not editable, so its text cannot drift away from the number stored with it.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
    }
    // Row -1 means no selection, which an empty list needs.
    SelectBaudRateRow(lvBaudRates->count() > 0 ? 0 : -1);
}

// Returns the rows from top to bottom, unchecked ones included, so that the user's order is saved
// along with the check marks.
QVector<TScanBaudRateItem> TDialogOptions::BaudRateList() const
{
    QVector<TScanBaudRateItem> list;
    for (int i = 0; i < lvBaudRates->count(); ++i) {
        const QListWidgetItem *item = lvBaudRates->item(i);
        list.push_back({item->data(kBaudRole).toInt(), item->checkState() == Qt::Checked});
    }
    return list;
}

// The current item need not be selected, and an empty list has none. Both cases give -1, which
// callers read as nothing to move.
int TDialogOptions::SelectedBaudRateRow() const
{
    const QListWidgetItem *item = lvBaudRates->currentItem();
    return item && item->isSelected() ? lvBaudRates->row(item) : -1;
}

// The buttons are updated explicitly because currentRowChanged is not emitted when the row is
// already the current one.
void TDialogOptions::SelectBaudRateRow(int row)
{
    lvBaudRates->setCurrentRow(row);
    UpdateMoveButtons();
}

// With five rows, row 0 allows only down, row 4 only up, and -1 disables both.
void TDialogOptions::UpdateMoveButtons()
{
    const int row = SelectedBaudRateRow();
    buMoveUp->setEnabled(row > 0);
    buMoveDown->setEnabled(row >= 0 && row < lvBaudRates->count() - 1);
}

// Takes the item out and inserts it at the other index, which is an exchange only for neighbouring
// rows, as both callers pass. From A B C, moving row 0 to 1 leaves B C and then gives B A C.
void TDialogOptions::SwapBaudRateRows(int row, int other)
{
    // Tested before anything is taken out, so an invalid index leaves the list untouched.
    if (row < 0 || other < 0 || row >= lvBaudRates->count() || other >= lvBaudRates->count())
        return;
    // takeItem gives up the list's ownership and insertItem returns it. The same item moves, so
    // its rate and check mark go with it.
    QListWidgetItem *moved = lvBaudRates->takeItem(row);
    lvBaudRates->insertItem(other, moved);
    // Removing the item shifts the selection, so it is set back on the moved row and repeated
    // clicks keep moving the same rate.
    SelectBaudRateRow(other);
}

void TDialogOptions::MoveBaudRateUp()
{
    const int row = SelectedBaudRateRow();
    if (row > 0)
        SwapBaudRateRows(row, row - 1);
}

// The lower end is not tested here: from the last row, row + 1 equals the count and
// SwapBaudRateRows turns it down.
void TDialogOptions::MoveBaudRateDown()
{
    const int row = SelectedBaudRateRow();
    if (row >= 0)
        SwapBaudRateRows(row, row + 1);
}

int TDialogOptions::CurrentPage() const
{
    return pcMain->currentIndex();
}

// The broadcast check box is left out and stays usable in both scan modes.
void TDialogOptions::UpdateScanModeControls()
{
    const bool primary = rbPrimary->isChecked();
    laPrimaryNote->setEnabled(primary);
    laRange->setEnabled(primary);
    laRangeTo->setEnabled(primary);
    seRangeFrom->setEnabled(primary);
    seRangeTo->setEnabled(primary);
}

// Writes without a validation step, since the ranges of the spin boxes and the slider already
// limit the numbers.
void TDialogOptions::accept()
{
    m_options.SetUpdateAddress(cbUpdateAddress->isChecked());
    m_options.SetMeterParamsLoadOnStartup(cbLoadParams->isChecked());
    m_options.SetAppendLogFile(cbAppendLogFile->isChecked());
    m_options.SetWildCard(rbSecondary->isChecked());
    m_options.SetRangeFrom(seRangeFrom->value());
    m_options.SetRangeTo(seRangeTo->value());
    m_options.SetBroadcast(cbBroadcast->isChecked());
    m_options.SetRetryCount(seRetryCount->value());
    m_options.SetScanOnStartup(cbScanOnStartup->isChecked());
    m_options.SetScanStartWithOptions(cbScanWithOptions->isChecked());
    m_options.SetAskBeforeScan(cbAskBeforeScan->isChecked());
    m_options.SetScanBaudRates(ScanBaudRatesText(BaudRateList()));
    m_options.SetFirstReaction(seFirstReaction->value());
    m_options.SetTimeoutScl(tbTimeoutScale->value());
    // Must match the test in LoadOptions, where 1 stands for the standard timing.
    m_options.SetReplyTiming(rbTimingStandard->isChecked() ? 1 : 0);
    // Remembered for the next opening with TOptionsPage::LastUsed; it is saved on OK only.
    m_options.SetPageControlMain(pcMain->currentIndex());
    QDialog::accept();
}

bool ShowOptions(QWidget *parent, TOptionsPage page)
{
    return ShowOptions(parent, page, RegCurrentUser());
}

// Blocks until the dialog closes and returns true for OK. By then accept has already written the
// options, so the caller can read the new values from the store.
bool ShowOptions(QWidget *parent, TOptionsPage page, TRegCurrentUser &store)
{
    TDialogOptions dialog(page, store, parent);
    return dialog.exec() == QDialog::Accepted;
}
