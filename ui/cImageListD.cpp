/*
 * Fills a keyed image list in one of three modes and also reads .ico data. setImgList picks the
 * fill: the resource icon groups of the extension table, those plus icon files from a folder, or
 * the fixed CUSTOM set. It then sizes and creates the owned cSysImageList, so that in mode 3
 * imgIndex can add desktop icons on demand. Each .ico load replaces one shared state (raw bytes,
 * 16-byte directory entries, count). Width, Height, Length, Data, hicon, Draw and SetFormIcon all
 * read that state, so every fill step that loads a file or resource discards the data loaded
 * before it.
 */
#include "ui/cImageListD.h"

#include "common/clsFilePath.h"
#include "ui/ModIcoData.h"
#include "ui/ModResource.h"
#include "ui/iconExtTable.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QWidget>
#include <QtEndian>

namespace {
// The fixed icon set, in fill order: key and CUSTOM resource.
const std::pair<const char *, int> kFixedSet[] = {{"path", 101}, {"ico", 102},  {"drv", 103}, {"blib", 104},
                                                  {"exe", 137},  {"down", 139}, {"up", 140},  {"lnk", 152}};

// Reads a little-endian .ico field; callers only pass offsets that LoadFromData's size checks or
// the 16-byte entries keep in range.
quint16 listU16(const QByteArray &a, int at)
{
    return qFromLittleEndian<quint16>(a.constData() + at);
}

quint32 listU32(const QByteArray &a, int at)
{
    return qFromLittleEndian<quint32>(a.constData() + at);
}
} // namespace

cImageListD::cImageListD()
{
    // 16 until setImgList passes the real icon size.
    m_sysImg.setIconSizeX(16);
    m_sysImg.setIconSizeY(16);
    initExtTable();
}

void cImageListD::initExtTable()
{
    // Slot 0 stays empty so the table is 1-based: with k extensions, slots 1..k hold them with
    // groupId(slot), k+1 holds "up", k+2 holds "down", and m_extCount becomes k+2.
    m_extTable.fill(ExtEntry{});
    int n = 0;
    for (const char *e : iconExtTable::exts) {
        ++n;
        m_extTable[n] = ExtEntry{QString::fromLatin1(e), iconExtTable::groupId(n)};
    }
    m_extTable[++n] = ExtEntry{QStringLiteral("up"), iconExtTable::upGroup};
    m_extTable[++n] = ExtEntry{QStringLiteral("down"), iconExtTable::downGroup};
    m_extCount = n;
    m_ok = true;
}

void cImageListD::setImgList(ImageList *imageList, int32_t iconSize, const QString &iconPath, int32_t listType)
{
    // A 0 type or an empty folder keeps the earlier setting, so a call can rebind the list alone.
    if (listType != 0)
        m_type = listType;
    if (!iconPath.isEmpty())
        m_iconPath = iconPath;
    m_list = imageList;
    m_iconSize = iconSize;
    // Without a list, mode and folder still change, but nothing is filled and the desktop list is
    // not recreated.
    if (!m_list)
        return;
    switch (m_type) {
    case 1:
        loadResImgList();
        break;
    case 2:
        loadResImgList();
        loadimgList2(QString());
        break;
    default:
        loadCustomImgList();
    }
    // The desktop list is sized and taken after the fill; Create picks the large handle for sizes
    // of 32 or more.
    m_sysImg.setIconSizeX(iconSize);
    m_sysImg.setIconSizeY(iconSize);
    m_sysImg.Create();
}

int cImageListD::loadResImgList()
{
    if (!m_list)
        return 0;
    m_list->clear();
    int added = 0;
    for (int n = 1; n <= m_extCount; ++n) {
        // Keys are lower-cased, so of two table entries that differ only in case the first one
        // wins.
        const QString key = m_extTable[n].ext.toLower();
        if (keyExists(key))
            continue;
        if (m_list->add(key, ModResource::iconGroup(m_extTable[n].id)))
            ++added;
    }
    return added;
}

int cImageListD::loadimgList2(const QString &ext)
{
    if (!m_list)
        return 0;
    // An empty ext falls back to the ext property ("ico" unless set).
    const QString wanted = ext.isEmpty() ? m_ext : ext;
    clsFilePath files;
    vb::Array1<QString> names;
    const int n = files.getAllFnameInPath(m_iconPath, wanted, names, true);
    for (int i = 1; i <= n; ++i) {
        const QString key = files.getFileTitleName(names[i], false).toLower();
        // Each file is loaded into the shared .ico state and only its first image is used;
        // unreadable or non-icon files are skipped.
        if (!LoadFromFile(names[i]))
            continue;
        const QPixmap picture = IconToPicture(hicon(0));
        // Present keys win, so in mode 2 a folder file never replaces a resource icon with the
        // same title.
        if (picture.isNull() || keyExists(key))
            continue;
        m_list->add(key, QIcon(picture));
    }
    return 1;
}

int cImageListD::loadCustomImgList()
{
    if (!m_list)
        return 0;
    m_list->clear();
    int added = 0;
    // Fills in kFixedSet order; a failed resource adds nothing and is not counted.
    for (const auto &[key, id] : kFixedSet)
        if (addCustomIcon(id, QString::fromLatin1(key)))
            ++added;
    return added;
}

bool cImageListD::addCustomIcon(int id, const QString &key)
{
    if (!m_list || !LoadFromData(ModResource::customResource(id)))
        return false;
    const QIcon icon = hicon(0);
    if (icon.isNull() || keyExists(key))
        return false;
    return m_list->add(key, icon);
}

bool cImageListD::keyExists(const QString &key) const
{
    return m_list && m_list->contains(key);
}

QString cImageListD::imgIndex(const QString &gs, const QString &path)
{
    if (keyExists(gs))
        return gs;
    // Only mode 3 adds missing formats on demand; the other modes answer "not" for anything their
    // fill left out.
    if (m_type == 3 && loadimgList3(gs, path))
        return gs;
    return QStringLiteral("not");
}

bool cImageListD::loadimgList3(const QString &key, const QString &path)
{
    if (!m_list)
        return false;
    if (keyExists(key))
        return true;
    QString name = path;
    // With no path, key "pdf" looks up "ccc.pdf", so the desktop list resolves the icon by
    // extension alone; "path" becomes "/", which the desktop list treats as a folder.
    if (name.isEmpty())
        name = key == QLatin1String("path") ? QStringLiteral("/") : QStringLiteral("ccc.") + key;
    const QPixmap picture = m_sysImg.ItemPicture(name);
    if (!picture.isNull())
        m_list->add(key, QIcon(picture));
    return true;
}

QPixmap cImageListD::resIconToPicture(int id)
{
    if (!LoadFromData(ModResource::customResource(id)))
        return QPixmap();
    return IconToPicture(hicon(0));
}

bool cImageListD::LoadFromData(const QByteArray &bytes)
{
    // State is cleared first, so a failed load leaves count 0 and every accessor returns 0 or
    // empty.
    m_data.clear();
    m_entries.clear();
    m_count = 0;
    if (bytes.size() < 6)
        return false;
    // The count is at offset 4 after a 6-byte header; for n = 2 the data must hold at least 6 + 32
    // = 38 bytes, and entry 1 is bytes 22..37. A negative int16 is rejected.
    const int16_t n = int16_t(listU16(bytes, 4));
    if (n < 1 || bytes.size() < 6 + 16 * n)
        return false;
    m_data = bytes;
    for (int i = 0; i < n; ++i)
        m_entries.push_back(bytes.mid(6 + 16 * i, 16));
    m_count = n;
    return true;
}

bool cImageListD::LoadFromFile(const QString &path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        LoadFromData(QByteArray());
        return false;
    }
    return LoadFromData(f.readAll());
}

int cImageListD::Width(int i) const
{
    // Byte 0 is the width and byte 1 the height; a value of 0 (which .ico uses for 256) leaves
    // hicon at the decoded size.
    return i >= 0 && i < m_count ? uchar(m_entries[i][0]) : 0;
}

int cImageListD::Height(int i) const
{
    return i >= 0 && i < m_count ? uchar(m_entries[i][1]) : 0;
}

int32_t cImageListD::Length(int i) const
{
    return i >= 0 && i < m_count ? int32_t(listU32(m_entries[i], 8)) : 0;
}

QByteArray cImageListD::Data(int i) const
{
    if (i < 0 || i >= m_count)
        return QByteArray();
    // Length is at entry offset 8 and image offset at 12. The qint64 sum cannot overflow, and the
    // slice must lie inside the loaded bytes.
    const qint64 length = listU32(m_entries[i], 8), offset = listU32(m_entries[i], 12);
    if (length <= 0 || offset < 0 || offset + length > m_data.size())
        return QByteArray();
    return m_data.mid(offset, length);
}

QIcon cImageListD::hicon(int i) const
{
    const QByteArray data = Data(i);
    if (data.isEmpty())
        return QIcon();
    QImage image = ModIcoData::decodeEntry(m_entries[i], data);
    if (image.isNull())
        return QIcon();
    const int w = Width(i), h = Height(i);
    if (w > 0 && h > 0 && image.size() != QSize(w, h))
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QIcon(QPixmap::fromImage(image));
}

QPixmap cImageListD::IconToPicture(const QIcon &icon)
{
    if (icon.isNull())
        return QPixmap();
    const QList<QSize> sizes = icon.availableSizes();
    // Uses the icon's first listed size, or 32×32 when it lists none.
    return icon.pixmap(sizes.isEmpty() ? QSize(32, 32) : sizes.first());
}

bool cImageListD::Draw(QPainter &dc, int x, int y, int index) const
{
    const QIcon icon = hicon(index);
    if (icon.isNull())
        return false;
    const QPixmap pm = IconToPicture(icon);
    // Draws at the entry's size, or at the pixmap's own size where the entry says 0.
    dc.drawPixmap(
        QRect(x, y, Width(index) > 0 ? Width(index) : pm.width(), Height(index) > 0 ? Height(index) : pm.height()), pm);
    return true;
}

void cImageListD::SetFormIcon(QWidget *form, int index) const
{
    const QIcon icon = hicon(index);
    if (form && !icon.isNull())
        form->setWindowIcon(icon);
}
