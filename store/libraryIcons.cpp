/*
 * Forwards every icon-list call to the open library, which owns the lists and sizes; this object
 * keeps only a reference, so each call reads or changes the library's own state.
 */
#include "store/libraryIcons.h"

#include "store/ctreebook.h"
#include "store/openLibrary.h"

// The lists themselves are kept, and their steps shared with the other view areas, by the open library.
libraryIcons::libraryIcons(openLibrary &library) : m_lib(library)
{}

// Binds to whatever open library the ctreebook answers at construction.
libraryIcons::libraryIcons(ctreebook &library) : m_lib(library.openLib())
{}

qint32 libraryIcons::addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType)
{
    return m_lib.addImgList(size, imageList, path, iconType);
}

qint32 libraryIcons::useImgSize() const
{
    // Read straight from the library's field, so a setUseImgSize made through any libraryIcons of
    // the same library shows here.
    return m_lib.m_useImgSize;
}

void libraryIcons::setUseImgSize(qint32 size)
{
    m_lib.setUseImgSize(size);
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
    return m_lib.getImgList(size);
}

QString libraryIcons::imgPath(qint32 size)
{
    return m_lib.imgPath(size);
}

QString libraryIcons::imgPath16()
{
    // Uses the library's current small size, not a literal 16 pixels; imgPath32 and the iconType
    // pair likewise follow the current sizes.
    return m_lib.imgPath(m_lib.m_imgSmallSize);
}

QString libraryIcons::imgPath32()
{
    return m_lib.imgPath(m_lib.m_imgNormalSize);
}

qint32 libraryIcons::iconType16()
{
    return m_lib.iconTypeOf(m_lib.m_imgSmallSize);
}

qint32 libraryIcons::iconType32()
{
    return m_lib.iconTypeOf(m_lib.m_imgNormalSize);
}

QString libraryIcons::iconIndex(const QString &gs, qint32 size, const QString &path)
{
    return m_lib.iconIndex(gs, size, path);
}
