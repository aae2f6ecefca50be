#include "common/ModPublic.h"

#include <QStringList>

#include <array>

namespace ModPublic {
namespace {
// Index = class number; duplicates inside a list are kept as users have always had them.
constexpr std::array<const char *, fileTypeCount + 1> kDefaultExts = {
    "",
    "txt;vbp;bas;frm;cls;c;cpp;h;dsr",
    "jpg;ico;bmp;pcx;gif;png;tif;pcx",
    "doc;xls;ppt;pps;rtf;docx",
    "avi;wav;mid;wma;mpg;mpeg;mp3;mp4;wmv;wm;wmv;wax;wmx;wxv;asf;midi;aiff;au",
    "swf",
    "rm;wav;mid;mp3;mp4;m3u;cda;mpa;mpv;avi;m4e;m4v;mov;ssm;mpga;pls;xpl;au;3gp;divx;flv",
    "pdf",
    "htm;html;asp;aspx;frm;mht",
    "url;lnk;link",
};

constexpr std::array<const char *, fileTypeCount + 1> kNames = {
    "",
    "定义文本类型",
    "定义图片类型",
    "定义office类型",
    "定义wmp类型",
    "定义Flash类型",
    "定义realPlayer类型",
    "定义pdf类型",
    "定义网页类型",
    "定义链接类型",
};

using Table = std::array<QString, fileTypeTableUpper + 1>;

Table makeDefaultTable()
{
    Table t;
    for (int i = 1; i <= fileTypeCount; ++i)
        t[i] = QString::fromUtf8(kDefaultExts[i]);
    return t;
}

// Filled with the defaults on first use, so a reader that runs before start-up still sees sound lists.
Table &table()
{
    static Table t = makeDefaultTable();
    return t;
}

bool isClass(int classNo)
{
    return classNo >= 1 && classNo <= fileTypeCount;
}
} // namespace

QString fileTypeExts(int classNo)
{
    if (classNo < 0 || classNo > fileTypeTableUpper)
        return QString();
    return table()[classNo];
}

bool setFileTypeExts(int classNo, const QString &exts)
{
    if (!isClass(classNo))
        return false;
    table()[classNo] = exts;
    return true;
}

QString fileTypeNames(int classNo)
{
    return isClass(classNo) ? QString::fromUtf8(kNames[classNo]) : QString();
}

QString defaultFileTypeExts(int classNo)
{
    return isClass(classNo) ? QString::fromUtf8(kDefaultExts[classNo]) : QString();
}

void resetFileTypeTable()
{
    table() = makeDefaultTable();
}

QString normalizeExtList(const QString &text)
{
    QString s = text.trimmed().toLower();
    s.remove(QLatin1Char('*'));
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(' '), QLatin1Char(';'));
    s.replace(QLatin1Char(','), QLatin1Char(';'));
    // An empty entry would make every name without an extension belong to the class.
    return s.split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(';'));
}
} // namespace ModPublic
