#pragma once
// The desktop's icons for file names and extensions, in a small and a large size.
//
// Icons come from the desktop's icon theme through the MIME database (our own icons stand in where the theme
// has none). Every icon found gets a process-wide index that stays the same for the whole run, so an index
// may be kept and drawn later, as with the system's own image list. A key is either a number, taken as the
// index itself, or a file name whose extension decides the icon (the file need not exist).
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>

class QPainter;

class cSysImageList
{
public:
    // Handles of the two lists.
    static constexpr int32_t smallList = 1;
    static constexpr int32_t largeList = 2;
    static constexpr uint32_t SHGFI_SMALLICON = 0x1;

    // The handle of the list that flags ask for (the small one with SHGFI_SMALLICON).
    int32_t GetSystemImagelist(uint32_t flags) const;
    // Number of icons in the held list; 0 when none is held.
    int32_t imgCount() const;
    // Takes the large list when IconSizeX is 32 or more, else the small one.
    bool Create();
    void Destroy();
    // Draws the key's icon at (x, y): selected or cut highlighted, disabled greyed (always from the held list).
    void DrawImage(const QString &key, QPainter &dc, int x, int y, bool selected = false, bool cut = false,
                   bool disabled = false, int32_t cutDitherColour = -1, int32_t externalList = 0);
    int32_t IconSizeX() const { return m_sizeX; }
    void setIconSizeX(int32_t v) { m_sizeX = v; }
    int32_t IconSizeY() const { return m_sizeY; }
    void setIconSizeY(int32_t v) { m_sizeY = v; }
    // The key's icon index; -1 when there is none. With forceLoadFromDisk the file must exist.
    int32_t ItemIndex(const QString &key, bool forceLoadFromDisk = false) const;
    // The index of the key's open-state icon (an open folder); the file is looked up on disk; -1 when none.
    int32_t ItemOpenIndex(const QString &key, bool forceLoadFromDisk = false) const;
    // The key's icon at the list's size; null when there is none or no list is held.
    QPixmap ItemPicture(const QString &key) const;
    QIcon ItemCopyOfIcon(const QString &key) const;
    bool Clear() { return Create(); }
    int32_t himl() const { return m_himl; }
    // The icons of all keys side by side on backColour: (keys × IconSizeX) × IconSizeY; null for no keys.
    QPixmap ImagePictureStrip(const QStringList &keys, int32_t backColour, bool forceLoadFromDisk = false) const;
    static QPixmap IconToPicture(const QIcon &icon, int size = 32);
    static QPixmap BitmapToPicture(const QImage &bitmap);
    // An RGB COLORREF for a colour value or a system-colour reference (0x80000000 + index); -1 when unknown.
    static int32_t TranslateColor(int32_t colour, int32_t palette = 0);

private:
    QIcon iconAt(int32_t index) const;

    int32_t m_sizeX = 16;
    int32_t m_sizeY = 16;
    int32_t m_himl = 0;
};
