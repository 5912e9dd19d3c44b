/*
 * Adapts a QListWidget to the logic's list box, turning selection changes into one call of the
 * click handler. Changes made through clear, addItem and select raise m_updating so the widget's
 * own selection signal stays silent, and select() then calls the handler itself.
 */
#include "platform/qt/QtListBox.h"

#include <QListWidget>

namespace velloran {

QtListBox::QtListBox(QListWidget* list) : m_list(list)
{
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Selection, not the current item: focusing the list moves the current item without a click.
    QObject::connect(m_list, &QListWidget::itemSelectionChanged, m_list,
                     [this] { userSelected(); });
}

void QtListBox::clear()
{
    m_updating = true;
    m_list->clear();
    m_updating = false;
}

void QtListBox::addItem(const std::string& text)
{
    m_updating = true;
    m_list->addItem(QString::fromStdString(text));
    m_updating = false;
}

int QtListBox::count() const { return m_list->count(); }

void QtListBox::select(int position)
{
    // Out-of-range positions change nothing and run no handler.
    if (position < 0 || position >= m_list->count())
        return;
    m_updating = true;
    m_list->setCurrentRow(position, QItemSelectionModel::ClearAndSelect);
    m_updating = false;
    if (m_click)
        m_click();
}

std::string QtListBox::selectedText() const
{
    const auto selected = m_list->selectedItems();
    return selected.isEmpty() ? std::string() : selected.first()->text().toStdString();
}

void QtListBox::setClickHandler(std::function<void()> handler) { m_click = std::move(handler); }

void QtListBox::userSelected()
{
    // An emptied selection, as when the selected item is removed, does not count as a click.
    if (m_updating || m_list->selectedItems().isEmpty() || !m_click)
        return;
    m_click();
}

}  // namespace velloran
