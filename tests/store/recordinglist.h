#pragma once
// A list sink for the store's tests: keeps every row, the tag, the report set-up and the enabled state it is
// given, and refuses a repeated key as a real list does.
#include "store/viewsinks.h"

#include <vector>

namespace testsinks {
class RecordingList : public viewsinks::ListSink
{
public:
    std::vector<viewsinks::ListRow> rows;
    QString tag = QStringLiteral("untouched");
    int width = 300;
    QStringList columnTitles;
    QList<int> columnWidths;
    int clears = 0;
    bool enabled = true;
    bool wasDisabled = false; // disabled at some time

    void setEnabled(bool e) override
    {
        enabled = e;
        wasDisabled = wasDisabled || !e;
    }
    void clear() override
    {
        ++clears;
        rows.clear();
    }
    int count() const override { return int(rows.size()); }
    bool addRow(const viewsinks::ListRow &row) override
    {
        for (const auto &r : rows)
            if (r.key == row.key)
                return false;
        rows.push_back(row);
        return true;
    }
    void setTag(const QString &t) override { tag = t; }
    int viewWidth() const override { return width; }
    void setReportColumns(const QStringList &titles, const QList<int> &widths) override
    {
        columnTitles = titles;
        columnWidths = widths;
    }

    QStringList keys() const
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.key;
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto &r : rows)
            out << r.text;
        return out;
    }
    QList<qint32> ids() const
    {
        QList<qint32> out;
        for (const auto &r : rows)
            out << r.tag.toInt();
        return out;
    }
};
} // namespace testsinks
