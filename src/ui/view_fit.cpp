#include "ui/view_fit.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// Icon, close, maximise and minimise buttons and the frame of a title bar,
// generous for the common window managers.
constexpr int kTitleBarAllowance = 150;

}  // namespace

void FitColumnsToContents(QAbstractItemView *view, QHeaderView *header)
{
    header->setStretchLastSection(true);
    const int last = header->count() - 1;
    for (int c = 0; c < last; ++c) {
        if (header->isSectionHidden(c))
            continue;
        const int needed = std::max(view->sizeHintForColumn(c), header->sectionSizeHint(c));
        if (header->sectionSize(c) < needed)
            header->resizeSection(c, needed);
    }
}

int TitleWidth(const QWidget *window)
{
    QFont font = window->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarAllowance;
}

void FitWidthToTitle(QWidget *window)
{
    if (window->windowTitle().isEmpty())
        return;
    int needed = TitleWidth(window);
    if (const QScreen *screen = window->screen())
        needed = std::min(needed, screen->availableGeometry().width());
    needed = std::min(needed, window->maximumWidth());
    if (window->minimumWidth() >= needed)
        return;
    const int before = window->width();
    window->setMinimumWidth(needed);
    if (window->width() < needed)
        window->resize(needed, window->height());
    // Grown on both sides, as a centred dialog would have been placed.
    if (window->width() > before)
        window->move(window->x() - (window->width() - before) / 2, window->y());
}
