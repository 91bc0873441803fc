#include "ui/view_accelerators.h"

#include "ui/view_fit.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <vector>

namespace {

// The accelerator letter of a text ("&File" -> 'f'); null when it has none.
QChar AcceleratorOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        ++i;
    }
    return {};
}

// The text with "&" before its first letter not in used (which it joins); the
// text unchanged when every letter is taken.
QString WithAccelerator(const QString &text, QSet<QChar> &used)
{
    qsizetype shift = 0;  // "&" already in the text before position i
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&'))
            ++shift;
        const QChar c = text[i].toLower();
        if (!c.isLetterOrNumber() || used.contains(c))
            continue;
        used.insert(c);
        QString marked = text;
        marked.replace(QLatin1String("&"), QLatin1String("&&"));
        marked.insert(i + shift, QLatin1Char('&'));
        return marked;
    }
    return text;
}

// Text accessors of one entry.
struct TEntry {
    std::function<QString()> Get;
    std::function<void(const QString &)> Set;
};

void Assign(const std::vector<TEntry> &entries)
{
    QSet<QChar> used;
    for (const TEntry &e : entries) {
        const QChar c = AcceleratorOf(e.Get());
        if (!c.isNull())
            used.insert(c);
    }
    for (const TEntry &e : entries) {
        const QString text = e.Get();
        if (text.isEmpty() || !AcceleratorOf(text).isNull())
            continue;
        e.Set(WithAccelerator(text, used));
    }
}

}  // namespace

void AssignMenuAccelerators(QMenu *menu)
{
    std::vector<TEntry> entries;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            entries.push_back({[a] { return a->text(); }, [a](const QString &t) { a->setText(t); }});
    Assign(entries);
}

void AssignAccelerators(QWidget *window)
{
    std::vector<TEntry> entries;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (!b->text().isEmpty())
            entries.push_back({[b] { return b->text(); }, [b](const QString &t) { b->setText(t); }});
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->buddy() && !l->text().isEmpty() && l->textFormat() != Qt::RichText)
            entries.push_back({[l] { return l->text(); }, [l](const QString &t) { l->setText(t); }});
    Assign(entries);
}

namespace {

// The first control of a layout (and the layouts in it) that takes the focus.
QWidget *FirstFocusable(QLayout *layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget(); w && (w->focusPolicy() & Qt::TabFocus))
            return w;
        if (QLayout *inner = item->layout())
            if (QWidget *w = FirstFocusable(inner))
                return w;
    }
    return nullptr;
}

}  // namespace

void AssignBuddiesAndAccessibleNames(QWidget *window)
{
    for (QFormLayout *form : window->findChildren<QFormLayout *>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *labelItem = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem *fieldItem = form->itemAt(row, QFormLayout::FieldRole);
            auto *label = labelItem ? qobject_cast<QLabel *>(labelItem->widget()) : nullptr;
            if (!label || label->buddy() || !fieldItem || !fieldItem->layout())
                continue;
            if (QWidget *first = FirstFocusable(fieldItem->layout()))
                label->setBuddy(first);
        }
    }
    for (QLabel *label : window->findChildren<QLabel *>()) {
        QWidget *buddy = label->buddy();
        if (!buddy || !buddy->accessibleName().isEmpty() || label->text().isEmpty())
            continue;
        QString name = label->text();
        name.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        buddy->setAccessibleName(name.trimmed());
    }
}

bool TDialogAccelerators::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // Only the program's own dialogs: Qt's message boxes and file
        // dialogs have their own keys.
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && !qobject_cast<QMessageBox *>(dialog)) {
            if (QLatin1String(dialog->metaObject()->className()).startsWith(QLatin1Char('T'))) {
                AssignBuddiesAndAccessibleNames(dialog);
                AssignAccelerators(dialog);
            }
            // Every dialog wide enough for its title (a message box sizes
            // itself as it is shown).
            FitWidthToTitle(dialog);
        }
    }
    return QObject::eventFilter(watched, event);
}
