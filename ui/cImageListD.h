#pragma once
// Fills an image list with the icons of file types and answers, for a format, the key to draw it under.
//
// Fill modes: 1 the built-in icon of every format of the extension table (with "up" and "down"); 2 those,
// then the icon files of the icon folder for formats the table lacks; any other value the fixed set ("path",
// "ico", "drv", "blib", "exe", "down", "up", "lnk"), and in mode 3 the desktop's icon of any other format is
// added the first time it is asked for. The class also reads .ico data (from resources or files) and makes
// icons and pictures of its images.
#include "ui/ImageList.h"
#include "ui/cSysImageList.h"

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QPainter;
class QWidget;

class cImageListD
{
public:
    cImageListD();

    cSysImageList &sysImg() { return m_sysImg; }
    int32_t currImgListType() const { return m_type; }
    void setCurrImgListType(int32_t type) { m_type = type; }
    // True once the extension table is built.
    bool ok() const { return m_ok; }
    void setIconpath(const QString &folder) { m_iconPath = folder; }
    void setExt(const QString &ext) { m_ext = ext; }
    ImageList *imglist() const { return m_list; }
    void setImglist(ImageList *list) { m_list = list; }

    // Binds the list and fills it by the mode (listType 0 keeps the current mode, an empty folder the current
    // folder), then prepares the desktop icons at iconSize.
    void setImgList(ImageList *imageList, int32_t iconSize, const QString &iconPath, int32_t listType);
    // The picture of the first image of a CUSTOM .ico resource; null when missing or not icon data.
    QPixmap resIconToPicture(int id);
    // The key under which a format's icon is drawn; "not" when the format has none.
    QString imgIndex(const QString &gs, const QString &path = QString());
    // Adds the icon files of the icon folder (extension ext, "" = the ext property) under their lower-cased
    // titles, skipping present keys and files that are not icon data; 1, or 0 when the folder cannot be listed.
    int loadimgList2(const QString &ext = QString());
    // Adds the desktop's icon for the key (for the name path, or "ccc." + key) when the key is missing.
    bool loadimgList3(const QString &key, const QString &path = QString());

    // The .ico data loaded last.
    int16_t count() const { return m_count; }
    int Height(int i) const;
    int Width(int i) const;
    int32_t Length(int i) const;
    QByteArray Data(int i) const;
    bool LoadFromData(const QByteArray &bytes);
    bool LoadFromFile(const QString &path);
    // An icon of image i (null on failure); the caller owns it.
    QIcon hicon(int i) const;
    // The picture of an icon at its own size; null for a null icon.
    static QPixmap IconToPicture(const QIcon &icon);
    bool Draw(QPainter &dc, int x, int y, int index) const;
    void SetFormIcon(QWidget *form, int index) const;

    struct ExtEntry
    {
        QString ext;
        int32_t id = 0;
    };
    // Entries 1 to 118 (0 and the rest of 0..300 stay empty).
    const std::array<ExtEntry, 301> &extTable() const { return m_extTable; }
    int extCount() const { return m_extCount; }

private:
    bool addCustomIcon(int id, const QString &key);
    int loadCustomImgList();
    bool keyExists(const QString &key) const;
    int loadResImgList();
    void initExtTable();

    ImageList *m_list = nullptr;
    int32_t m_type = 3;
    QString m_iconPath;
    QString m_ext = QStringLiteral("ico");
    int32_t m_iconSize = 16;
    cSysImageList m_sysImg;
    std::array<ExtEntry, 301> m_extTable;
    int m_extCount = 0;
    QByteArray m_data;
    int16_t m_count = 0;
    std::vector<QByteArray> m_entries; // 16-byte directory entries
    bool m_ok = false;
};
