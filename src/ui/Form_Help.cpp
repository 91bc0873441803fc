/*
 * Reads a folder of HTML pages into memory, lists them, searches their plain text and shows the
 * chosen one in a text browser. The constructor builds the widgets, has LoadPages fill m_pages and
 * makes the contents list from it, so the order of m_pages is also that of the list and of the
 * search hits. List items carry a page's file name in Qt::UserRole, and a click, an activation or
 * Return in the search field passes that name to ShowPage. The caption follows the browser's
 * sourceChanged signal.
 */
#include "ui/Form_Help.h"

#include "meters/Unit_BrennUtils.h"

#include <algorithm>

#include <QDir>
#include <QGuiApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A file that cannot be opened gives an empty string, which LoadPages takes as a page to leave
// out.
QString ReadPage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString PageTitle(const QString &html, const QString &fallback)
{
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto m = title.match(html);
    return m.hasMatch() ? m.captured(1).trimmed() : fallback;
}

}  // namespace

TFormHelp::TFormHelp(const QString &folder, QWidget *parent)
    : QDialog(parent, Qt::Window), m_folder(folder)
{
    setObjectName(QStringLiteral("FormHelp"));
    // Closing only hides the window, so its pages and search words are still there when it is
    // shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The widgets are made without a parent; the layouts and the splitter below adopt them, and so
    // the dialog deletes them.
    m_contents = new QListWidget;
    m_contents->setObjectName(QStringLiteral("lvContents"));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("edSearch"));
    m_search->setClearButtonEnabled(true);
    m_results = new QListWidget;
    m_results->setObjectName(QStringLiteral("lvResults"));
    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("tbHelp"));
    m_browser->setSearchPaths({folder});
    // Web links go to the desktop's browser instead of being loaded as a help page.
    m_browser->setOpenExternalLinks(true);

    auto *searchLabel = new QLabel;
    searchLabel->setObjectName(QStringLiteral("laSearch"));
    searchLabel->setBuddy(m_search);
    auto *contentsLabel = new QLabel;
    contentsLabel->setObjectName(QStringLiteral("laContents"));
    contentsLabel->setBuddy(m_contents);
    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(contentsLabel);
    leftLayout->addWidget(m_contents, 2);
    leftLayout->addWidget(searchLabel);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_results, 1);
    m_splitter = new QSplitter;
    m_splitter->setObjectName(QStringLiteral("spHelp"));
    m_splitter->addWidget(left);
    m_splitter->addWidget(m_browser);
    m_splitter->setStretchFactor(1, 3);
    m_splitter->setChildrenCollapsible(false);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_splitter);

    LoadPages();
    for (const TPage &page : std::as_const(m_pages)) {
        auto *item = new QListWidgetItem(page.Title, m_contents);
        item->setData(Qt::UserRole, page.File);
    }
    // Mouse clicks arrive as itemClicked, the Enter key as itemActivated. Where a click also
    // activates, open runs twice with the same page.
    auto open = [this](QListWidgetItem *item) {
        if (item)
            ShowPage(item->data(Qt::UserRole).toString());
    };
    connect(m_contents, &QListWidget::itemClicked, this, open);
    connect(m_contents, &QListWidget::itemActivated, this, open);
    connect(m_results, &QListWidget::itemClicked, this, open);
    connect(m_results, &QListWidget::itemActivated, this, open);
    connect(m_search, &QLineEdit::textChanged, this, &TFormHelp::OnSearch);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_results->count() > 0)
            ShowPage(m_results->item(0)->data(Qt::UserRole).toString());
    });
    // The page's title in the window caption.
    connect(m_browser, &QTextBrowser::sourceChanged, this,
            [this] { setWindowTitle(CaptionFor(m_browser->documentTitle())); });
    // The help labels' texts; the pages are in the folder's own language.
    contentsLabel->setText(tr("&Contents"));
    searchLabel->setText(tr("&Search"));
    RetranslateUi();
    // Must follow the connections above: the sourceChanged of this first page puts its title into
    // the caption.
    ShowPage(QStringLiteral("index.html"));
    QScreen *screen = parent ? parent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    FitInto(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 720));
}

QString TFormHelp::CaptionFor(const QString &pageTitle)
{
    // The caption ends with the product name, as the window system would
    // otherwise add it (the application's display name) a second time.
    const QString product = ApplicationInfo().ProductName;
    // An empty title, as before the first page is loaded, also gives "Help".
    const QString page = pageTitle.isEmpty() || pageTitle.contains(product) ? tr("Help") : pageTitle;
    return page + QStringLiteral(" - ") + product;
}

// With a list 260 wide and 1920 × 1040 available, the limits are 1880 × 980 and the window becomes
// 900 × 680, split 260 to 640. With 800 × 600 the limits are 760 × 540, which the window fills,
// split 260 to 500.
void TFormHelp::FitInto(const QRect &available)
{
    // The longest title whole, with the list's frame and a scroll bar
    // should the list grow longer than the window.
    const int listWidth = m_contents->sizeHintForColumn(0) + 2 * m_contents->frameWidth() +
                          m_contents->verticalScrollBar()->sizeHint().width() + 8;
    // Room for the window frame the window system adds.
    const int maxWidth = std::max(400, available.width() - 40);
    const int maxHeight = std::max(300, available.height() - 60);
    const int left = std::min(listWidth, maxWidth / 2);
    const int width = std::min(maxWidth, std::max(900, left + 640));
    const int height = std::min(maxHeight, 680);
    // Keeps the splitter from being dragged over the titles, but lets the list claim no more than
    // half the greatest width.
    m_contents->setMinimumWidth(std::min(listWidth, maxWidth / 2));
    resize(width, height);
    m_splitter->setSizes({left, width - left});
}

// Gives an empty string when no root holds an index.html for the language or for English.
QString TFormHelp::FolderFor(const QString &language)
{
    QStringList roots;
    // "help" is appended without a separator, so each data folder has to end with one.
    for (const QString &folder : DataFolders())
        roots << folder + QStringLiteral("help");
#ifdef QUILLON_RESOURCES_DIR
    roots << QStringLiteral(QUILLON_RESOURCES_DIR "/help");
#endif
    // The language is the outer loop: a translation in the last root is preferred to the English
    // pages in the first.
    for (const QString &code : {language, QStringLiteral("en")})
        for (const QString &root : roots)
            if (QFileInfo::exists(root + QLatin1Char('/') + code + QStringLiteral("/index.html")))
                return root + QLatin1Char('/') + code;
    return {};
}

void TFormHelp::LoadPages()
{
    // The contents are the index page and the pages it links, in its order.
    const QString index = ReadPage(QDir(m_folder).filePath(QStringLiteral("index.html")));
    QStringList files{QStringLiteral("index.html")};
    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"#:]+\\.html)\""));
    for (auto it = link.globalMatch(index); it.hasNext();) {
        const QString file = it.next().captured(1);
        // A page linked twice keeps its first place, and a link back to the index adds nothing.
        if (!files.contains(file))
            files << file;
    }
    for (const QString &file : std::as_const(files)) {
        const QString html = ReadPage(QDir(m_folder).filePath(file));
        if (html.isEmpty())
            continue;
        // The document drops the tags and decodes the entities, so a search meets the words as the
        // reader sees them, not the markup.
        QTextDocument document;
        document.setHtml(html);
        m_pages.append({file, PageTitle(html, file), document.toPlainText()});
    }
}

void TFormHelp::RetranslateUi()
{
    m_search->setPlaceholderText(tr("Words to find"));
    m_contents->setAccessibleName(tr("Contents"));
    m_results->setAccessibleName(tr("Pages found"));
    m_browser->setAccessibleName(tr("Help page"));
    // The "Help" in the caption is translated too, so the caption is built again from the page now
    // shown.
    setWindowTitle(CaptionFor(m_browser->documentTitle()));
}

void TFormHelp::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        RetranslateUi();
    QDialog::changeEvent(event);
}

void TFormHelp::ShowPage(const QString &name)
{
    m_browser->setSource(QUrl::fromLocalFile(QDir(m_folder).filePath(name)));
    // Only the first word is looked up: "meter address" jumps to "meter". A word that Search found
    // only in the title is not found here, and the view does not move.
    const QString words = m_search->text().trimmed();
    // The first place of the searched words on the page.
    if (!words.isEmpty())
        m_browser->find(words.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty));
}

QStringList TFormHelp::Search(const QString &query) const
{
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList found;
    // Without this, all_of over no words would be true and an empty query would list every page.
    if (words.isEmpty())
        return found;
    for (const TPage &page : m_pages) {
        // Words match as parts of words, in any order and case: "ter me" finds a page with
        // "Meter". One word may be in the title and another in the text.
        const bool all = std::all_of(words.begin(), words.end(), [&page](const QString &w) {
            return page.Text.contains(w, Qt::CaseInsensitive) || page.Title.contains(w, Qt::CaseInsensitive);
        });
        if (all)
            found << page.File;
    }
    return found;
}

// Runs at each change of the search field, so Return finds the list up to date. Search gives file
// names, which are looked up in m_pages again for their titles; each file is there once, so a hit
// makes one row.
void TFormHelp::OnSearch()
{
    m_results->clear();
    for (const QString &file : Search(m_search->text())) {
        for (const TPage &page : std::as_const(m_pages)) {
            if (page.File == file) {
                auto *item = new QListWidgetItem(page.Title, m_results);
                item->setData(Qt::UserRole, file);
            }
        }
    }
}
