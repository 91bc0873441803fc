/*
 * Lets the user name a port by picking a list item or typing an address, and shows a given port
 * the same way. Fill() copies an inventory into m_ports, and rebuild() writes the list from that
 * copy, the check box and m_extraItems, so the items can be thrown away and made again when the
 * box toggles. Item and port are tied by the number stored under Qt::UserRole, which selection,
 * activation and lookup go by. Typed text outranks the selected item.
 */
#include "transport/Frame_PortList.h"

#include "transport/Unit_SerialPortExtendedList.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The item of a port number; nullptr when the list does not show it.
QListWidgetItem *FindItem(const QListWidget *list, int port)
{
    // SelectedPort() reports "nothing selected" as 0, so rebuild() can pass its result straight
    // in.
    if (port <= 0)
        return nullptr;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == port)
            return list->item(row);
    return nullptr;
}

}  // namespace

TFramePortList::TFramePortList(QWidget *parent) : QWidget(parent)
{
    // The widgets must exist before Fill(), which reads m_showAll and writes m_list.
    setup();
    TSerialPortExtendedList ports;
    ports.Fill();  // never throws: an inventory failure leaves plain items
    Fill(ports);
}

TFramePortList::TFramePortList(const TSerialPortExtendedList &ports, QWidget *parent) : QWidget(parent)
{
    setup();
    Fill(ports);
}

void TFramePortList::setup()
{
    setObjectName(QStringLiteral("FramePortList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListBoxPorts"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    layout->addWidget(m_list);
    m_showAll = new QCheckBox(this);
    m_showAll->setObjectName(QStringLiteral("CheckShowAllPorts"));
    layout->addWidget(m_showAll);
    // Code that sets the box itself blocks this signal and calls rebuild() once on its own.
    connect(m_showAll, &QCheckBox::toggled, this, [this] { rebuild(); });
    m_otherLabel = new QLabel(this);
    m_otherLabel->setObjectName(QStringLiteral("LabelOtherPort"));
    m_other = new QLineEdit(this);
    m_other->setObjectName(QStringLiteral("EditOtherPort"));
    m_other->setClearButtonEnabled(true);
    m_otherLabel->setBuddy(m_other);
    layout->addWidget(m_otherLabel);
    layout->addWidget(m_other);
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { emit PortActivated(item->data(Qt::UserRole).toInt()); });
    // Picking an item of the list means that port, not the typed one.
    connect(m_list, &QListWidget::itemClicked, m_other, &QLineEdit::clear);
    retranslateUi();
}

void TFramePortList::retranslateUi()
{
    m_otherLabel->setText(tr("&Other port: device path or tcp://host:port"));
    m_showAll->setText(tr("Show &all ports"));
    m_list->setAccessibleName(tr("Serial ports"));
    m_other->setPlaceholderText(QStringLiteral("/dev/ttyUSB0, tcp://192.168.1.20:10001"));
}

void TFramePortList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

// Typed text is parsed first and a bad one does not fall back to the list: with COM3 selected and
// an unparsable text typed, the result is empty and error is set.
std::optional<TPortAddress> TFramePortList::ChosenPort(QString *error) const
{
    if (error)
        error->clear();
    // Blanks alone count as nothing typed.
    const QString typed = m_other->text().trimmed();
    if (!typed.isEmpty()) {
        const std::optional<TPortAddress> port = ParsePortText(typed);
        if (!port && error)
            *error = tr("Invalid port (%1).").arg(typed) + QLatin1Char(' ') +
                     tr("Give a device path such as /dev/ttyUSB0 or a gateway as tcp://host:port.");
        return port;
    }
    const int number = SelectedPort();
    if (number <= 0)
        return std::nullopt;
    return TPortAddress{TPortKind::ComNumber, number, {}};
}

void TFramePortList::SelectPortAddress(const TPortAddress &port)
{
    if (port.Kind == TPortKind::ComNumber) {
        // Text left in the edit line would override the item selected next.
        m_other->clear();
        SelectPort(port.Number);
    } else {
        m_list->clearSelection();
        m_other->setText(port.Device);
    }
}

void TFramePortList::Fill(const TSerialPortExtendedList &ports)
{
    m_ports.clear();
    bool anyPresent = false;
    for (int i = 0; i < ports.size(); ++i) {
        m_ports.push_back(ports.at(i));
        anyPresent = anyPresent || ports.at(i).Present;
    }
    // With no port of its own the system leaves only the numbers to pick from.
    if (!anyPresent && !m_showAll->isChecked()) {
        // Without the blocker the toggled signal would rebuild the list here and again below.
        const QSignalBlocker block(m_showAll);
        m_showAll->setChecked(true);
    }
    rebuild();
}

void TFramePortList::rebuild()
{
    // Read before clear(), which deletes the items and the selection with them.
    const int selected = SelectedPort();
    m_list->clear();
    const auto add = [this](const QString &text, int number) {
        // Giving the list as parent appends the item and hands its ownership to the list.
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(Qt::UserRole, number);
    };
    // The ports that exist first, then (on request) the bare numbers.
    for (const auto &p : m_ports)
        if (p.Present)
            add(TSerialPortExtendedList::ItemText(p), p.Number);
    if (m_showAll->isChecked())
        for (const auto &p : m_ports)
            if (!p.Present)
                add(TSerialPortExtendedList::ItemText(p), p.Number);
    // Extra items are numbered by position after the 256 ports: index 0 gives 257, index 1 gives
    // 258, the same numbers AddExtraItem() returned.
    for (int i = 0; i < m_extraItems.size(); ++i)
        add(m_extraItems.at(i), TSerialPortExtendedList::kCount + 1 + i);
    // A selection the list no longer shows is dropped (the user hid it).
    if (QListWidgetItem *item = FindItem(m_list, selected))
        m_list->setCurrentItem(item);
    else
        m_list->clearSelection();
}

int TFramePortList::AddExtraItem(const QString &text)
{
    m_extraItems.append(text);
    // The text is already appended, so the first extra item has size 1 and gets 256 + 1 = 257.
    const int number = TSerialPortExtendedList::kCount + int(m_extraItems.size());
    auto *item = new QListWidgetItem(text, m_list);
    item->setData(Qt::UserRole, number);
    return number;
}

int TFramePortList::SelectedPort() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // The current item can outlive clearSelection(), so being current is not enough to count as
    // chosen.
    return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

void TFramePortList::SelectPort(int port)
{
    // Looked up afresh on each call, because rebuild() deletes the items an earlier pointer
    // referred to.
    const auto find = [this, port] { return FindItem(m_list, port); };
    QListWidgetItem *item = find();
    // Showing all numbers can only help for 1 to 256: port 40 without a device appears after the
    // rebuild, while a missing 257 would not.
    if (!item && port >= 1 && port <= TSerialPortExtendedList::kCount && !m_showAll->isChecked()) {
        // The port to show has no device now: show every number, so the
        // user's choice stays visible and can be kept.
        {
            const QSignalBlocker block(m_showAll);
            m_showAll->setChecked(true);
        }
        rebuild();
        item = find();
    }
    if (!item) {
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// The owner must not have a layout yet. It becomes the parent of the frame and both buttons; the
// buttons get no text here, so the caller has to supply it.
TPortListButtons LayOutPortList(QWidget *owner, TFramePortList *frame)
{
    frame->setParent(owner);
    frame->setObjectName(QStringLiteral("FramePortList1"));
    auto *layout = new QVBoxLayout(owner);
    // Stretch 1 gives the list the extra height when the window grows.
    layout->addWidget(frame, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    TPortListButtons result;
    result.Ok = new QPushButton(owner);
    result.Ok->setObjectName(QStringLiteral("ButtonOK"));
    result.Ok->setDefault(true);
    result.Cancel = new QPushButton(owner);
    result.Cancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(result.Ok);
    buttons->addWidget(result.Cancel);
    layout->addLayout(buttons);
    owner->resize(360, 400);
    return result;
}
