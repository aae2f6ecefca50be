// The settings file ZelvaneBrowser.ini: what the main window reads at its load and after opening a library,
// and writes, in one replacement of the file, when it leaves a library and when it closes.
#include "browser/FormZelvaneBrowser.h"
#include "browser/ModRestTime.h"
#include "browser/Modtree2_backpic.h"

#include "common/SettingForms.h"
#include "common/cInifile.h"
#include "common/vbnum.h"
#include "platform/apppath.h"
#include "store/ctreebook.h"
#include "ui/LibraryPlaces.h"
#include "ui/LibraryTreeSink.h"
#include "ui/ModPublicLists.h"
#include "ui/ModPublicMain.h"
#include "ui/ModPublicSettings.h"
#include "ui/RecentLibraries.h"
#include "ui/SettingsSections.h"

#include <QFileInfo>
#include <QTextEdit>
#include <QTreeWidget>

#include <cmath>
#include <utility>

namespace {
const QString kSystem = QStringLiteral("系统设置");

using SettingForms::floatText;
using SettingForms::wholeNumber;

uint32_t baseColour(const QWidget *w)
{
    return ModPublic::colourRefOf(w->palette().color(QPalette::Base));
}

QString read(const char *key)
{
    return ModPublic::iniRead(kSystem, QString::fromUtf8(key));
}

bool write(const char *key, const QString &value)
{
    return ModPublic::iniWrite(kSystem, QString::fromUtf8(key), value);
}

const char *const kFontSections[] = {"书库框字体", "列表框字体", "文本框字体", "全屏字体",
                                     "查找框字体", "书签框字体", "状态栏字体"};
} // namespace

QString FormZelvaneBrowser::iniPath() const
{
    return platform::appPath() + QStringLiteral("ZelvaneBrowser.ini");
}

int32_t FormZelvaneBrowser::colourKey(const char *key, int32_t fallback, bool zeroIsMissing)
{
    const QString value = read(key).trimmed();
    if (value.isEmpty())
        return fallback;
    const int32_t v = wholeNumber(value);
    return zeroIsMissing && v == 0 ? fallback : v;
}

void FormZelvaneBrowser::getIni(bool onlyLibrary)
{
    QStringList failures;
    // A number that does not convert keeps its default and is reported; the keys after it still load.
    auto number = [&failures](const char *key, double fallback, bool zeroIsMissing) {
        const QString value = read(key).trimmed();
        if (value.isEmpty())
            return fallback;
        if (!SettingForms::isWholeNumberText(value) && vb::Val(value) != 0) {
            failures << QString::fromUtf8(key) + QStringLiteral("=") + value;
            return fallback;
        }
        const double v = vb::Val(value);
        return zeroIsMissing && v == 0 ? fallback : v;
    };
    if (!onlyLibrary) {
        m_myDBName = read("myDBName").trimmed();
        if (!m_myDBName.isEmpty() && !QFileInfo(m_myDBName).isFile())
            m_myDBName = ModPublic::resolveProgramFile(m_myDBName);
        const QString tab = read("myTabName").trimmed();
        m_treeTableName = tab.isEmpty() ? QStringLiteral("tree") : tab;
        const QString nrTab = read("myNRTabName").trimmed();
        m_nrTableName = nrTab.isEmpty() ? QStringLiteral("nr") : nrTab;
        m_currWorkPath = read("currWorkPath");
        m_readerScale = static_cast<float>(number("ddScale", 1.0, true));
        m_ddScale = m_readerScale;
        m_wSleep = static_cast<int32_t>(std::nearbyint(number("wSleep", 6, false)));
        m_explainMode = static_cast<int32_t>(std::nearbyint(number("注解方式", 0, true)));
        m_explainPath = read("explainPath");
        if (m_explainPath.trimmed().isEmpty())
            m_explainPath = platform::appPath() + QStringLiteral("data");
        const int32_t iconType = wholeNumber(read("currIconType"));
        if (iconType > 0)
            m_currIconType = iconType;
        const int32_t iconSize = wholeNumber(read("currIconSize"));
        if (iconSize > 0)
            m_currIconSize = iconSize;
        m_backPicFile = Modtree2::normalizedSource(read("TextWinBackPicFile"));
        m_backPicStretch = vb::Val(read("TextWinBackPicStretch")) != 0;
        m_backPicShowTime = wholeNumber(read("TextWinBackPicSHowTime"));
        m_comResizeMinWidth = static_cast<float>(number("comResizeMinWidth", 10, true));
        // Black is a colour the user may choose: only an empty key gives the default.
        m_cbook->setClzlxCOLOR(colourKey("clzlxCOLOR", 255, false));
        m_cbook->setCllxCOLOR(colourKey("cllxCOLOR", 0xFF0000, false));
        m_cbook->setClnrCOLOR(colourKey("clnrCOLOR", 0, false));
        m_cbook->setReadedCOLOR(colourKey("readedCOLOR", 65280, false));
    }

    cInifile &ini = ModPublic::m_cIni();
    ini.setSection(ModPublic::librarySection(m_myDBName));
    ini.LoadFormPosition(this, 3000, 3000);
    const int32_t width = wholeNumber(ModPublic::iniRead(ini.section(), QStringLiteral("tvwDialogWidth")));
    m_treeWidth = width != 0 && width <= client->width() / 2 ? width : 200;

    loadDisplaySettings();
    // Kept until shown: opening the library reads its keys again and must not drop the message.
    if (!failures.isEmpty())
        m_iniMessage = QStringLiteral("getIni: 类型不匹配 ") + failures.join(QStringLiteral(", "));
    arrangeControls();
}

void FormZelvaneBrowser::showIniMessage()
{
    if (!m_iniMessage.isEmpty())
        statusMsg(std::exchange(m_iniMessage, QString()), 2);
}

void FormZelvaneBrowser::loadDisplaySettings()
{
    ModPublic::loadFileTypeKeys();
    ModPublic::loadWallpaperKeys();
    const uint32_t textBack = baseColour(rt1);
    const struct
    {
        const char *key;
        uint32_t fallback;
    } colours[] = {
        {"书库框背景颜色", static_cast<uint32_t>(ModPublic::getTreeBackColor(tvw1))},
        {"列表框背景颜色", baseColour(ListView1)},
        {"查找框背景颜色", baseColour(ListView2)},
        {"书签框背景颜色", baseColour(ListView3)},
        {"文本框背景颜色", textBack},
        {"全屏背景颜色", textBack},
        {"图片浏览背景颜色", 0},
    };
    for (const auto &c : colours) {
        const QString value = read(c.key).trimmed();
        ModPublic::setColourSetting(QString::fromUtf8(c.key),
                                    value.isEmpty() ? c.fallback : static_cast<uint32_t>(wholeNumber(value)));
    }
    const QString thumb = read("缩略图宽度").trimmed();
    m_thumbWidth = thumb.isEmpty() ? 60 : wholeNumber(thumb);
    if (m_thumbWidth < 10 || m_thumbWidth > 200)
        m_thumbWidth = 60;
    for (const auto &c : {std::pair<const char *, uint32_t>{"菜单背景颜色", 0xFFFF80}, {"状态栏背景颜色", 15504317}}) {
        const QString value = read(c.first).trimmed();
        ModPublic::setColourSetting(QString::fromUtf8(c.first),
                                    value.isEmpty() ? c.second : static_cast<uint32_t>(wholeNumber(value)));
    }
    const auto textColour = static_cast<int32_t>(ModPublic::colourRefOf(rt1->palette().color(QPalette::Text)));
    for (const char *section : kFontSections) {
        const QString name = QString::fromUtf8(section);
        ModPublic::FontRecord record = ModPublic::loadFontSection(name);
        if ((name == QStringLiteral("文本框字体") || name == QStringLiteral("全屏字体")) && record.Color == -999)
            record.Color = textColour;
        ModPublic::setFontSetting(name, record);
    }
}

bool FormZelvaneBrowser::saveSettings()
{
    cInifile &ini = ModPublic::m_cIni();
    ini.beginWrites();
    try {
        writeAllSettings();
    } catch (const std::exception &) {
        // Half a save is no save: the file keeps what it had.
        ini.cancelWrites();
        return false;
    }
    return ini.endWrites();
}

void FormZelvaneBrowser::writeAllSettings()
{
    cInifile &ini = ModPublic::m_cIni();
    // The rest reminder's section comes first.
    ModRestTime::saveRestSettings();
    write("myDBName", m_myDBName);
    write("myTabName", m_treeTableName);
    write("myNRTabName", m_nrTableName);
    write("currWorkPath", m_currWorkPath);
    write("ddScale", floatText(m_ddScale));
    write("wSleep", QString::number(m_wSleep));
    write("注解方式", QString::number(m_explainMode));
    write("explainPath", m_explainPath);
    write("currIconType", QString::number(m_currIconType));
    write("currIconSize", QString::number(m_currIconSize));
    write("TextWinBackPicFile", m_backPicFile);
    write("TextWinBackPicStretch", m_backPicStretch ? QStringLiteral("1") : QStringLiteral("0"));
    write("TextWinBackPicSHowTime", QString::number(m_backPicShowTime));
    write("comResizeMinWidth", floatText(m_comResizeMinWidth));
    write("clzlxCOLOR", QString::number(m_cbook->clzlxCOLOR()));
    write("cllxCOLOR", QString::number(m_cbook->cllxCOLOR()));
    write("clnrCOLOR", QString::number(m_cbook->clnrCOLOR()));
    write("readedCOLOR", QString::number(m_cbook->readedCOLOR()));

    const QString section = ModPublic::librarySection(m_myDBName);
    if (!section.isEmpty()) {
        ini.setSection(section);
        ini.SaveFormPosition(this);
        ModPublic::iniWrite(section, QStringLiteral("tvwDialogWidth"), QString::number(Pictvw1->width()));
        // The last item read in this library and the place in it, whatever the tree's selection is now.
        if (m_libOpen && m_lastShownID > 0) {
            const int32_t pos = m_lastShownTag == QStringLiteral("nr") ? getReadPos() : 0;
            ModPublic::saveReadingPlace(m_myDBName, nodeKeyOfId(m_lastShownID), pos);
        }
    }
    saveDisplaySettings();
    saveHistory();
}

void FormZelvaneBrowser::saveDisplaySettings()
{
    ModPublic::saveFileTypeKeys();
    ModPublic::saveWallpaperKeys();
    for (const char *key : {"书库框背景颜色", "列表框背景颜色", "文本框背景颜色", "全屏背景颜色", "查找框背景颜色",
                            "书签框背景颜色", "图片浏览背景颜色"})
        write(key, QString::number(ModPublic::colourSetting(QString::fromUtf8(key))));
    write("缩略图宽度", QString::number(m_thumbWidth));
    write("菜单背景颜色", QString::number(ModPublic::colourSetting(QStringLiteral("菜单背景颜色"), 0xFFFF80)));
    write("状态栏背景颜色", QString::number(ModPublic::colourSetting(QStringLiteral("状态栏背景颜色"), 15504317)));
    for (const char *section : kFontSections) {
        const QString name = QString::fromUtf8(section);
        ModPublic::saveFontSection(ModPublic::fontSetting(name), name);
    }
}
