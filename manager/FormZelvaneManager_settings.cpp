// The settings file ZelvaneManager.INI: what the main window reads at its load and writes at its close.
#include "manager/FormZelvaneManager.h"

#include "common/ModPublic.h"
#include "common/SettingForms.h"
#include "common/cInifile.h"
#include "common/vbnum.h"
#include "manager/FilePane.h"
#include "platform/apppath.h"
#include "store/Modtree3.h"
#include "store/ctreebook.h"
#include "store/libformat.h"
#include "ui/ModPublicInit.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/SettingsSections.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QTextEdit>
#include <QTreeWidget>

namespace {
const QString kSystem = QStringLiteral("系统设置");
const QString kCompress = QStringLiteral("文件类型压缩指定");

using SettingForms::floatText;
using SettingForms::wholeNumber;

uint32_t colourOf(const QColor &c)
{
    return ModPublic::colourRefOf(c);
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

    ModPublic::loadFileTypeKeys();
    ModPublic::loadWallpaperKeys();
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
    ModPublic::saveFileTypeKeys();
    ModPublic::saveWallpaperKeys();
    iniPut(QStringLiteral("list1Width"), floatText(static_cast<float>(tvw1->width() * 15)));
    for (const char *key : {"文本框背景颜色", "文件框背景颜色", "书库框背景颜色", "目录框背景颜色", "查找框背景颜色",
                            "图片框背景颜色", "菜单背景颜色", "状态栏背景颜色"}) {
        const QString k = QString::fromUtf8(key);
        iniPut(k, QString::number(ModPublic::colourSetting(k)));
    }
    iniPut(QStringLiteral("缩略图宽度"), QString::number(ModPublic::thumbWidth()));
    iniPut(QStringLiteral("currDB"), m_currDB);
    // The file pane opens where it was left, as the rest of the layout does.
    if (m_filePane)
        iniPut(QStringLiteral("文件框目录"), m_filePane->selectedFolder());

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
    record = ModPublic::loadFontSection(section);
}

void FormZelvaneManager::saveFontSetting(const ModPublic::FontRecord &record, const QString &section)
{
    m_iniSection = section;
    ModPublic::saveFontSection(record, section);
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
