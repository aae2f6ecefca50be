#include "store/ctreebook.h"

#include "store/libraryIcons.h"

qint32 ctreebook::imgListIndexBySize(qint32 size) const
{
    for (size_t k = 0; k < m_imgLists.size(); ++k) {
        if (m_imgLists[k].size == size)
            return static_cast<qint32>(k + 1);
    }
    return 0;
}

qint32 ctreebook::addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType)
{
    return libraryIcons(*this).addImgList(size, imageList, path, iconType);
}

void ctreebook::setUseImgSize(qint32 size)
{
    libraryIcons(*this).setUseImgSize(size);
}

ImageList *ctreebook::getImgList(qint32 size)
{
    return libraryIcons(*this).getImgList(size);
}

QString ctreebook::imgPath(qint32 size)
{
    return libraryIcons(*this).imgPath(size);
}

QString ctreebook::imgPath16()
{
    return libraryIcons(*this).imgPath16();
}

QString ctreebook::imgPath32()
{
    return libraryIcons(*this).imgPath32();
}

qint32 ctreebook::iconType16()
{
    return libraryIcons(*this).iconType16();
}

qint32 ctreebook::iconType32()
{
    return libraryIcons(*this).iconType32();
}

QString ctreebook::iconIndex(const QString &gs, qint32 size, const QString &path)
{
    return libraryIcons(*this).iconIndex(gs, size, path);
}

void ctreebook::clearImgLists()
{
    for (imgListEntry &entry : m_imgLists)
        entry.iconList.reset();
    m_currIconList.reset();
}
