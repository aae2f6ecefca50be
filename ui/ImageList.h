#pragma once
// A keyed collection of icons from which tree views, list views and column headers draw their images.
//
// A key, once added, keeps its icon until the list is cleared; adding under a present key changes nothing.
// The host sets the image size before filling; an icon of another size is drawn at the list's size.
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class ImageList
{
public:
    int ImageWidth = 16;
    int ImageHeight = 16;

    void clear();
    // False when the key is present already or the icon is null; nothing is then added.
    bool add(const QString &key, const QIcon &icon);
    bool contains(const QString &key) const;
    // Null when the key is missing.
    QIcon icon(const QString &key) const;
    // The icon at the list's image size; null when the key is missing.
    QPixmap picture(const QString &key) const;
    int count() const { return int(m_keys.size()); }
    // Keys in the order they were added.
    QStringList keys() const { return m_keys; }

private:
    QStringList m_keys;
    QHash<QString, QIcon> m_icons;
};
