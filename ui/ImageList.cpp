/*
 * Keys go in a list for their order, icons in a hash for lookup; add and clear change both, so the
 * two stay in step.
 */
#include "ui/ImageList.h"

void ImageList::clear()
{
    m_keys.clear();
    m_icons.clear();
}

bool ImageList::add(const QString &key, const QIcon &icon)
{
    if (icon.isNull() || m_icons.contains(key))
        return false;
    m_keys.append(key);
    m_icons.insert(key, icon);
    return true;
}

bool ImageList::contains(const QString &key) const
{
    return m_icons.contains(key);
}

QIcon ImageList::icon(const QString &key) const
{
    return m_icons.value(key);
}

QPixmap ImageList::picture(const QString &key) const
{
    const auto it = m_icons.constFind(key);
    if (it == m_icons.constEnd())
        return QPixmap();
    const QSize size(ImageWidth, ImageHeight);
    QPixmap pixmap = it->pixmap(size);
    // An 8×8 pixmap is scaled up to 16×16 at the default size; the aspect ratio is kept, so a 16×8
    // one stays 16×8.
    if (!pixmap.isNull() && pixmap.size() != size)
        pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return pixmap;
}
