#pragma once

// The help window: our own HTML pages shown inside the program, so help
// works without a browser. Contents on the left (the links of the language's
// index page, in their order), a search over the text of every page, and the
// page itself in a text browser.

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QSplitter;
class QTextBrowser;

class TFormHelp : public QDialog {
    Q_OBJECT
public:
    // folder: the help pages of one language (index.html and the pages it links).
    explicit TFormHelp(const QString &folder, QWidget *parent = nullptr);

    // The help folder for the interface language: "help/<code>", else "help/en".
    static QString FolderFor(const QString &language);

    // Shows a page of the folder by file name ("index.html").
    void ShowPage(const QString &name);
    // The pages whose text holds every word of the query, in contents order.
    QStringList Search(const QString &query) const;
    // Sizes the window for a screen's available area: the contents list as
    // wide as its longest title, the page beside it, all inside the area.
    void FitInto(const QRect &available);
    // The caption for a page title: the page and the product, the product
    // named once (a title that already names it gives "Help").
    static QString CaptionFor(const QString &pageTitle);

    QTextBrowser *Browser() const { return m_browser; }
    QListWidget *ContentsList() const { return m_contents; }
    QLineEdit *SearchField() const { return m_search; }
    QListWidget *ResultList() const { return m_results; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void LoadPages();
    void RetranslateUi();
    void OnSearch();

    struct TPage {
        QString File;
        QString Title;
        QString Text;  // plain text, for the search
    };
    QString m_folder;
    QList<TPage> m_pages;
    QListWidget *m_contents = nullptr;
    QLineEdit *m_search = nullptr;
    QListWidget *m_results = nullptr;
    QTextBrowser *m_browser = nullptr;
    QSplitter *m_splitter = nullptr;
};
