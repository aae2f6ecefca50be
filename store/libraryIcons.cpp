#include "store/libraryIcons.h"

#include "store/ctreebook.h"
#include "store/viewsinks.h"

#include <memory>

libraryIcons::libraryIcons(ctreebook &library) : m_lib(library)
{}

qint32 libraryIcons::addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType)
{
    try {
        const auto factory = viewsinks::iconListFactory();
        if (!factory)
            return 0;
        std::shared_ptr<viewsinks::IconList> iconList = factory->createIconList();
        if (!iconList)
            return 0;
        qint32 k = m_lib.imgListIndexBySize(size);
        if (k == 0) {
            m_lib.m_imgLists.emplace_back();
            k = static_cast<qint32>(m_lib.m_imgLists.size());
        }
        ctreebook::imgListEntry &entry = m_lib.m_imgLists[static_cast<size_t>(k - 1)];
        entry.size = size;
        entry.imageList = imageList;
        entry.path = path;
        entry.index = k;
        entry.iconType = iconType;
        // The 16-pixel list draws 18-pixel images: the icon with a pixel of room on every side.
        const int side = size == 16 ? 18 : size;
        iconList->setImageSize(imageList, side, side);
        entry.iconList = iconList;
        iconList->setImgList(imageList, size, path, iconType);
        return static_cast<qint32>(m_lib.m_imgLists.size());
    } catch (...) {
        return 0; // the caller's failure answer: no icon list was registered
    }
}

qint32 libraryIcons::useImgSize() const
{
    return m_lib.m_useImgSize;
}

void libraryIcons::setUseImgSize(qint32 size)
{
    m_lib.m_useImgSize = size;
    const qint32 k = m_lib.imgListIndexBySize(size);
    if (k == 0)
        return;
    m_lib.m_currIconList = m_lib.m_imgLists[static_cast<size_t>(k - 1)].iconList;
    m_lib.m_imgSmallSize = size;
    m_lib.m_imgNormalSize = size + 16;
}

qint32 libraryIcons::imgSmallSize() const
{
    return m_lib.m_imgSmallSize;
}

qint32 libraryIcons::imgNormalSize() const
{
    return m_lib.m_imgNormalSize;
}

ImageList *libraryIcons::getImgList(qint32 size)
{
    const qint32 k = m_lib.imgListIndexBySize(size == 0 ? m_lib.m_useImgSize : size);
    return k == 0 ? nullptr : m_lib.m_imgLists[static_cast<size_t>(k - 1)].imageList;
}

QString libraryIcons::imgPath(qint32 size)
{
    const qint32 k = m_lib.imgListIndexBySize(size);
    return k == 0 ? QString() : m_lib.m_imgLists[static_cast<size_t>(k - 1)].path;
}

QString libraryIcons::imgPath16()
{
    return imgPath(m_lib.m_imgSmallSize);
}

QString libraryIcons::imgPath32()
{
    return imgPath(m_lib.m_imgNormalSize);
}

qint32 libraryIcons::iconTypeOf(qint32 size)
{
    const qint32 k = m_lib.imgListIndexBySize(size);
    return k == 0 ? 0 : m_lib.m_imgLists[static_cast<size_t>(k - 1)].iconType;
}

qint32 libraryIcons::iconType16()
{
    return iconTypeOf(m_lib.m_imgSmallSize);
}

qint32 libraryIcons::iconType32()
{
    return iconTypeOf(m_lib.m_imgNormalSize);
}

QString libraryIcons::iconIndex(const QString &gs, qint32 size, const QString &path)
{
    try {
        if (size != 0 && size != m_lib.m_useImgSize) {
            // Another size's list is asked for a format, never for one file's own icon.
            const qint32 k = m_lib.imgListIndexBySize(size);
            if (k == 0)
                return QString();
            const auto &list = m_lib.m_imgLists[static_cast<size_t>(k - 1)].iconList;
            return list ? list->imgIndex(gs, QString()) : QString();
        }
        if (!m_lib.m_currIconList) {
            const qint32 k = m_lib.imgListIndexBySize(m_lib.m_useImgSize);
            if (k == 0)
                return QString();
            m_lib.m_currIconList = m_lib.m_imgLists[static_cast<size_t>(k - 1)].iconList;
            if (!m_lib.m_currIconList)
                return QString();
        }
        return m_lib.m_currIconList->imgIndex(gs, path);
    } catch (...) {
        // An icon that could not be had is drawn as the unknown format's, which is what "not" means; the
        // record itself is shown all the same.
        return QStringLiteral("not");
    }
}
