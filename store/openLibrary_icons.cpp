#include "store/openLibrary.h"

qint32 openLibrary::imgListIndexBySize(qint32 size) const
{
    for (size_t k = 0; k < m_imgLists.size(); ++k) {
        if (m_imgLists[k].size == size)
            return static_cast<qint32>(k + 1);
    }
    return 0;
}

qint32 openLibrary::addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType)
{
    try {
        const auto factory = viewsinks::iconListFactory();
        if (!factory)
            return 0;
        std::shared_ptr<viewsinks::IconList> iconList = factory->createIconList();
        if (!iconList)
            return 0;
        qint32 k = imgListIndexBySize(size);
        if (k == 0) {
            m_imgLists.emplace_back();
            k = static_cast<qint32>(m_imgLists.size());
        }
        imgListEntry &entry = m_imgLists[static_cast<size_t>(k - 1)];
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
        return static_cast<qint32>(m_imgLists.size());
    } catch (...) {
        return 0; // the caller's failure answer: no icon list was registered
    }
}

void openLibrary::setUseImgSize(qint32 size)
{
    m_useImgSize = size;
    const qint32 k = imgListIndexBySize(size);
    if (k == 0)
        return;
    m_currIconList = m_imgLists[static_cast<size_t>(k - 1)].iconList;
    m_imgSmallSize = size;
    m_imgNormalSize = size + 16;
}

ImageList *openLibrary::getImgList(qint32 size)
{
    const qint32 k = imgListIndexBySize(size == 0 ? m_useImgSize : size);
    return k == 0 ? nullptr : m_imgLists[static_cast<size_t>(k - 1)].imageList;
}

QString openLibrary::imgPath(qint32 size)
{
    const qint32 k = imgListIndexBySize(size);
    return k == 0 ? QString() : m_imgLists[static_cast<size_t>(k - 1)].path;
}

qint32 openLibrary::iconTypeOf(qint32 size) const
{
    const qint32 k = imgListIndexBySize(size);
    return k == 0 ? 0 : m_imgLists[static_cast<size_t>(k - 1)].iconType;
}

QString openLibrary::iconIndex(const QString &gs, qint32 size, const QString &path)
{
    try {
        if (size != 0 && size != m_useImgSize) {
            // Another size's list is asked for a format, never for one file's own icon.
            const qint32 k = imgListIndexBySize(size);
            if (k == 0)
                return QString();
            const auto &list = m_imgLists[static_cast<size_t>(k - 1)].iconList;
            return list ? list->imgIndex(gs, QString()) : QString();
        }
        if (!m_currIconList) {
            const qint32 k = imgListIndexBySize(m_useImgSize);
            if (k == 0)
                return QString();
            m_currIconList = m_imgLists[static_cast<size_t>(k - 1)].iconList;
            if (!m_currIconList)
                return QString();
        }
        return m_currIconList->imgIndex(gs, path);
    } catch (...) {
        // An icon that could not be had is drawn as the unknown format's, which is what "not" means; the
        // record itself is shown all the same.
        return QStringLiteral("not");
    }
}

void openLibrary::clearImgLists()
{
    for (imgListEntry &entry : m_imgLists)
        entry.iconList.reset();
    m_currIconList.reset();
}
