#pragma once

// The About box: product name, internal name, full version and legal notice
// of the application information, the application icon, and a few lines
// about the tool and where its parts are.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TDialogAbout : public QDialog {
    Q_OBJECT
public:
    explicit TDialogAbout(QWidget *parent = nullptr);

    // The contact lines shown in the memo (at most twelve), translated.
    static QStringList ContactLines();

protected:
    void changeEvent(QEvent *event) override;

private:
    void RetranslateUi();

    QLabel *laIcon = nullptr;
    QLabel *laProductName = nullptr;
    QLabel *laInternalName = nullptr;
    QLabel *laVersion = nullptr;
    QLabel *laLogFile = nullptr;
    QLabel *laLegalNotice = nullptr;
    QPlainTextEdit *meContact = nullptr;
    QPushButton *buOk = nullptr;
};
