#pragma once
// A QComboBox as the library object fills it: entry texts with their item data.
#include "store/viewsinks.h"

class QComboBox;

class ComboBoxSink : public viewsinks::ComboSink
{
public:
    explicit ComboBoxSink(QComboBox *combo) : m_combo(combo) {}

    void clear() override;
    void addItem(const QString &text, const QVariant &data = QVariant()) override;
    int count() const override;
    void selectFirst() override;

private:
    QComboBox *m_combo;
};
