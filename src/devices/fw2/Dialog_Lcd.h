#pragma once

// "Set LCD positions": the display positions of a second-generation meter,
// level by level (one tab each), with a "Show" check box for each position
// the user may change. The positions the firmware fixes are listed in the
// grey text colour and refuse changes. With profiles, "Load..." and
// "Save..." read and write a 12-byte mask file.

#include "devices/fw2/un_fw2_lcd.h"

#include <QByteArray>
#include <QDialog>

#include <functional>
#include <optional>

class QPushButton;
class QTabBar;
class QTableView;
class TLcdItemsModel;
class TMeter;

// Which file dialog a profile button asks for.
enum class TLcdProfileAction { Open, Save };

class TDialogLcd : public QDialog {
    Q_OBJECT
public:
    // withProfiles: "Load..." and "Save..." are enabled (the 12-byte mask only).
    TDialogLcd(const TLcdCatalogue &catalogue, const QString &caption, bool withProfiles, QWidget *parent = nullptr);
    ~TDialogLcd() override;

    // The list with the user's check marks.
    const TLcdCatalogue &Catalogue() const { return m_catalogue; }
    // The level the current tab shows.
    int CurrentLevel() const;

    QTabBar *tbLevels;
    QTableView *lvItems;
    QPushButton *buCheckAll;
    QPushButton *buUncheckAll;
    QPushButton *buLoad;
    QPushButton *buSave;
    QPushButton *buOk;
    QPushButton *buCancel;

    // The file a profile button works on: the file dialog (titled caption,
    // starting in folder, with the profile filter); empty when the user
    // cancels it. Tests replace it.
    std::function<QString(TLcdProfileAction action, const QString &caption, const QString &folder)> ChooseFile;

    // What the buttons do (also for tests that call them directly).
    void LoadProfile();
    void SaveProfile();

private:
    void ShowTab(int tab);

    TLcdCatalogue m_catalogue;
    TLcdItemsModel *m_model;
};

// The 12-byte mask of a meter of meterType in the dialog with profiles; the
// new mask on OK, nothing on Cancel. Runs on the GUI thread.
std::optional<QByteArray> EditLcdPositions(QWidget *parent, const QByteArray &mask12, int meterType);
// The display words of meter's Fw2Config in the dialog without profiles; on
// OK the listed positions' bits are written into them (the others keep
// theirs) and true is returned. Runs on the GUI thread.
bool EditDisplayFlags(QWidget *parent, TMeter &meter);
