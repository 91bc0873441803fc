#include "transport/Frame_PortList.h"

#include "transport/Unit_SerialPortExtendedList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFramePortList::TFramePortList(QWidget *parent) : QWidget(parent)
{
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
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { emit PortActivated(PortOfItem(m_list->row(item))); });
}

void TFramePortList::Fill(const TSerialPortExtendedList &ports)
{
    const int selected = SelectedPort();
    m_list->clear();
    m_list->addItems(ports.ItemTexts());
    m_list->addItems(m_extraItems);
    SelectPort(selected);
}

int TFramePortList::AddExtraItem(const QString &text)
{
    m_extraItems.append(text);
    m_list->addItem(text);
    return PortOfItem(m_list->count() - 1);
}

int TFramePortList::SelectedPort() const
{
    const int row = m_list->currentRow();
    return row >= 0 && m_list->currentItem() && m_list->currentItem()->isSelected() ? PortOfItem(row) : 0;
}

void TFramePortList::SelectPort(int port)
{
    const int row = ItemOfPort(port);
    if (row < 0 || row >= m_list->count()) {
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row), QAbstractItemView::PositionAtCenter);
}

TPortListButtons LayOutPortList(QWidget *owner, TFramePortList *frame)
{
    frame->setParent(owner);
    frame->setObjectName(QStringLiteral("FramePortList1"));
    auto *layout = new QVBoxLayout(owner);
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
    owner->resize(320, 360);
    return result;
}
