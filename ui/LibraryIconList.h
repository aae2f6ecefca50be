#pragma once
// A library object's file-type icon list, made by LibraryIconListFactory: a cImageListD behind the store's
// icon-list interface.
#include "store/viewsinks.h"
#include "ui/cImageListD.h"

class LibraryIconList : public viewsinks::IconList
{
public:
    void setImageSize(ImageList *control, int width, int height) override;
    void setImgList(ImageList *control, int iconSize, const QString &iconPath, int listType) override;
    QString imgIndex(const QString &gs, const QString &path) override;
    cImageListD &filler() { return m_filler; }

private:
    cImageListD m_filler;
};
