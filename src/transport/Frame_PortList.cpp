#include "transport/Frame_PortList.h"

#include "transport/Unit_SerialPortExtendedList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
    m_otherLabel = new QLabel(this);
    m_otherLabel->setObjectName(QStringLiteral("LabelOtherPort"));
    m_other = new QLineEdit(this);
    m_other->setObjectName(QStringLiteral("EditOtherPort"));
    m_other->setClearButtonEnabled(true);
    m_otherLabel->setBuddy(m_other);
    layout->addWidget(m_otherLabel);
    layout->addWidget(m_other);
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { emit PortActivated(PortOfItem(m_list->row(item))); });
    // Picking an item of the list means that port, not the typed one.
    connect(m_list, &QListWidget::itemClicked, m_other, &QLineEdit::clear);
    retranslateUi();
}

void TFramePortList::retranslateUi()
{
    m_otherLabel->setText(tr("&Other port: device path or tcp://host:port"));
    m_list->setAccessibleName(tr("Serial ports"));
    m_other->setPlaceholderText(QStringLiteral("/dev/ttyUSB0, tcp://192.168.1.20:10001"));
}

void TFramePortList::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

std::optional<TPortAddress> TFramePortList::ChosenPort(QString *error) const
{
    if (error)
        error->clear();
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
        m_other->clear();
        SelectPort(port.Number);
    } else {
        m_list->clearSelection();
        m_other->setText(port.Device);
    }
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
    owner->resize(360, 400);
    return result;
}
