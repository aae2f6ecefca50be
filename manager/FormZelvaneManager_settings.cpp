// The settings file ZelvaneManager.INI: what the main window reads at its load and writes at its close.
#include "manager/FormZelvaneManager.h"

#include "common/ModPublic.h"
#include "common/cInifile.h"
#include "common/vbnum.h"
#include "platform/apppath.h"
#include "store/Modtree3.h"
#include "store/ctreebook.h"
#include "store/libformat.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>

namespace {
const QString kSystem = QStringLiteral("系统设置");
const QString kCompress = QStringLiteral("文件类型压缩指定");

// The whole number of a text: its leading number rounded half to even; 0 when it starts with none.
int32_t wholeNumber(const QString &text)
{
    const double v = std::nearbyint(vb::Val(text));
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return static_cast<int32_t>(v);
}

QString flagText(int16_t flag)
{
    return flag != 0 ? QStringLiteral("-1") : QStringLiteral("0");
}

// At most seven significant digits, no trailing zeros: 10.5, 9.
QString floatText(float value)
{
    return QString::number(static_cast<double>(value), 'g', 7);
}

uint32_t colourOf(const QColor &c)
{
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

uint32_t baseColour(const QWidget *w)
{
    return colourOf(w->palette().color(QPalette::Base));
}

const QStringList &fontSections()
{
    static const QStringList names = {QStringLiteral("书库框字体"), QStringLiteral("目录框字体"),
                                      QStringLiteral("文件框字体"), QStringLiteral("文本框字体"),
                                      QStringLiteral("查找框字体"), QStringLiteral("状态栏字体")};
    return names;
}
} // namespace

QString FormZelvaneManager::iniPath() const
{
    return platform::appPath() + QStringLiteral("ZelvaneManager.INI");
}

void FormZelvaneManager::init_m_cIni()
{
    ModPublic::m_cIni().setPath(iniPath());
}

QString FormZelvaneManager::iniGet(const QString &key)
{
    cInifile &ini = ModPublic::m_cIni();
    ini.setSection(m_iniSection);
    ini.setKey(key);
    ini.setDefault(QString());
    return ini.Value();
}

bool FormZelvaneManager::iniPut(const QString &key, const QString &text)
{
    cInifile &ini = ModPublic::m_cIni();
    ini.setSection(m_iniSection);
    ini.setKey(key);
    ini.setValue(text);
    return ini.Success();
}

void FormZelvaneManager::loadSettings()
{
    m_iniSection = kSystem;
    ModPublic::m_cIni().setSection(kSystem);
    ModPublic::m_cIni().LoadFormPosition(this, 3000, 3000);

    for (int c = 1; c <= ModPublic::fileTypeCount; ++c) {
        const QString value = iniGet(ModPublic::fileTypeNames(c));
        if (!value.isEmpty())
            ModPublic::setFileTypeExts(c, ModPublic::normalizeExtList(value));
    }
    for (int s = 1; s <= ModPublic::wallpaperSlotCount(); ++s) {
        ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(s);
        const QString use = iniGet(ModPublic::wallpaperUseKey(s)).trimmed();
        if (vb::IsNumeric(use))
            slot->useWallpaper = static_cast<int16_t>(wholeNumber(use));
        const QString id = iniGet(ModPublic::wallpaperIdKey(s)).trimmed();
        if (vb::IsNumeric(id))
            slot->wallpaperId = wholeNumber(id);
    }
    m_currDB = iniGet(QStringLiteral("currDB"));

    // Each colour: the stored value, else the pane's own colour or the built-in default.
    const struct
    {
        const char *key;
        uint32_t fallback;
    } colours[] = {
        {"书库框背景颜色", static_cast<uint32_t>(ModPublic::getTreeBackColor(tvw1))},
        {"目录框背景颜色", static_cast<uint32_t>(ModPublic::getTreeBackColor(tvw2))},
        {"文件框背景颜色", baseColour(ListView1)},
        {"查找框背景颜色", baseColour(ListView2)},
        {"文本框背景颜色", baseColour(rt1)},
        {"图片框背景颜色", 0},
        {"菜单背景颜色", 0xFFFF80},
        {"状态栏背景颜色", 15504317},
    };
    for (const auto &c : colours) {
        const QString key = QString::fromUtf8(c.key);
        const QString value = iniGet(key).trimmed();
        ModPublic::setColourSetting(key, value.isEmpty() ? c.fallback : static_cast<uint32_t>(wholeNumber(value)));
    }
    const QString thumb = iniGet(QStringLiteral("缩略图宽度")).trimmed();
    if (!thumb.isEmpty())
        ModPublic::setThumbWidth(wholeNumber(thumb));

    // A library moved into the program folder is found there.
    if (!QFileInfo(m_currDB).isFile())
        m_currDB = ModPublic::resolveProgramFile(m_currDB);

    // The values the library format writes into its identification fields.
    const QString user = iniGet(QStringLiteral("ZELVuser"));
    const QString password = iniGet(QStringLiteral("ZELVpassword"));
    if (!user.isEmpty() || !password.isEmpty())
        libformat::setIdentity(user.isEmpty() ? libformat::identUser() : user,
                               password.isEmpty() ? libformat::identPassword() : password);

    m_iniSection = kCompress;
    Modtree3::loadTypeCompress([this](const QString &type) { return QString::number(wholeNumber(iniGet(type))); });

    for (const QString &section : fontSections()) {
        ModPublic::FontRecord record = ModPublic::fontSetting(section);
        loadFontSetting(record, section);
        if (section == QStringLiteral("文本框字体") && record.Color == -999)
            record.Color = static_cast<int32_t>(colourOf(rt1->palette().color(QPalette::Text)));
        ModPublic::setFontSetting(section, record);
    }
}

void FormZelvaneManager::saveSettings()
{
    m_iniSection = kSystem;
    ModPublic::m_cIni().setSection(kSystem);
    ModPublic::m_cIni().SaveFormPosition(this);
    for (int c = 1; c <= ModPublic::fileTypeCount; ++c)
        iniPut(ModPublic::fileTypeNames(c), ModPublic::fileTypeExts(c));
    for (int s = 1; s <= ModPublic::wallpaperSlotCount(); ++s) {
        const ModPublic::WallpaperSlot *slot = ModPublic::wallpaperSlots(s);
        iniPut(ModPublic::wallpaperUseKey(s), QString::number(slot->useWallpaper));
        iniPut(ModPublic::wallpaperIdKey(s), QString::number(slot->wallpaperId));
    }
    iniPut(QStringLiteral("list1Width"), floatText(static_cast<float>(tvw1->width() * 15)));
    for (const char *key : {"文本框背景颜色", "文件框背景颜色", "书库框背景颜色", "目录框背景颜色", "查找框背景颜色",
                            "图片框背景颜色", "菜单背景颜色", "状态栏背景颜色"}) {
        const QString k = QString::fromUtf8(key);
        iniPut(k, QString::number(ModPublic::colourSetting(k)));
    }
    iniPut(QStringLiteral("缩略图宽度"), QString::number(ModPublic::thumbWidth()));
    iniPut(QStringLiteral("currDB"), m_currDB);

    m_iniSection = kCompress;
    for (const QString &type : Modtree3::compressTypeNames()) {
        const int flag = Modtree3::getTypeCompress(type);
        if (flag >= 0)
            iniPut(type, QString::number(flag));
    }
    for (const QString &section :
         {QStringLiteral("书库框字体"), QStringLiteral("目录框字体"), QStringLiteral("文件框字体"),
          QStringLiteral("查找框字体"), QStringLiteral("文本框字体"), QStringLiteral("状态栏字体")})
        saveFontSetting(ModPublic::fontSetting(section), section);
    saveHistory();
    saveLibraryPosition();
}

void FormZelvaneManager::loadFontSetting(ModPublic::FontRecord &record, const QString &section)
{
    m_iniSection = section;
    record.Name = iniGet(QStringLiteral("名称"));
    record.Size = static_cast<float>(vb::Val(iniGet(QStringLiteral("大小"))));
    record.Bold = static_cast<int16_t>(wholeNumber(iniGet(QStringLiteral("粗体"))));
    record.Underline = static_cast<int16_t>(wholeNumber(iniGet(QStringLiteral("下划线"))));
    record.Italic = static_cast<int16_t>(wholeNumber(iniGet(QStringLiteral("斜体"))));
    record.Strikethrough = static_cast<int16_t>(wholeNumber(iniGet(QStringLiteral("划去"))));
    const QString colour = iniGet(QStringLiteral("颜色")).trimmed();
    record.Color = colour.isEmpty() ? -999 : wholeNumber(colour);
}

void FormZelvaneManager::saveFontSetting(const ModPublic::FontRecord &record, const QString &section)
{
    m_iniSection = section;
    iniPut(QStringLiteral("名称"), record.Name);
    iniPut(QStringLiteral("大小"), floatText(record.Size));
    iniPut(QStringLiteral("粗体"), flagText(record.Bold));
    iniPut(QStringLiteral("下划线"), flagText(record.Underline));
    iniPut(QStringLiteral("斜体"), flagText(record.Italic));
    iniPut(QStringLiteral("划去"), flagText(record.Strikethrough));
    iniPut(QStringLiteral("颜色"), QString::number(record.Color));
}

void FormZelvaneManager::loadTreeColors()
{
    m_iniSection = kSystem;
    const struct
    {
        const char *key;
        void (ctreebook::*set)(qint32);
    } colours[] = {
        {"clzlxCOLOR", &ctreebook::setClzlxCOLOR},
        {"cllxCOLOR", &ctreebook::setCllxCOLOR},
        {"clnrCOLOR", &ctreebook::setClnrCOLOR},
        {"readedCOLOR", &ctreebook::setReadedCOLOR},
    };
    for (const auto &c : colours) {
        const QString value = iniGet(QString::fromLatin1(c.key));
        if (!value.isEmpty())
            (m_cbook.get()->*c.set)(wholeNumber(value));
    }
    const int32_t type = wholeNumber(iniGet(QStringLiteral("currIconType")));
    if (type > 0)
        m_currIconType = type;
    const int32_t size = wholeNumber(iniGet(QStringLiteral("currIconSize")));
    if (size > 0)
        m_currIconSize = size;
}

void FormZelvaneManager::saveTreeColors()
{
    m_iniSection = kSystem;
    iniPut(QStringLiteral("clzlxCOLOR"), QString::number(m_cbook->clzlxCOLOR()));
    iniPut(QStringLiteral("cllxCOLOR"), QString::number(m_cbook->cllxCOLOR()));
    iniPut(QStringLiteral("clnrCOLOR"), QString::number(m_cbook->clnrCOLOR()));
    iniPut(QStringLiteral("readedCOLOR"), QString::number(m_cbook->readedCOLOR()));
    iniPut(QStringLiteral("currIconType"), QString::number(m_currIconType));
    iniPut(QStringLiteral("currIconSize"), QString::number(m_currIconSize));
}
