#include "ui/view_accelerators.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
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
