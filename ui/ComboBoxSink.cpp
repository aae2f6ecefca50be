/*
 * Passes the library's fill calls straight to the wrapped QComboBox.
 */
#include "ui/ComboBoxSink.h"

#include <QComboBox>

void ComboBoxSink::clear()
{
    m_combo->clear();
}

void ComboBoxSink::addItem(const QString &text, const QVariant &data)
{
    m_combo->addItem(text, data);
}

int ComboBoxSink::count() const
{
    return m_combo->count();
}

void ComboBoxSink::selectFirst()
{
    m_combo->setCurrentIndex(0);
    // An editable box also shows entry 0's text in its edit field.
    if (m_combo->isEditable())
        m_combo->setEditText(m_combo->itemText(0));
}
