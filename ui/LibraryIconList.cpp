/*
 * Passes the store's icon-list calls to a control: sizes are written straight onto it, while
 * filling and index look-ups go to the owned cImageListD.
 */
#include "ui/LibraryIconList.h"

void LibraryIconList::setImageSize(ImageList *control, int width, int height)
{
    // A null control is left alone, with nothing sized.
    if (!control)
        return;
    control->ImageWidth = width;
    control->ImageHeight = height;
}

void LibraryIconList::setImgList(ImageList *control, int iconSize, const QString &iconPath, int listType)
{
    m_filler.setImgList(control, iconSize, iconPath, listType);
}

QString LibraryIconList::imgIndex(const QString &gs, const QString &path)
{
    return m_filler.imgIndex(gs, path);
}
