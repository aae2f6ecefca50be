// File-type tests: which class of ModPublic's table a format belongs to.
#include "common/ModPublic.h"
#include "common/clsFilePath.h"
#include "common/vbnum.h"
#include "common/vbstring.h"

bool clsFilePath::isBookGS(const QString &ext, int16_t classNo)
{
    if (classNo < 0 || classNo > ModPublic::fileTypeTableUpper)
        return false;
    const QString list = ModPublic::fileTypeExts(classNo);
    if (list.isEmpty())
        return false;
    // The format is neither trimmed nor stripped of a dot: " txt" and ".txt" belong to no class. Entries are
    // compared as written, so an entry with capitals never matches.
    const QString e = ext.toLower();
    const QStringList entries = list.split(QLatin1Char(';'));
    for (const QString &entry : entries) {
        if (vb::Trim(entry) == e)
            return true;
    }
    return false;
}

bool clsFilePath::isTxtLiked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftText);
}

bool clsFilePath::isJpgLiked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftPicture);
}

bool clsFilePath::isDocLiked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftOffice);
}

bool clsFilePath::isWMPLiked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftWmp);
}

bool clsFilePath::isRMLiked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftRealPlayer);
}

bool clsFilePath::isHtmLiked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftWebPage);
}

bool clsFilePath::isLinked(const QString &ext)
{
    return isBookGS(ext, ModPublic::ftLink);
}

int16_t clsFilePath::getGsType(const QString &ext)
{
    const QString e = vb::Trim(ext).toLower();
    // Overlapping lists are settled by this order: "frm" is text, "mp3" wmp.
    if (isTxtLiked(e))
        return ModPublic::ftText;
    if (isJpgLiked(e))
        return ModPublic::ftPicture;
    if (isDocLiked(e))
        return ModPublic::ftOffice;
    if (isWMPLiked(e))
        return ModPublic::ftWmp;
    if (isRMLiked(e))
        return ModPublic::ftRealPlayer;
    if (isHtmLiked(e))
        return ModPublic::ftWebPage;
    if (isLinked(e))
        return ModPublic::ftLink;
    // PDF and Flash have fixed formats of their own, whatever their lists say.
    if (e == QLatin1String("pdf"))
        return ModPublic::ftPdf;
    if (e == QLatin1String("swf"))
        return ModPublic::ftFlash;
    return 0;
}

bool clsFilePath::gsIsLiked(const QString &ext, const QString &kind)
{
    if (vb::IsNumeric(kind)) {
        const std::optional<int32_t> n = vb::CLng(kind);
        return n && *n == getGsType(ext);
    }
    return vb::Trim(ext).toLower() == vb::Trim(kind).toLower();
}
