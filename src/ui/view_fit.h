#pragma once

// Sizes that follow the content and the font rather than fixed pixels, so a
// window reads the same at 1280×720 and on a large screen, in every language.

class QAbstractItemView;
class QHeaderView;
class QWidget;

// Widens each shown column to what its title and the rows in view need; a
// column the user made wider stays as it is. The header's last column
// stretches over the rest.
void FitColumnsToContents(QAbstractItemView *view, QHeaderView *header);

// The width a window needs for its title to show whole in a title bar: the
// title in the title bar's (bold) font and an allowance for the window's
// icon, its buttons and the frame.
int TitleWidth(const QWidget *window);
// Makes a dialog at least that wide, within its screen, keeping it centred
// where it was.
void FitWidthToTitle(QWidget *window);
