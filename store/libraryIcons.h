#pragma once
// The file-type icon lists of an open library's views: one list per icon size, numbered from 1 in the order
// of registration, made through viewsinks::iconListFactory(). The table is the library object's and outlives
// its open and close. Sizes are pixels. No exception leaves a public member.
#include <QString>

class ctreebook;
class openLibrary;
class ImageList; // the window's image list (ui/ImageList.h); only its pointer is kept

class libraryIcons
{
public:
    // library must outlive the object. Holds nothing but the reference: one may be made for each call.
    explicit libraryIcons(openLibrary &library);
    explicit libraryIcons(ctreebook &library);

    // Registers (or replaces) the icon list of size, binds it to imageList and fills that; the number of
    // entries, 0 on failure.
    qint32 addImgList(qint32 size, ImageList *imageList, const QString &path, qint32 iconType);
    // The size in use; setting a size that has an entry also makes that entry current, with the small size
    // = size and the large size = size + 16.
    qint32 useImgSize() const;
    void setUseImgSize(qint32 size);
    qint32 imgSmallSize() const;
    qint32 imgNormalSize() const;
    // The image list of size (0: the size in use); null when the size has no entry.
    ImageList *getImgList(qint32 size);
    QString imgPath(qint32 size);
    QString imgPath16();
    QString imgPath32();
    qint32 iconType16();
    qint32 iconType32();
    // The image key to give a node or row showing format gs: gs once its icon is in the list, "not" when
    // none can be had, "" when there is no icon list for the size (0: the size in use, where path is passed
    // on for the icon of that very file).
    QString iconIndex(const QString &gs, qint32 size, const QString &path);

private:
    openLibrary &m_lib;
};
