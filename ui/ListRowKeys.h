#pragma once
// The keys of a list's rows while a filling adds to it, so that each key is added once. The keys of the rows
// already in the list are read, through the given function, the first time they matter.
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class ListRowKeys
{
public:
    explicit ListRowKeys(std::function<QStringList()> present);

    void reserve(int count);
    // The list was emptied: no keys, and none left to read.
    void clear();
    // True, and `key` remembered, when it is not empty and not yet in the list.
    bool claim(const QString &key);

private:
    void take();

    std::function<QStringList()> m_present;
    QSet<QString> m_keys;
    bool m_taken = false;
};
